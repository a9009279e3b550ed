// The camera of the Vulkan scene: view and projection matrices for row vectors (p' = p x M). Depth is 0
// at the near plane 0.05 and 1 at the far plane 10000; the field of view is horizontal.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"

#include <cstdint>

namespace Engine::Render {

inline constexpr float SceneNearPlane = 0.05f;
inline constexpr float SceneFarPlane = 10000.0f;

// The view of a camera record (rows 0-2 its axes, row 3 its eye): the rotation rows negated, rows 1 and 2
// exchanged and the 3x3 transposed; the fourth row minus the eye's dot products with the three columns.
Math::Matrix4 ViewMatrixFromCamera(const Math::Transform::Value& camera);

// The projection for a horizontal field of view over width x height.
Math::Matrix4 SceneProjection(float fov, std::uint32_t width, std::uint32_t height);

// View x projection: the world-to-clip matrix of the camera.
Math::Matrix4 CameraProjection(const Math::Transform::Value& camera, float fov, std::uint32_t width,
                               std::uint32_t height);

} // namespace Engine::Render
