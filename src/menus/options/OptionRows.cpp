/*
 * Builds the parts that options pages are put together from. A page asks for the frame, appends
 * rows to the frame's body, fills a row's values container with choice buttons or a slider, and
 * adds the footer buttons. The functions hand back plain pointers to widgets that sit in the
 * page's child lists, so a pointer is of use only while its list keeps the widget. Button colours
 * are picked from the current game at the moment the button is made: game 0 has its own pair.
 */
#include "menus/options/OptionRows.h"

#include "core/AppState.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <utility>

namespace Engine::UI {
namespace {

constexpr float RowGap = 0.01875f;
constexpr float ValuesGap = 0.0125f;
constexpr float LabelSize = 0.025f;
constexpr float ValueTextSize = 0.0208333f;
constexpr float ValueTextWidth = 0.1171875f;
constexpr float OptionsBodyWidth = 0.8078125f;

// Gives both footer buttons one look; just the alignment differs. The text layout is updated last,
// once the sizes and the alignment are in place.
void StyleFooterButton(Button& button, int alignment) {
    const bool first = Core::CurrentGame() == 0;
    button.normalSize = 0.0375f;
    button.hoverSize = 0.0395833f;
    button.alignment = alignment;
    button.normalColour = first ? 0xFFBCA07Au : 0xFFE1E1E1u;
    button.highlightColour = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
    button.UpdateTextLayout();
}

} // namespace

OptionRow AddOptionRow(Container& body, std::string label) {
    OptionRow row;
    row.row = AddContainer(body.OwnChildren(), 1);
    row.row->spacing = RowGap;
    row.label = AddText(row.row->OwnChildren(), std::move(label));
    row.label->SetSize(LabelSize);
    row.values = AddContainer(row.row->OwnChildren(), 1);
    row.values->spacing = ValuesGap;
    // The weights divide the row 205 to 268, so the label gets about 43% of the width they share.
    row.row->SetChildLayout(row.label, 205.0f);
    row.row->SetChildLayout(row.values, 268.0f);
    return row;
}

Slider* AddSlider(ChildList& list) {
    Slider* slider = list.Emplace<Slider>();
    slider->SetRange(0, 0);
    slider->SetValue(0);
    return slider;
}

// Reuses the plain row and puts the slider, then the value text, into its values container. That
// container is not part of the result.
OptionSliderRow AddOptionSliderRow(Container& body, std::string label) {
    const OptionRow base = AddOptionRow(body, std::move(label));
    OptionSliderRow row{base.row, base.label, nullptr, nullptr};
    row.slider = AddSlider(base.values->OwnChildren());
    row.value = AddText(base.values->OwnChildren(), std::string());
    row.value->SetSize(ValueTextSize).SetAlignment(2);
    // Weight 0 with a set width keeps this column the same whether the text reads 5% or 100%, so
    // the slider beside it keeps its length.
    base.values->SetChildLayout(row.value, 0.0f, {ValueTextWidth, 0.0f});
    return row;
}

std::string FormatPercent(int n) {
    return std::to_string(n) + "%";
}

// Does not set the selected mark: the page does that from its own settings.
Button* AddChoiceButton(OptionRow& row, std::string label, std::function<void()> action) {
    const bool first = Core::CurrentGame() == 0;
    Button* button = AddButton(row.values->OwnChildren(), std::move(label));
    button->normalSize = 0.0208333f;
    button->hoverSize = 0.0229167f;
    button->alignment = 0;
    button->normalColour = first ? 0xFFBCA07Au : 0xFFEBEBEBu;
    button->highlightColour = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
    button->SetAction(std::move(action));
    button->UpdateTextLayout();
    return button;
}

MenuFrame* AddOptionsFrame(ChildList& widgets, const char* titleSection) {
    return AddTitledOptionsFrame(widgets, Engine::Text::LookupMenuText(titleSection, "Title"));
}

MenuFrame* AddTitledOptionsFrame(ChildList& widgets, std::string title) {
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 0);
    frame->SetTitle(std::move(title));
    frame->SetBodyPanel(true, OptionsBodyWidth);
    return frame;
}

Button* AddFooterBackButton(MenuFrame& frame, const char* titleSection, std::function<void()> back) {
    Button* button =
        AddButton(frame.footer->OwnChildren(), Engine::Text::LookupMenuText(titleSection, "Back"));
    StyleFooterButton(*button, 0);
    button->focusable = 0;
    button->promptAction = 1;
    button->SetAction(std::move(back));
    return button;
}

void AddOptionsFooter(MenuFrame& frame, const char* titleSection, std::function<void()> back,
                      std::function<void()> defaults) {
    AddFooterBackButton(frame, titleSection, std::move(back));
    Button* button =
        AddButton(frame.footer->OwnChildren(), Engine::Text::LookupMenuText(titleSection, "DefaultSettings"));
    StyleFooterButton(*button, 2);
    button->SetAction(std::move(defaults));
}

} // namespace Engine::UI
