// What the debug tools hand the Vulkan frame: whether the debug UI is shown this frame, and the debug
// geometry (triangles and lines in world space) with the camera it is seen through.
#pragma once

#include "core/math/Matrix4.h"
#include "debug/DebugOverlay.h" // BuildDebugUiFrame

#include <cstdint>
#include <vector>

namespace Engine::Debug {

struct DebugVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t colour = 0; // packed ARGB
};
static_assert(sizeof(DebugVertex) == 16);

struct DebugGeometry {
    std::vector<DebugVertex> triangles; // three vertices a triangle
    std::vector<DebugVertex> lines;     // two vertices a line
    Math::Matrix4 camera = Math::Matrix4::Identity();
    float fieldOfView = 1.0f;
};

// The lists the debug tools fill during the frame.
DebugGeometry& CurrentDebugGeometry();

} // namespace Engine::Debug
