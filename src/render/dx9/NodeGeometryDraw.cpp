/*
 * Turns one node's geometry into a ScreenTriangles record and submits it. Colour comes from a
 * per-vertex array if one applies, else from one constant. Nodes with an object choose by blend
 * mode; nodes without one look to the context's override colours. Both kinds of colour change byte
 * order just before the draw.
 */
#include "render/dx9/NodeGeometryDraw.h"

#include "render/Material.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/generated/ScreenPrimitives.h"
#include "render/scene/PackedColor.h"

#include <vector>

namespace Engine::Render::DX9 {

namespace {

constexpr std::uint32_t BlendModeMask = 0xE000;

// Kept between draws: the node's colours in the screen draw's order (red low), and zero uvs for nodes
// without their own (main thread).
std::vector<std::uint32_t>& NodeColourScratch() {
    static std::vector<std::uint32_t> colours;
    return colours;
}

} // namespace

// These four modes are exactly the ones for which NodeConstantColour falls through to the base
// colour; the other four use vertex colours never.
bool NodeUsesVertexColours(std::uint32_t blendFlags) {
    switch (blendFlags & BlendModeMask) {
    case 0: case 0x6000: case 0xA000: case 0xC000:
        return true;
    default:
        return false;
    }
}

std::uint32_t NodeConstantColour(std::uint32_t blendFlags, const Material* material, std::uint32_t baseColour) {
    switch (blendFlags & BlendModeMask) {
    case 0x4000:
        if (material) {
            const std::uint32_t c = material->secondColour;
            // Swaps the lowest and third bytes and forces full alpha: 0x80112233 becomes
            // 0xFF332211.
            return 0xFF000000u | (c & 0x0000FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
        }
        return baseColour;
    case 0x2000:
    case 0xE000:
        return 0xFF000000u;
    case 0x8000:
        return 0xFF808080u;
    default:
        return baseColour;
    }
}

void DrawNodeGeometry(vur::render::PcRenderContext* context, const NodeGeometryDraw& draw) {
    if (!draw.geometry)
        return;
    const vur::ziz::NodeGeometry& g = *draw.geometry;
    const auto vertexCount = static_cast<std::uint32_t>(g.VertexCount());
    // The same indices address positions and uvs, so one index out of range drops the whole draw
    // before anything is submitted.
    for (std::uint16_t index : g.indices)
        if (index >= vertexCount)
            return;
    // An array shorter than the vertex count counts as absent, and the constant colour is used.
    const bool ownColours = g.colours.size() >= vertexCount;
    const std::uint32_t* colours = nullptr;
    std::uint32_t constant = draw.baseColour;
    if (draw.object) {
        colours = ownColours && NodeUsesVertexColours(draw.blendFlags) ? g.colours.data() : nullptr;
        constant = NodeConstantColour(draw.blendFlags, draw.material, draw.baseColour);
    } else {
        const VertexColours* current = context ? &context->vertexColours : nullptr;
        // The override must cover every vertex; otherwise the node's base colour stays.
        if (current && current->override && current->overrideCount >= vertexCount)
            colours = current->override;
    }
    // The node's colours are in device order; the raw screen draw takes red in the low byte.
    std::vector<std::uint32_t>& swapped = NodeColourScratch();
    if (colours) {
        // Works on a copy because the source arrays keep their device order; the next coloured
        // draw overwrites it.
        swapped.assign(colours, colours + vertexCount);
        for (std::uint32_t& c : swapped)
            c = SwapRedBlue(c);
    }
    static constexpr float NoUv[2] = {0.0f, 0.0f};
    // Two floats per vertex: 4 vertices need at least 8.
    const bool ownUvs = g.uvs.size() >= 2 * std::size_t{vertexCount};
    ScreenTriangles t;
    t.positions = g.positions.data();
    t.vertexCount = vertexCount;
    t.indices = g.indices.data();
    t.uvIndices = g.indices.data();
    t.uvs = ownUvs ? g.uvs.data() : NoUv;
    // NoUv holds a single pair, so its count is 0 and not the vertex count.
    t.uvCount = ownUvs ? vertexCount : 0;
    t.colours = colours ? swapped.data() : nullptr;
    t.indexCount = static_cast<std::uint32_t>(g.indices.size());
    t.texture = LayerDeviceTexture(draw.textureKey);
    t.colour = SwapRedBlue(constant);
    t.word = draw.blendFlags;
    t.pixelUnits = draw.phaseByte;
    DrawScreenTriangles(context, t);
}

} // namespace Engine::Render::DX9
