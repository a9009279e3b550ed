// Layers whose texture is a request texture (a type-4 record with a shared descriptor: the renderer is
// asked to make the texture's content from the geometry that uses it). This backend walks the request as
// the descriptor describes it (triangles projected into the 32 x 32 raster, cut to the view and sliced
// by distance) but carries nothing out: it reports the request codes it would issue as unsupported
// ("render: unsupported renderer request 0x%08X") and draws nothing.
#pragma once

#include "core/math/Transform.h"
#include "render/dx9/world/FrameQueues.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}
namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Render {
struct MaterialLayer;
}

namespace Engine::Render::DX9 {

// The request codes.
inline constexpr std::uint32_t RequestBegin = 0x12;
inline constexpr std::uint32_t RequestSpan = 0x13;
inline constexpr std::uint32_t RequestEnd = 0x14;

// A type-4 record with its shared descriptor.
bool IsRequestTexture(const Resource::Textures::Texture* record);
// The record a layer's texture key names (replacement links not followed) when it is a request texture.
const Resource::Textures::Texture* RequestTextureOf(std::uint32_t key);

// The values of the descriptor (16 little-endian words) that the walk reads.
struct RequestDescriptor {
    std::uint32_t flags = 0;     // word 3, low half
    std::uint32_t slot = 0;      // word 3, high half: the request's texture slot
    float intensity = 1.0f;      // word 4
    float push = 0.0f;           // word 5
    float noise = 0.0f;          // word 8
    float depthScale = 1.0f;     // word 9
    float thinness = 1.2f;       // word 10
};
RequestDescriptor ReadRequestDescriptor(const Resource::Textures::Texture& record);

// The geometry of one request draw (the layered draw's streams and the layer's pass values).
struct RequestGeometry {
    const PlacedTransform* world = nullptr;
    const Math::Transform::Value* camera = nullptr;
    float fov = 1.5707964f;
    const float* positions = nullptr;
    const float* normals = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint16_t* indices = nullptr;
    const std::uint16_t* uvIndices = nullptr;
    const float* uvs = nullptr;
    std::uint32_t uvCount = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    const std::uint32_t* colours = nullptr;
    std::uint32_t colourCount = 0;
    std::uint32_t constantColour = 0xFFFFFFFFu;
    std::uint8_t alpha = 0xFF;
    std::uint8_t alphaReference = 0;
    std::uint8_t alphaReferenceEnabled = 0;
};

// False at once for a record that is not a request texture. Otherwise true: nothing happens without a
// renderer, layer or a stream; else the material state is set and 0x12, then (at most once) 0x13 when
// some triangle would reach a raster row with a non-zero intensity, then 0x14 are reported.
bool DrawRendererRequest(vur::render::PcRenderContext* context, const Resource::Textures::Texture* record,
                         const MaterialLayer* layer, const RequestGeometry& geometry);

} // namespace Engine::Render::DX9
