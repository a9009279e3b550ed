// The textured drawing of a render-manager node's geometry through Direct3D 9: the node's texture, its
// vertex colours or a constant colour chosen by the blend mode, and the primitive draw of the world
// drawing.
#pragma once

#include "render/nodes/NodeGeometry.h"

#include <cstdint>

struct IDirect3DTexture9;

namespace vur::render {
struct PcRenderContext;
}
namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {
struct Material;
}

namespace Engine::Render::DX9 {

// One textured triangle list of the world drawing. Positions are in 640 x 480 units scaled to the
// viewport unless the phase byte is set; colours (0xAARRGGBB, one a vertex) or none, then the constant
// colour for every vertex.
struct TexturedTriangles {
    const float* positions = nullptr;
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleCount = 0;
    const std::uint16_t* indices = nullptr;
    std::uint32_t indexCount = 0;
    const float* uvs = nullptr; // two a vertex, or none
    const std::uint32_t* colours = nullptr;
    IDirect3DTexture9* texture = nullptr;
    std::uint32_t constantColour = 0xFFFFFFFFu;
    std::uint32_t blendFlags = 0;
    bool switch1 = false;
    bool switch2 = false;
    const void* extra = nullptr;
    std::uint8_t phaseByte = 0;
};
// Nothing without a device or with fewer than 3 indices; an index past the vertices leaves the list
// undrawn.
void DrawTexturedTriangles(vur::render::PcRenderContext* context, const TexturedTriangles& triangles);

// What a node phase hands over for one textured node.
struct NodeGeometryDraw {
    const vur::ziz::NodeGeometry* geometry = nullptr;
    const vur::ziz::GameObject* object = nullptr; // the node's owner, or null
    std::uint32_t blendFlags = 0;
    std::uint32_t textureKey = 0; // 0: untextured
    bool switch1 = false;
    bool switch2 = false;
    const void* extra = nullptr;
    std::uint32_t baseColour = 0xFFFFFFFFu; // the node's colour, 0xAARRGGBB
    const Material* material = nullptr;     // the node's material, or null
    std::uint8_t phaseByte = 0;
};

// The constant colour of a node draw with an object: by the blend mode (blend flags & 0xE000).
std::uint32_t NodeConstantColour(std::uint32_t blendFlags, const Material* material, std::uint32_t baseColour);
// Whether a node draw with an object uses its per-vertex colours.
bool NodeUsesVertexColours(std::uint32_t blendFlags);

void DrawNodeGeometry(vur::render::PcRenderContext* context, const NodeGeometryDraw& draw);

} // namespace Engine::Render::DX9
