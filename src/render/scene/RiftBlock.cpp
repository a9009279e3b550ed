/*
 * Fills the rift block in two stages: the swirl, retain, fade and clock values are written on each
 * call, the matrix, eye and band only when the eye is inside and the clamped band has height. The
 * reset comes first, so an early return leaves the second group as the reset set it.
 */
#include "render/scene/RiftBlock.h"

#include <algorithm>

namespace Engine::Render {

namespace {

constexpr float RiftReach = 9000.0f;

float Interpolated(float previous, float current, float fraction) {
    return previous + (current - previous) * fraction;
}

} // namespace

void FillRiftBlock(RiftBlock& block, const FX::Rift::RendererParameters& p, float stepFraction, float seconds,
                   const Math::Matrix4& viewProjection, const float (&eye)[3]) {
    SceneFrame::ResetRiftBlock(block);
    block.swirl = p.visible;
    block.previousRetain = p.drawn;
    block.retain = p.fading;
    block.progress = Interpolated(p.fadeBefore, p.fadeAfter, stepFraction);
    block.spinOffset = Interpolated(p.extraBefore, p.extraAfter, stepFraction);
    block.clock = seconds;
    if (!p.inside)
        return;
    const float lo = std::max(eye[2] - RiftReach, p.lowerBound);
    const float hi = std::min(eye[2] + RiftReach, p.upperBound);
    // With the eye at height 0 and bounds of 9500 to 12000, lo is 9500 and hi 9000, so the block
    // is not activated.
    if (!(hi > lo))
        return;
    block.active = 1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            block.viewProjection[r][c] = viewProjection.m[r][c];
    std::copy(eye, eye + 3, block.eye);
    block.axisX = p.centreX;
    block.axisY = p.centreY;
    block.radius = p.radius;
    block.bottom = lo;
    block.top = hi;
    block.baseHeight = p.anchorHeight;
}

} // namespace Engine::Render
