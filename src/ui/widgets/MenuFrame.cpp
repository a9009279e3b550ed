/*
 * Builds a page frame from three containers and shares its rectangle out between them. Layout
 * works from the outside in: footer and header take their measured heights first, and the body
 * gets what is left between them, less a small gap. SetBodyPanel and AddMenuFrame supply the width
 * limit that this layout reads.
 */
#include "ui/widgets/MenuFrame.h"

#include "core/AppState.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/Texture.h"

#include <algorithm>

namespace Engine::UI {
namespace {

constexpr float MaxBodyGap = 12.0f / 640.0f;

} // namespace

MenuFrame::MenuFrame(std::uint32_t bodyDirection) {
    ChildList& children = OwnChildren();
    // The child list owns the containers and these members only point into it, so the children
    // must not be replaced while the frame is in use.
    header = children.Emplace<Container>(0u);
    header->minimumWidth = 0.0f;
    header->minimumHeight = 38.0f / 480.0f;
    body = children.Emplace<Container>(bodyDirection);
    body->verticalAlignment = 1;
    footer = children.Emplace<Container>(1u);
    footer->minimumHeight = 32.0f / 480.0f;
    footer->spacing = 16.0f / 640.0f;
}

Text* MenuFrame::SetTitle(std::string title) {
    Text* text = AddText(header->OwnChildren(), std::move(title));
    TextStyle style;
    style.size = 28.0f / 480.0f;
    style.colour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    style.shadow = 1;
    style.shadowDx = 2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = 0xFF000000u;
    style.opacity = 1.0f;
    style.alignment = 0;
    text->SetStyle(style);
    return text;
}

Container* MenuFrame::SetBodyPanel(bool drawPanel, float widthLimit) {
    // A limit of 0, also the field's initial value, lays the body out with no width.
    bodyWidthLimit = std::max(widthLimit, 0.0f);
    // These are the values MenuInset(16) gives, 24 pixels with the border or 16 without; keep the
    // two in step.
    if (Core::CurrentGame() < 2) {
        body->insetX = (8.0f + 16.0f) / 640.0f;
        body->insetY = (8.0f + 16.0f) / 480.0f;
    } else {
        body->insetX = 16.0f / 640.0f;
        body->insetY = 16.0f / 480.0f;
    }
    body->spacing = 0.01875f;
    body->linePitch = 40.0f / 480.0f;
    body->drawPanel = drawPanel ? 1 : 0;
    return body;
}

void MenuFrame::UpdateLayout() {
    if (!IsVisible() || KeepingLayout())
        return;
    const Rect& f = frame;
    const float bw = std::min(f.w, bodyWidthLimit);
    // The footer is served first and the header is capped by what remains, so in a frame that is
    // too short the header shrinks before the footer and neither height exceeds the space.
    const float footerH = std::min(footer->Measure(f.w).h, f.h);
    const float headerH = std::min(header->Measure(f.w).h, f.h - footerH);
    header->Arrange({f.x, f.y, f.w, headerH});
    footer->Arrange({f.x, f.y + f.h - footerH, f.w, footerH});
    // Half the spare height goes on each side, up to the limit. In 480ths, a frame of 442 with
    // header 38, footer 32 and body 300 has a slack of 36; the gap is capped at 9 (0.01875 of the
    // height) and the body receives 354. A body of 400 gives a negative slack, hence no gap and a
    // height of 372.
    const float slack = (f.h - headerH - footerH - body->Measure(bw).h) * 0.5f;
    const float gap = std::clamp(slack, 0.0f, MaxBodyGap);
    body->Arrange({f.x + (f.w - bw) * 0.5f, f.y + headerH + gap, bw, std::max(f.h - headerH - footerH - 2.0f * gap, 0.0f)});
    // The containers lay out their own children only after all three have their rectangles.
    header->UpdateLayout();
    body->UpdateLayout();
    footer->UpdateLayout();
}

MenuFrame* AddMenuFrame(ChildList& list, std::uint32_t bodyDirection) {
    MenuFrame* frame = list.Emplace<MenuFrame>(bodyDirection);
    frame->frame = {25.0f / 640.0f, 15.0f / 480.0f, 590.0f / 640.0f, 442.0f / 480.0f};
    frame->bodyWidthLimit = 590.0f / 640.0f;
    return frame;
}

Size MenuInset(float pixels) {
    if (Core::CurrentGame() < 2)
        return {(pixels + 8.0f) / 640.0f, (pixels + 8.0f) / 480.0f};
    return {pixels / 640.0f, pixels / 480.0f};
}

Texture* AddOptionsBackdrop(ChildList& list) {
    if (Core::CurrentGame() != 1)
        return nullptr;
    Texture* backdrop = AddTexture(list, {0x2F008568u, 0});
    backdrop->rect = {0.125f, 0.0625f, 0.75f, 0.875f};
    backdrop->preferred = {0.75f, 0.875f};
    return backdrop;
}

} // namespace Engine::UI
