/*
 * Draws a framed savepoint picture from one scale, so frame and picture keep their proportions in
 * whatever rectangle `Arrange` stores.
 */
#include "menus/pages/SavepointPreview.h"

#include "ui/widgets/Panel.h"
#include "ui/widgets/Texture.h"

#include <algorithm>

namespace Engine::UI {

HollowmereSavepointPreview::HollowmereSavepointPreview(int savepointNumber)
    : number_(savepointNumber >= 0 && savepointNumber <= 41 ? savepointNumber : 99) {}

Size HollowmereSavepointPreview::Measure(float) {
    return PreferredSize();
}

void HollowmereSavepointPreview::Arrange(const Rect& rect) {
    SetRect(rect);
}

void HollowmereSavepointPreview::Draw(const DrawContext& context) {
    const Rect& r = rect_;
    // The frame is 0.225 s wide and 0.25 s high, so the smaller quotient makes both sides fit. At
    // the preferred 0.225 by 0.3, min(1.2, 1) gives s = 1, a 0.225 by 0.25 frame centred in the
    // height.
    const float s = std::min(4.0f * r.h, r.w / 0.225f);
    const float cx = r.x + r.w * 0.5f;
    const float cy = r.y + r.h * 0.5f;
    const float left = cx - 0.1125f * s;
    const float top = cy - 0.125f * s;
    Panel frame;
    frame.rect = {left, top, 0.225f * s, 0.25f * s};
    frame.Draw(context);
    Texture picture({static_cast<std::uint32_t>(number_), 2});
    picture.rect = {left + 0.0390625f * s, top + 0.04375f * s, 0.15f * s, 0.1666667f * s};
    picture.fitMode = 0;
    picture.textureRect = {0.0f, 0.125f, 1.0f, 0.75f};
    picture.colour = 0xFFFFFFFFu;
    picture.Draw(context);
}

} // namespace Engine::UI
