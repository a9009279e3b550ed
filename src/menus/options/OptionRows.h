// The building blocks every options page shares: labelled rows of choice buttons or a slider with its
// value text, the choice and footer button looks, and the frame with its body that the pages put the rows
// in.
#pragma once

#include "ui/widgets/ChildList.h"

#include <functional>
#include <string>

namespace Engine::UI {

class Button;
class Container;
class MenuFrame;
class Slider;
class Text;

// A label and a row of values (buttons or a selector).
struct OptionRow {
    Container* row = nullptr;
    Text* label = nullptr;
    Container* values = nullptr;
};

// A label, a slider and the slider's value text.
struct OptionSliderRow {
    Container* row = nullptr;
    Text* label = nullptr;
    Slider* slider = nullptr;
    Text* value = nullptr;
};

// Appends a row to the body: the label (weight 205) and the values (weight 268).
OptionRow AddOptionRow(Container& body, std::string label);
// An enabled slider of range and position 0 without a change callback, appended to the list.
Slider* AddSlider(ChildList& list);
// The row with a slider and an empty, right-aligned value text of fixed width.
OptionSliderRow AddOptionSliderRow(Container& body, std::string label);
// n in decimal followed by "%".
std::string FormatPercent(int n);

// A value button of an option row: left-aligned, in the current game's choice colours, with the action.
Button* AddChoiceButton(OptionRow& row, std::string label, std::function<void()> action);

// The frame of an options page: the backdrop, the frame titled by "Title" of the section and its body
// (panel drawn, 0.8078125 of the canvas wide).
MenuFrame* AddOptionsFrame(ChildList& widgets, const char* titleSection);
// The same frame with a title of the caller's.
MenuFrame* AddTitledOptionsFrame(ChildList& widgets, std::string title);
// The footer's "Back" (left, not focusable, the cancel glyph) and "DefaultSettings" (right) buttons of
// the section.
void AddOptionsFooter(MenuFrame& frame, const char* titleSection, std::function<void()> back,
                      std::function<void()> defaults);
// The footer's "Back" button alone.
Button* AddFooterBackButton(MenuFrame& frame, const char* titleSection, std::function<void()> back);

} // namespace Engine::UI
