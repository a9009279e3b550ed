/*
 * Builds the widgets the result pages share and hands back what the caller needs to go on.
 * AddResultPanel comes first on such a page, since the lines, texts and button go into the child
 * list it returns. AddTextRow makes its three cells through AddShadowedText, so rows and single
 * texts get their style in one place.
 */
#include "multiplayer/pages/TextRow.h"

#include "core/AppState.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/Texture.h"

#include <utility>

namespace Engine::UI {

Text* AddShadowedText(ChildList& list, std::string label, float size, std::optional<std::uint32_t> colour,
                      int alignment, float shadowOffset) {
    Text* text = AddText(list, std::move(label));
    // Edits a copy of the Text's own style and sets it back, which is how the existing colour
    // survives when none is given.
    TextStyle style = text->Style();
    style.size = size;
    if (colour)
        style.colour = *colour;
    style.shadow = 1;
    style.shadowDx = shadowOffset;
    style.shadowDy = shadowOffset;
    style.alignment = alignment;
    text->SetStyle(style);
    return text;
}

void AddTextRow(std::array<Text*, 3>& out, Container& parent, std::string first, std::string second,
                std::string third, float sizePixels, std::uint32_t colour) {
    Container* row = AddContainer(parent.OwnChildren(), 1);
    row->spacing = 0.0125f;
    std::string labels[3] = {std::move(first), std::move(second), std::move(third)};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Pixels count on a canvas 480 high: 24 gives 24 / 480 = 0.05.
        Text* text = AddShadowedText(row->OwnChildren(), std::move(labels[i]), sizePixels / 480.0f, colour,
                                     i == 0 ? 0 : 1, 1.0f);
        // The weights add up to 4, so the label gets 2/4 of the shared width and each value 1/4.
        row->SetChildLayout(text, i == 0 ? 2.0f : 1.0f);
        out[i] = text;
    }
}

ChildList& AddResultPanel(ChildList& list) {
    Container* panel = AddContainer(list, 0);
    panel->placement = {0.14375f, 0.075f, 0.7125f, 0.85f};
    panel->insetX = 0.04375f;
    panel->insetY = 0.0583333f;
    panel->spacing = 0.0416667f;
    panel->verticalAlignment = 1;
    panel->drawPanel = 1;
    return panel->OwnChildren();
}

void AddSeparatorLine(ChildList& list, std::uint32_t tint) {
    Texture* line = AddTexture(list, PanelImage(Core::CurrentGame()));
    // 0.625 is the result panel's width less its inset on both sides: 0.7125 - 2 * 0.04375.
    line->preferred = {0.625f, 1.0f / 480.0f};
    line->colour = tint;
}

Button* AddResultButton(ChildList& list, std::string label, void (*action)()) {
    Button* button = AddButton(list, std::move(label));
    button->normalSize = 0.04375f;
    button->hoverSize = 0.0479167f;
    button->pulse = 0;
    button->alignment = 1;
    button->normalColour = 0xFFE8E1D1u;
    button->highlightColour = 0xFFFFF4D6u;
    button->focusRequest = 1;
    button->SetAction(action);
    return button;
}

} // namespace Engine::UI
