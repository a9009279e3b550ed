/*
 * Builds the menu that leads to the single options pages. One table drives it: each entry becomes
 * a centred button that posts an open-page command with the entry's menu id, so adding a page
 * means adding an entry and raising the array size here and in the header. Back posts the back
 * action directly, as there is nothing to confirm.
 */
#include "menus/options/OptionsRoot.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/options/OptionRows.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"

namespace Engine::Menu {

const std::array<OptionsEntry, 5> OptionsEntries{{
    {"Controls", 22, false},
    {"Game", 23, false},
    {"Video", 24, false},
    {"Sounds", 25, false},
    {"Options.Language", 26, true},
}};

UI::ChildList BuildOptionsPage() {
    UI::ChildList widgets;
    UI::AddOptionsBackdrop(widgets);
    UI::MenuFrame* frame = UI::AddMenuFrame(widgets, 0);
    frame->SetTitle(Engine::Text::LookupMenuText("P_Options", "Title"));
    frame->bodyWidthLimit = 0.34375f;
    // Fractions of 480: the spacing is about 0.054 and the line pitch about 0.104.
    frame->body->spacing = 26.0f / 480.0f;
    frame->body->linePitch = 50.0f / 480.0f;
    const bool first = Core::CurrentGame() == 0;
    for (const OptionsEntry& entry : OptionsEntries) {
        UI::Button* button =
            UI::AddButton(frame->body->OwnChildren(),
                          entry.engineText ? Engine::Text::LookupEngineText(entry.label)
                                           : Engine::Text::LookupMenuText("P_Options", entry.label));
        button->normalSize = 0.0458333f;
        button->hoverSize = 0.05f;
        button->alignment = 1;
        button->normalColour = first ? 0xFFBCA07Au : 0xFFE1E1E1u;
        button->highlightColour = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
        // The id is copied into the action, which runs long after the loop has ended.
        button->SetAction([id = entry.menuId] { Command::Post(Command::OpenPage(id)); });
        button->UpdateTextLayout();
    }
    UI::AddFooterBackButton(*frame, "P_Options", [] { PostBackAction(); });
    return widgets;
}

} // namespace Engine::Menu
