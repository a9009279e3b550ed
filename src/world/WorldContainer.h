// The world record that the world containers' registry holds.
#pragma once

#include "core/math/Matrix4.h"

#include <cstdint>

namespace vur::ziz {

struct GameObject;

// Idle form until the world subsystem is built: only what the step and the free camera read.
struct WorldContainer {
    // The view: the camera's world transform with the fourth column (0, 0, 0, 1), and the camera object
    // it is taken from.
    Engine::Math::Matrix4 viewMatrix = Engine::Math::Matrix4::Identity();
    GameObject* cameraObject = nullptr;
    std::uint32_t worldKey = 0;
    bool loaded = false;
};

} // namespace vur::ziz
