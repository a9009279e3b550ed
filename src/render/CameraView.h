// The view a world is drawn through in this frame: the camera transform and field of view blended
// between the last two fixed steps.
#pragma once

#include "core/math/Matrix4.h"
#include "render/InterpolationHistory.h"

namespace Engine::World {
struct ViewProjection;
}

namespace Engine::Render {

// The plain fields of the world's view block with the camera transform and field of view as drawn, and
// the world's camera history (not copied: its arrays stay where they are).
struct CameraView {
    Math::Matrix4 viewMatrix = Math::Matrix4::Identity();
    vur::ziz::GameObject* cameraObject = nullptr;
    World::ViewProjection* projection = nullptr;
    float fov = 0.0f;
    float fovOverride = 0.0f;
    std::uint8_t fovOverrideOn = 0;
    std::uint8_t viewOverride = 0;
    const Interpolation::CameraHistory* history = nullptr;
};

CameraView InterpolatedCamera(vur::ziz::WorldContainer& world);

} // namespace Engine::Render
