// Two player settings that make texts easier to read: "text_backdrop" lays a translucent dark rounded box
// behind texts, "text_size" enlarges them. The box is drawn in nine slices from one 64 x 64 texture of a
// white disc with a soft edge, which the renderers also bind behind world texts.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>

namespace Engine::UI {

inline constexpr std::uint32_t RoundedBoxSide = 64;

// The disc texture: built once on first use (from any thread) and kept until exit; 32-byte aligned.
Render::UIFrame::DrawState RoundedBoxTexture();
// Black with alpha text_backdrop / 100 x clamp(opacity, 0, 1) x 255, rounded.
std::uint32_t TextBackdropColour(float opacity);
// The column and row edges of the nine slices of a rounded box (corners of the radius, at most half the
// box's width or height), and the texture coordinates of the slices' edges on the disc texture: the
// corners sample the disc's quadrants, the edges its middle line, the centre its middle texel.
struct RoundedBoxSlices {
    float xs[4] = {};
    float ys[4] = {};
};
RoundedBoxSlices RoundedBoxEdges(float left, float top, float right, float bottom, float radius);
inline constexpr float RoundedBoxUvEdges[4] = {0.0f, 0.5f, 0.5f, 1.0f};
// A rounded box from (left, top) to (right, bottom) in pixels of the frame, corners of the radius (at most
// half the box's width or height); nothing in a frame without size.
void DrawRoundedBox(Render::UIFrame& frame, float left, float top, float right, float bottom, float radius,
                    std::uint32_t colour);
// Runs the builder on a scratch frame of the target's size and appends what it drew to the target, with a
// backdrop box fitted around its visible quads drawn first.
void DrawOverBackdrop(Render::UIFrame& frame, const Render::UIFrameBuilder& builder);
// The factor by which a text spanning `extent` of the screen (0..1) is enlarged: text_size / 100, but
// above 1 never past 94 % of the screen nor below 1 because of that limit.
float TextSizeFactor(float extent);

} // namespace Engine::UI
