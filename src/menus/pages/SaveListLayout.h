// The body both saved-game pages share: the list beside (first two games) or below (third game) a column
// of action buttons, in the game's button style, and the footer's Back.
#pragma once

#include "ui/widgets/ChildList.h"
#include "ui/widgets/SavedGameListRow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine::UI {
class Button;
class Container;
class MenuFrame;
class SavedGameList;
} // namespace Engine::UI

namespace Engine::Menu {

struct SaveListLayout {
    UI::Container* list = nullptr;
    UI::Container* buttons = nullptr;
    float textSize = 0.0f;
    float focusedSize = 0.0f;
    std::uint8_t pulse = 1;
    int alignment = 1;
    std::uint32_t colour = 0;
    std::uint32_t focusedColour = 0;
};

// Shapes the frame's body for the current game and returns where the list and the buttons go.
SaveListLayout BuildSaveListLayout(UI::MenuFrame& frame);
// Appends the list of the rows, running the action when a row is activated.
UI::SavedGameList* AddSavedGameList(UI::ChildList& list, std::vector<UI::SavedGameEntry> rows,
                                    std::function<void()> onActivate);
// An action button of the layout's style in its button column.
UI::Button* AddSaveListButton(const SaveListLayout& layout, std::string label, std::function<void()> action);
// The footer's Back: small, left-aligned, the cancel glyph, skipped by gamepad navigation.
UI::Button* AddSaveListBack(UI::MenuFrame& frame, std::string label, std::function<void()> action);
// Enables the button, or disables it with its hover, press and pulse dropped.
void SetButtonEnabled(UI::Button& button, bool enabled);

} // namespace Engine::Menu
