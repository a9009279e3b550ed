// The light passes of a per-pixel lit draw: one diffuse pass per one or two lights (pixel profile 16 for
// one light, 17 for two), then one specular pass per one or two lights (18, 19). The first pass blends as
// the object does; every later one adds light onto it.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace vur::render {
struct PcRenderContext;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Render::DX9 {

struct PerPixelPass {
    std::uint32_t profile = 0;
    std::uint32_t firstLight = 0;
    bool twoLights = false;
    bool specular = false;
};

struct PerPixelRequest {
    bool hasNormalMap = false;
    std::uint32_t passMask = 0; // bit 0 diffuse, bit 1 specular
    bool hasDeviceState = false;
    bool hasNormals = false;            // normals or a primitive set to build tangents from
    std::int32_t cachedMeshFormat = -1; // the bound vertex format of a cached mesh, -1 without one
    std::uint32_t lightCount = 0;       // the lights of the descriptor
    std::uint32_t passVertices = 0;     // the vertices the pass list holds
};

// One per-pixel lit draw: its geometry, base texture, normal map, passes and lights.
struct PerPixelDraw {
    const float* positions = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint16_t* positionIndices = nullptr;
    const std::uint16_t* uvIndices = nullptr;
    const float* uvs = nullptr;
    std::uint32_t uvCount = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    const float* normals = nullptr;
    const float* tangents = nullptr; // 3 floats a vertex, or null
    // Without tangents: the mesh whose own lists (positions, normals, texture coordinates and both index
    // lists) give the tangent frames of the pass list, drawn at the given positions; or null.
    const Resource::MeshRecord* primitiveSet = nullptr;
    const float* uvTransform = nullptr;
    IDirect3DBaseTexture9* baseTexture = nullptr;
    IDirect3DBaseTexture9* normalMap = nullptr;
    std::uint32_t passMask = 0;
    std::uint32_t descriptorWord = 0; // the per-pixel layer's render-mode word
    std::uint32_t drawWord = 0;       // the draw's own render-mode word
    bool alphaBlended = false;
    bool alphaTested = false;
    std::uint32_t specularColour = 0; // device order
    std::uint32_t specularLookup = 5; // built-in texture of the specular lookup
    std::uint32_t lightCount = 0;     // of the descriptor's lights (uploaded by the lit draw)
    std::uint32_t drawFlags = 0;
};

// Draws the passes of PlanPerPixelLightPasses: base texture on stage 0, the normal map on stage 1, the
// specular lookup on stage 3 for specular passes; the first pass blends as the draw does, every later one
// adds (blend mode 4, or 6 when the draw blends alpha) without depth writes; fog black during the passes.
// The result as PlanPerPixelLightPasses gives it.
int DrawPerPixelLightPasses(vur::render::PcRenderContext* context, const PerPixelDraw& draw);

// 0: nothing drawn, the caller draws normally ("render: unsupported per-pixel lit primitive" is logged for
// a cached mesh of another format than 6, 7 or 8); 1: taken without a light pass; 2: passes planned.
int PlanPerPixelLightPasses(const PerPixelRequest& request, std::vector<PerPixelPass>& passes);

} // namespace Engine::Render::DX9
