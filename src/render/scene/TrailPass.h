// The frame's bone trails (kind 9): each trail listed this frame is drawn once, its strips through their
// material with the transparent-pass option.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "render/SceneFrame.h"

namespace Engine::Render {

// Draws and empties the frame's trail list (the list is emptied without drawing while "vuzo_enabled" is
// off). Entries are taken from the end; a trail listed twice is drawn once and null entries (released
// trails) are skipped. viewVector is the camera's view direction (the ribbons that face the view need it).
void SubmitTrails(const Math::Vec3& viewVector, const Math::Matrix4& viewProjection, SceneFrame& frame);

} // namespace Engine::Render
