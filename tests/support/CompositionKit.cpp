/*
 * Fills scene frames and effect lists with small, known shapes for the composition passes. Quads
 * go through a SceneFrameBuilder, which takes the caller's frame over and hands it back, while
 * water, heat, rift and glow data are written straight into the structures passed in. Where water
 * or heat vertices are appended, the old list size is read first and becomes the offset of the new
 * part.
 */
#include "support/CompositionKit.h"

#include "render/SharedNoiseTable.h"
#include "support/SceneFrameBuilder.h"

#include <algorithm>
#include <iterator>

namespace Karnwick::Testing {

namespace R = Engine::Render;
namespace FX = Engine::FX::ScreenEffects;

namespace {

void Identity(float (&m)[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

} // namespace

// Only the width and height of the frame passed in survive; everything else is replaced by what
// the builder makes.
void OneTriangleScene(R::SceneFrame& frame) {
    SceneFrameBuilder builder(frame.width, frame.height);
    builder.Triangles({SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                       SceneFrameBuilder::Vertex(0, 1, 0)},
                      {0, 1, 2});
    frame = builder.Take();
}

void AddFullScreenQuad(R::SceneFrame& frame, std::uint32_t left, std::uint32_t right, float z) {
    AddFullScreenQuad(frame, {left, right, left, right}, z);
}

void AddFullScreenQuad(R::SceneFrame& frame, const std::uint32_t (&corners)[4], float z) {
    SceneFrameBuilder builder(frame.width, frame.height);
    // The builder got its size before this move, which leaves the caller's frame moved-from until
    // Take puts it back with the quad added.
    builder.Frame() = std::move(frame);
    const std::vector<R::SceneVertex> quad = {
        SceneFrameBuilder::Vertex(-1, -1, z, corners[0]), SceneFrameBuilder::Vertex(1, -1, z, corners[1]),
        SceneFrameBuilder::Vertex(-1, 1, z, corners[2]), SceneFrameBuilder::Vertex(1, 1, z, corners[3])};
    builder.Triangles(quad, {0, 1, 2, 2, 1, 3}, {R::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
    builder.LastItem().cullMode = 0;
    builder.LastItem().firstProjectionInput = R::NoScenePosition;
    frame = builder.Take();
}

void AddWaterQuad(R::SceneFrame& frame, float x0, float y0, float x1, float y1, float z,
                  const float (&tint)[3]) {
    // Indices count from the start of the shared vertex list: a second quad on a frame that held
    // only one gets first = 4, firstIndex = 6 and the indices 4, 5, 6, 6, 5, 7.
    const auto first = static_cast<std::uint32_t>(frame.waterVertices.size());
    for (const float y : {y0, y1})
        for (const float x : {x0, x1})
            frame.waterVertices.push_back({{x, y, z}, {0.0f, 0.0f, 1.0f}});
    R::WaterSurface surface;
    Identity(surface.objectToClip);
    Identity(surface.objectToView);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            surface.normalToView[r][c] = r == c ? 1.0f : 0.0f;
    surface.color[0] = tint[0];
    surface.color[1] = tint[1];
    surface.color[2] = tint[2];
    surface.color[3] = 1.0f;
    surface.firstIndex = static_cast<std::uint32_t>(frame.waterIndices.size());
    surface.indexCount = 6;
    frame.waterIndices.insert(frame.waterIndices.end(),
                              {first, first + 1, first + 2, first + 2, first + 1, first + 3});
    frame.waterSurfaces.push_back(surface);
}

// Replaces the surface list, unlike AddWaterQuad, so a count of 0 empties it. The triangle is made
// only when the frame has no water vertices; otherwise the existing vertices and indices stay as
// they are.
void AddWaterSurfaces(R::SceneFrame& frame, std::uint32_t count) {
    if (frame.waterVertices.empty()) {
        frame.waterVertices = {
            {{0, 0, 0.5f}, {0, 0, 1}}, {{0.1f, 0, 0.5f}, {0, 0, 1}}, {{0, 0.1f, 0.5f}, {0, 0, 1}}};
        frame.waterIndices = {0, 1, 2};
    }
    R::WaterSurface surface;
    Identity(surface.objectToClip);
    Identity(surface.objectToView);
    surface.indexCount = 3;
    frame.waterSurfaces.assign(count, surface);
}

void AddHeatPatch(FX::HeatShimmerList& heat, float x, float y, float width, float height, float distortion,
                  std::uint32_t targetWidth, std::uint32_t targetHeight, std::uint8_t opacity) {
    const auto first = static_cast<std::uint32_t>(heat.vertices.size());
    for (std::uint32_t row = 0; row < FX::HeatGridSide; ++row)
        for (std::uint32_t column = 0; column < FX::HeatGridSide; ++column) {
            FX::HeatShimmerVertex vertex;
            // Dividing by 5 puts the last of the six points at 1, so the grid reaches the far
            // edge. With x = 10 and width = 50, column 3 gives u = 0.6 and vertex.x = 40; on a
            // target 100 wide, screenU is 40.5 / 100 = 0.405.
            const float u = static_cast<float>(column) / 5.0f;
            const float v = static_cast<float>(row) / 5.0f;
            vertex.x = x + u * width;
            vertex.y = y + v * height;
            vertex.depth = 0.0f;
            vertex.colour = std::uint32_t{opacity} << 24;
            vertex.u = u;
            vertex.v = v;
            vertex.screenU = (vertex.x + 0.5f) / static_cast<float>(targetWidth);
            vertex.screenV = (vertex.y + 0.5f) / static_cast<float>(targetHeight);
            heat.vertices.push_back(vertex);
        }
    heat.ranges.push_back({first, distortion});
    heat.noise = {};
    heat.noise.data = reinterpret_cast<const std::uint8_t*>(R::SharedNoiseTable());
    heat.noise.size = R::SharedNoiseTableSize * sizeof(std::uint16_t);
    heat.noise.width = 64;
    heat.noise.height = 64;
    heat.noise.mipCount = 1;
    heat.noise.blockClass = FX::NoiseBlockClass;
}

void ActiveRift(R::RiftBlock& rift, std::uint32_t width, std::uint32_t height, float clock) {
    // Only some matrix entries are assigned below; the others keep what this reset gives them.
    R::SceneFrame::ResetRiftBlock(rift);
    rift.active = 1;
    const float eye[3] = {0.0f, -300.0f, -60.0f};
    const float nearPlane = 1.0f, farPlane = 1000.0f;
    const float focal = 1.5f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float a = farPlane / (farPlane - nearPlane);
    const float b = -nearPlane * farPlane / (farPlane - nearPlane);
    // Rows for row vectors: x to the right, z up (Vulkan's y down), depth along +y.
    float(&m)[4][4] = rift.viewProjection;
    // A point's w is y + 300, its distance from the eye along y. Depth is 0 at distance 1, where a
    // + b = 0, and 1 at distance 1000. On the column's axis w is 300, so its top at z = 20 lands
    // at -1.5 * 80 / 300 = -0.4 and its bottom at z = -200 at 0.7, both inside the image.
    m[0][0] = focal / aspect;
    m[2][1] = -focal;
    m[1][2] = a;
    m[1][3] = 1.0f;
    m[3][0] = -focal / aspect * eye[0];
    m[3][1] = focal * eye[2];
    m[3][2] = -a * eye[1] + b;
    m[3][3] = -eye[1];
    std::copy(std::begin(eye), std::end(eye), rift.eye);
    rift.axisX = 0.0f;
    rift.axisY = 0.0f;
    rift.radius = 60.0f;
    rift.baseHeight = 0.0f;
    rift.bottom = -200.0f;
    rift.top = 20.0f;
    rift.clock = clock;
}

void MarkGlow(R::SceneFrame& frame, std::uint32_t first, std::uint32_t second) {
    frame.effectPassFlag = 1;
    frame.firstEffectItem = first;
    frame.endEffectItem = second;
}

} // namespace Karnwick::Testing
