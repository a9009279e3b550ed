// The one debug geometry record: the triangles and lines the debug tools want drawn over the frame (world
// space), and the view they were built for (the inspector view). Both renderers draw it after the debug UI
// frame: Direct3D 9 in its end of frame (render/dx9/ui/DebugOverlayDraw.h), Vulkan by adding the lists to
// the scene frame's debug lists (render/vulkan/RenderFrame.cpp).
//
// The debug UI frame empties the lists and zeroes the viewport at its start; the object inspector fills
// them while the game is debug-paused. A viewport of 0 x 0 means that no view was stored this frame.
#pragma once

#include "core/math/Matrix4.h"
#include "render/SceneFrame.h" // Render::DebugVertex

#include <cstdint>
#include <vector>

namespace Engine::Debug {

// A vertex of the debug lists: a world-space position and a colour laid out as 0xAARRGGBB (alpha in the
// top byte, then red, green, blue). It is the scene frame's own debug vertex, which both renderers' vertex
// layouts read as it is.
using DebugVertex = Render::DebugVertex;
static_assert(sizeof(DebugVertex) == 16);

struct DebugGeometry {
    std::vector<DebugVertex> triangles; // three vertices a triangle
    std::vector<DebugVertex> lines;     // two vertices a line
    // The camera matrix (rows 1-3 the negated right, forward and up vectors, row 4 the position), the
    // vertical field of view in radians and the viewport the lists are seen through.
    Math::Matrix4 camera = Math::Matrix4::Identity();
    float fieldOfView = 1.5707964f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool Empty() const { return triangles.empty() && lines.empty(); }
};

DebugGeometry& CurrentDebugGeometry();
// Empties both lists (keeping their storage) and zeroes the viewport.
void ClearDebugGeometry();
// Frees both lists and puts the view back to its start (teardown).
void ReleaseDebugGeometry();

} // namespace Engine::Debug
