#include "render/dx9/NodeGeometryDraw.h"

#include "render/Material.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/TextureCache.h"
#include "resources/textures/TextureStore.h"

#include <vector>

namespace Engine::Render::DX9 {

namespace {

constexpr std::uint32_t BlendModeMask = 0xE000;

struct NodeVertex {
    float position[3];
    std::uint32_t colour;
    float uv[2];
};
static_assert(sizeof(NodeVertex) == 24);

// Kept between draws so that node drawing stops allocating once its largest list was seen (main thread).
std::vector<NodeVertex>& NodeVertexScratch() {
    static std::vector<NodeVertex> vertices;
    return vertices;
}

IDirect3DTexture9* NodeTexture(std::uint32_t key) {
    if (key == 0)
        return nullptr;
    const Resource::Textures::Texture* record = Resource::Textures::Resolve(key);
    return record ? TextureCache::Get(*record) : nullptr;
}

} // namespace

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

void DrawTexturedTriangles(vur::render::PcRenderContext* context, const TexturedTriangles& t) {
    IDirect3DDevice9* device = context ? context->device : nullptr;
    if (!device || !t.positions || !t.indices || t.indexCount < 3)
        return;
    for (std::uint32_t i = 0; i < t.indexCount; ++i)
        if (t.indices[i] >= t.vertexCount)
            return;
    const float sx = t.phaseByte ? 1.0f : static_cast<float>(context->viewport.Width) / 640.0f;
    const float sy = t.phaseByte ? 1.0f : static_cast<float>(context->viewport.Height) / 480.0f;
    std::vector<NodeVertex>& vertices = NodeVertexScratch();
    vertices.resize(t.vertexCount);
    for (std::uint32_t i = 0; i < t.vertexCount; ++i) {
        NodeVertex& v = vertices[i];
        v.position[0] = t.positions[3 * i] * sx;
        v.position[1] = t.positions[3 * i + 1] * sy;
        v.position[2] = t.positions[3 * i + 2];
        v.colour = t.colours ? t.colours[i] : t.constantColour;
        v.uv[0] = t.uvs ? t.uvs[2 * i] : 0.0f;
        v.uv[1] = t.uvs ? t.uvs[2 * i + 1] : 0.0f;
    }
    DeviceState::SetTexture(device, 0, t.texture);
    DeviceState::SetRenderState(device, D3DRS_TEXTUREFACTOR, t.constantColour);
    DeviceState::SetFVF(device, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    DeviceState::DrawIndexedTrianglesUP(device, t.vertexCount, t.indexCount / 3, t.indices, vertices.data(),
                                        sizeof(NodeVertex));
}

void DrawNodeGeometry(vur::render::PcRenderContext* context, const NodeGeometryDraw& draw) {
    if (!draw.geometry)
        return;
    const vur::ziz::NodeGeometry& g = *draw.geometry;
    TexturedTriangles t;
    t.positions = g.positions.data();
    t.vertexCount = static_cast<std::uint32_t>(g.VertexCount());
    t.triangleCount = static_cast<std::uint32_t>(g.positions.size() / 3);
    t.indices = g.indices.data();
    t.indexCount = static_cast<std::uint32_t>(g.indices.size());
    t.uvs = g.uvs.size() >= 2 * std::size_t{t.vertexCount} ? g.uvs.data() : nullptr;
    t.texture = NodeTexture(draw.textureKey);
    t.blendFlags = draw.blendFlags;
    t.switch1 = draw.switch1;
    t.switch2 = draw.switch2;
    t.extra = draw.extra;
    t.phaseByte = draw.phaseByte;
    const bool ownColours = g.colours.size() >= t.vertexCount;
    if (draw.object) {
        t.colours = ownColours && NodeUsesVertexColours(draw.blendFlags) ? g.colours.data() : nullptr;
        t.constantColour = NodeConstantColour(draw.blendFlags, draw.material, draw.baseColour);
    } else {
        const VertexColours* current = context ? &context->vertexColours : nullptr;
        if (current && current->override && current->overrideCount >= t.vertexCount)
            t.colours = current->override;
        t.constantColour = draw.baseColour;
    }
    DrawTexturedTriangles(context, t);
}

} // namespace Engine::Render::DX9
