/*
 * Resolves an input binding to its gamepad icon and places that icon in a frame as a tinted quad.
 * Placeholder bytes take two extra steps first, byte to action slot and slot to binding, and a
 * failed step gives an empty icon. Drawing checks the icon before the frame, so the result tells
 * whether an icon exists even when there is no frame to draw into.
 */
#include "ui/icons/GamepadIcons.h"

#include "text/ActionPlaceholders.h"

#include <algorithm>
#include <cmath>

namespace Engine::Text {

GamepadIcon PlaceholderGamepadIcon(unsigned char byte) {
    const std::optional<std::uint8_t> action = ActionForGlyphCode(byte);
    if (!action)
        return {};
    const std::optional<Input::Binding> binding = Input::BindingForActionSlot(*action, 1, 0);
    if (!binding)
        return {};
    return GamepadIconForBinding(*binding);
}

bool DrawGamepadIcon(const UI::DrawContext& context, const Input::Binding& binding, float centreX,
                     float centreY, float size, float opacity, std::uint32_t colour) {
    const GamepadIcon icon = GamepadIconForBinding(binding);
    if (!icon.found)
        return false;
    if (!context.frame)
        return true;
    // Design units of a 640 x 480 screen.
    const float w = icon.width * size / 640.0f;
    // Both sizes are fractions of the viewport: an icon 40 high at size 1 takes 40 / 480, a
    // twelfth of view.h.
    const float h = icon.height * size / 480.0f;
    const UI::Rect& view = context.viewport;
    const float left = view.w * (centreX - w / 2) + view.x;
    const float right = left + view.w * w;
    const float top = view.h * (centreY - h / 2) + view.y;
    const float bottom = top + view.h * h;
    const float fade = std::clamp(opacity * context.opacity, 0.0f, 1.0f);
    // Adding 0.5 before the floor rounds to the nearest step: alpha 255 at fade 0.5 is 127.5 and
    // becomes 128.
    const auto alpha = static_cast<std::uint32_t>(std::floor(static_cast<float>(colour >> 24) * fade + 0.5f));
    const std::uint32_t rgb = (colour & 0xFFFFFFu) != 0 ? 0xFFFFFFu : 0u;
    Render::UIFrame::DrawState atlas = GamepadIconAtlas();
    Render::UIFrame::AddQuad(*context.frame, atlas, left, top, right, bottom, icon.left, icon.top, icon.right,
                             icon.bottom, alpha << 24 | rgb, 0.0f);
    return true;
}

} // namespace Engine::Text
