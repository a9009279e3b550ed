// The camera's view and projection as the scene is drawn: a horizontal field of view, depth 0 at the
// near plane 0.05 and 1 at the far plane 10000, vectors as rows.
#pragma once

#include "core/math/Matrix4.h"

#include <cstdint>

namespace Engine::Render {

inline constexpr float CameraNearPlane = 0.05f;
inline constexpr float CameraFarPlane = 10000.0f;

// The view of a camera transform (rows 1 to 3 its negated axes, row 4 its eye position): the rotation
// rows negated, the second and third exchanged and the 3x3 transposed; the fourth row holds minus the dot
// products of the eye with the three columns, and 1.
Math::Matrix4 ViewMatrixFromCamera(const Math::Matrix4& camera);
// The perspective projection for a horizontal field of view (radians) and the target's size.
Math::Matrix4 ProjectionMatrix(float fieldOfView, std::uint32_t width, std::uint32_t height);
// view x projection.
Math::Matrix4 CameraProjection(const Math::Matrix4& camera, float fieldOfView, std::uint32_t width,
                               std::uint32_t height);

} // namespace Engine::Render
