/*
 * Lays out the save list and its buttons inside a menu frame and gives the buttons their common
 * look. BuildSaveListLayout comes first: it creates the containers and returns them with the text
 * sizes, colours and alignment, which AddSaveListButton then applies to each button. The third
 * game stacks the buttons above the list, while the other two put both in one row. The Back button
 * goes to the frame's footer and does not depend on the layout result.
 */
#include "menus/pages/SaveListLayout.h"

#include "core/AppState.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/SavedGameList.h"

#include <utility>

namespace Engine::Menu {
namespace {

std::uint32_t Primary() {
    return Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFE1E1E1u;
}

std::uint32_t Focus() {
    return Core::CurrentGame() == 0 ? 0xFFFFFFFFu : 0xFFFFFFE0u;
}

} // namespace

// The frame must already have its header and body. The returned pointers refer to containers held
// by the body's child lists, so they are valid only as long as the frame keeps them.
SaveListLayout BuildSaveListLayout(UI::MenuFrame& frame) {
    SaveListLayout layout;
    layout.colour = Primary();
    layout.focusedColour = Focus();
    layout.pulse = 1;
    UI::Container& body = *frame.body;
    if (Core::CurrentGame() == 2) {
        frame.frame = {0.1796875f, 0.1145833f, 0.78125f, 0.8375f};
        frame.bodyWidthLimit = 0.78125f;
        frame.header->placement = {0.0390625f, 0.03125f, 0.921875f, 0.0f};
        frame.header->minimumWidth = 0.0f;
        frame.header->minimumHeight = 0.1145833f;
        body.spacing = 0.01875f;
        // Children are added in display order: the buttons before the row that holds the list.
        layout.buttons = UI::AddContainer(body.OwnChildren(), 0);
        layout.buttons->insetX = 0.03125f;
        layout.buttons->insetY = 0.0f;
        layout.buttons->spacing = 0.025f;
        UI::Container* row = UI::AddContainer(body.OwnChildren(), 1);
        // An empty container ahead of the list indents it; 0.1171875 is 75 units on a 640-wide
        // screen.
        UI::Container* spacer = UI::AddContainer(row->OwnChildren(), 0);
        row->SetChildLayout(spacer, 0.0f, {0.1171875f, 0.0f});
        layout.list = UI::AddContainer(row->OwnChildren(), 0);
        layout.list->insetX = 16.0f / 640.0f;
        layout.list->insetY = 16.0f / 480.0f;
        layout.textSize = 0.0291667f;
        layout.focusedSize = 0.03125f;
        layout.alignment = 0;
        return layout;
    }
    frame.bodyWidthLimit = 0.921875f;
    // Sizes are fractions of a 640 by 480 screen, so 24 units become 0.0375 across and 0.05 down.
    body.insetX = 24.0f / 640.0f;
    body.insetY = 24.0f / 480.0f;
    body.spacing = 0.01875f;
    body.linePitch = 40.0f / 480.0f;
    body.drawPanel = 1;
    UI::Container* row = UI::AddContainer(body.OwnChildren(), 1);
    row->spacing = 0.025f;
    // Here the list is added before the buttons, the reverse of the third game's order.
    layout.list = UI::AddContainer(row->OwnChildren(), 0);
    layout.buttons = UI::AddContainer(row->OwnChildren(), 0);
    layout.buttons->spacing = 0.025f;
    // The list is given 2.5 against 1.0 for the buttons, so it takes the larger part of the row.
    row->SetChildLayout(layout.list, 2.5f);
    row->SetChildLayout(layout.buttons, 1.0f);
    layout.textSize = 0.0458333f;
    layout.focusedSize = 0.05f;
    layout.alignment = 1;
    return layout;
}

// The child list owns the new widget; the returned pointer is for access only.
UI::SavedGameList* AddSavedGameList(UI::ChildList& list, std::vector<UI::SavedGameEntry> rows,
                                    std::function<void()> onActivate) {
    return list.Emplace<UI::SavedGameList>(0.0f, 0.0f, std::move(rows), std::move(onActivate));
}

// Needs a layout filled by BuildSaveListLayout, as layout.buttons is used without a null check.
UI::Button* AddSaveListButton(const SaveListLayout& layout, std::string label, std::function<void()> action) {
    UI::Button* button = UI::AddButton(layout.buttons->OwnChildren(), std::move(label));
    button->normalSize = layout.textSize;
    button->hoverSize = layout.focusedSize;
    button->pulse = layout.pulse;
    button->alignment = layout.alignment;
    button->normalColour = layout.colour;
    button->highlightColour = layout.focusedColour;
    button->SetAction(std::move(action));
    // Runs after the sizes and alignment are set, so the text is measured with the final values.
    button->UpdateTextLayout();
    return button;
}

// Takes its colours from the same helpers as the list buttons but has its own smaller text sizes,
// equal in all games.
UI::Button* AddSaveListBack(UI::MenuFrame& frame, std::string label, std::function<void()> action) {
    UI::Button* button = UI::AddButton(frame.footer->OwnChildren(), std::move(label));
    button->normalSize = 0.0375f;
    button->hoverSize = 0.0395833f;
    button->pulse = 1;
    button->alignment = 0;
    button->normalColour = Primary();
    button->highlightColour = Focus();
    button->promptAction = 1;
    button->gamepadUsable = 0;
    button->SetAction(std::move(action));
    button->UpdateTextLayout();
    return button;
}

void SetButtonEnabled(UI::Button& button, bool enabled) {
    button.enabled = enabled ? 1 : 0;
    // Clears what is left of an earlier interaction when the button goes dead. SaveGame::Layout
    // calls this on each pass, so repeated calls with the same value must stay harmless.
    if (!enabled)
        button.ClearInteractionState();
}

} // namespace Engine::Menu
