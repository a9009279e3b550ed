// The render-side state of an object's visual between fixed steps: the transform and bone palette to draw
// it with at the current step fraction (render/Interpolation.h keeps the snapshots they blend).
#pragma once

#include "render/InterpolationHistory.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::VisualState {

// The number of bones the object is skinned with (0 unless it is skinned).
std::uint32_t BoneCount(const vur::ziz::GameObject& object);
// The object's world transform as the renderers draw it at the current step fraction.
World::TransformValue InterpolatedTransform(const vur::ziz::GameObject& object);
// A transform computed against the object's live world transform, moved onto its interpolated one.
World::TransformValue RebaseOnInterpolated(const vur::ziz::GameObject& object,
                                           const World::TransformValue& t);
// The blended bone palette, or an empty one when the bones are not to be blended (the caller then uses
// the live bones). Valid until the next call for the object.
const std::vector<Interpolation::PaletteEntry>& InterpolatedBonePalette(const vur::ziz::GameObject& object);

} // namespace Engine::Render::VisualState
