/*
 * Places debug vertices by inverting the camera projection, and gathers them into lists that
 * replace those of a scene frame.
 */
#include "support/DebugGeometryLists.h"

#include "render/CameraProjection.h"

namespace Karnwick::Testing {

Engine::Math::Matrix4 IdentityViewCamera() {
    return {{{-1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
}

// Runs the projection backwards: the pixel centre becomes a coordinate from -1 to 1, which is
// multiplied by the depth to undo the perspective divide and divided by the projection's scale.
// Pixel 74 of 100 gives 74.5 / 100 * 2 - 1 = 0.49; at depth 10 with a scale of 1, x is 4.9.
Engine::Render::DebugVertex VertexAtPixel(float x, float y, float depth, std::uint32_t colour,
                                          float fieldOfView, std::uint32_t width, std::uint32_t height) {
    const Engine::Math::Matrix4 projection = Engine::Render::ProjectionMatrix(fieldOfView, width, height);
    const float ndcX = (x + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
    const float ndcY = (y + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f;
    Engine::Render::DebugVertex vertex;
    vertex.position[0] = ndcX * depth / projection.m[0][0];
    vertex.position[1] = ndcY * depth / projection.m[1][1];
    vertex.position[2] = depth;
    vertex.colour = colour;
    return vertex;
}

DebugLists& DebugLists::Line(const Engine::Render::DebugVertex& from, const Engine::Render::DebugVertex& to) {
    lines.push_back(from);
    lines.push_back(to);
    return *this;
}

DebugLists& DebugLists::Triangle(const Engine::Render::DebugVertex& a, const Engine::Render::DebugVertex& b,
                                 const Engine::Render::DebugVertex& c) {
    triangles.insert(triangles.end(), {a, b, c});
    return *this;
}

void DebugLists::Into(Engine::Render::SceneFrame& frame) const {
    frame.debugTriangles = triangles;
    frame.debugLines = lines;
}

} // namespace Karnwick::Testing
