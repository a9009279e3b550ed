// The textured drawing of a render-manager node's geometry through Direct3D 9: the node's texture, its
// vertex colours or a constant colour chosen by the blend mode, and the primitive draw of the world
// drawing.
#pragma once

#include "render/nodes/NodeGeometry.h"

#include <cstdint>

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

// The node's triangles in screen space (DrawScreenTriangles, raw colours): positions in 640 x 480 units
// scaled to the back buffer unless the phase byte is set; nothing with an index past the vertices.
void DrawNodeGeometry(vur::render::PcRenderContext* context, const NodeGeometryDraw& draw);

} // namespace Engine::Render::DX9
