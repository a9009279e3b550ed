// The small pages the scripts and the controller open over the game: the tutorial hint (menu id 43), the
// two message boxes (44 "ProfileUnavailable", 45 "NoSavedGames", one OK answering 1) and the script
// choice page (46, up to three choices answering 1..3). Main thread only.
#pragma once

#include "ui/widgets/ChildList.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <string>

namespace Engine::UI {

// The tutorial page: takes no input, plays no menu sound, shows no pointer, and is drawn over the
// translucent text backdrop. It closes through the controller's timer, a script or another page.
class Tutorial : public Page {
public:
    using Page::Page;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    bool ShowsPointer() const override;
    bool PlaysMenuSounds() const override;
    bool DrawsWithBackdrop() const override;
};

} // namespace Engine::UI

namespace Engine::Menu {

struct ScriptMessage;

// The tutorial's text in a bottom-aligned box near the bottom of the canvas (lifted above a subtitle on
// screen), sized by the "text_size" setting.
UI::ChildList BuildTutorialBody(std::string text);
// The popup of message box 44 or 45 whose OK answers the token's request with 1.
UI::ChildList BuildMessageBox(int id, std::uint32_t token);
// The popup of the script's message with its non-empty choices (choice i answers i + 1).
UI::ChildList BuildScriptChoicePopup(const ScriptMessage& message, std::uint32_t token);

} // namespace Engine::Menu
