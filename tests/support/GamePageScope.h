// Tests of the game's own pages (in-game menu, combo list, extras, galleries, credits): the game index
// and menu texts (MenuTextsScope), the unlock state, the menu controller (its command queue, back stack
// and remembered gallery position), the player form, the race hooks and the archive content flags, all
// put back when the scope ends. Helpers read a page's widget tree.
#pragma once

#include "core/platform/Events.h"
#include "menus/Menus.h"
#include "multiplayer/Race.h"
#include "support/MenuTextsScope.h"
#include "support/UnlockStateScope.h"
#include "ui/widgets/ChildList.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::UI {
class Button;
class Text;
} // namespace Engine::UI

namespace Karnwick::Testing {

struct MenuTextEntry {
    std::string_view section;
    std::string_view key;
    std::string_view text;
};

class GamePageScope {
public:
    explicit GamePageScope(int game);
    ~GamePageScope();
    GamePageScope(const GamePageScope&) = delete;
    GamePageScope& operator=(const GamePageScope&) = delete;

    // Replaces the menu texts by these (local INI texts).
    static void SetMenuTexts(std::initializer_list<MenuTextEntry> entries);
    // The kinds and first numbers of the queued commands, as "kind:first", and the queue emptied.
    static std::vector<std::string> TakeCommands();

private:
    MenuTextsScope texts_;
    UnlockStateScope unlocks_;
    Engine::Menu::ControllerState controller_;
    int playerForm_;
    const Engine::Multiplayer::RaceHooks* raceHooks_;
    bool races_;
    bool maps_;
};

// A key press (not a repeat unless asked) and a gamepad button press of the pad.
Engine::Platform::Event KeyPress(int scancode, bool repeat = false);
Engine::Platform::Event PadButtonPress(int button, std::int32_t pad = -1);

// The buttons and texts of the tree in drawing order, hidden subtrees left out.
std::vector<Engine::UI::Button*> ButtonsOf(const Engine::UI::ChildList& list);
std::vector<Engine::UI::Text*> TextsOf(const Engine::UI::ChildList& list);
// The labels of the buttons.
std::vector<std::string> LabelsOf(const std::vector<Engine::UI::Button*>& buttons);
// The first button with the label, or null.
Engine::UI::Button* ButtonLabelled(const Engine::UI::ChildList& list, std::string_view label);

} // namespace Karnwick::Testing
