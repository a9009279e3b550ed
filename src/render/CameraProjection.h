// The camera's view and projection as the scene is drawn, for callers that hold the camera as a plain
// matrix (the debug camera): the scene camera's matrices (render/scene/SceneCamera.h), one definition.
#pragma once

#include "core/math/Matrix4.h"
#include "render/scene/SceneCamera.h"

#include <cstdint>
#include <cstring>

namespace Engine::Render {

inline constexpr float CameraNearPlane = SceneNearPlane;
inline constexpr float CameraFarPlane = SceneFarPlane;

inline Math::Transform::Value CameraRecordOf(const Math::Matrix4& camera) {
    Math::Transform::Value value;
    std::memcpy(value.m, camera.m, sizeof value.m);
    return value;
}

inline Math::Matrix4 ViewMatrixFromCamera(const Math::Matrix4& camera) {
    return ViewMatrixFromCamera(CameraRecordOf(camera));
}
inline Math::Matrix4 ProjectionMatrix(float fieldOfView, std::uint32_t width, std::uint32_t height) {
    return SceneProjection(fieldOfView, width, height);
}
inline Math::Matrix4 CameraProjection(const Math::Matrix4& camera, float fieldOfView, std::uint32_t width,
                                      std::uint32_t height) {
    return CameraProjection(CameraRecordOf(camera), fieldOfView, width, height);
}

} // namespace Engine::Render
