// Debug geometry for the renderers' tests: triangle and line lists of 16-byte debug vertices placed by
// pixel and view depth, and the debug camera that looks down the view axes unchanged (view = identity),
// so a test states where on the target and how deep each line or triangle lies.
#pragma once

#include "core/math/Matrix4.h"
#include "render/SceneFrame.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// The camera transform whose view matrix is the identity: rows 1 to 3 the negated right, forward and up
// axes (x, z, y), the eye at the origin.
Engine::Math::Matrix4 IdentityViewCamera();

// The world point seen at the centre of pixel (x, y) of a width x height target at view depth z, through
// the identity-view camera with the field of view (radians, horizontal).
Engine::Render::DebugVertex VertexAtPixel(float x, float y, float depth, std::uint32_t colour,
                                          float fieldOfView, std::uint32_t width, std::uint32_t height);

struct DebugLists {
    std::vector<Engine::Render::DebugVertex> triangles;
    std::vector<Engine::Render::DebugVertex> lines;

    DebugLists& Line(const Engine::Render::DebugVertex& from, const Engine::Render::DebugVertex& to);
    DebugLists& Triangle(const Engine::Render::DebugVertex& a, const Engine::Render::DebugVertex& b,
                         const Engine::Render::DebugVertex& c);
    // Copies both lists into the scene frame's debug lists (replacing them).
    void Into(Engine::Render::SceneFrame& frame) const;
};

} // namespace Karnwick::Testing
