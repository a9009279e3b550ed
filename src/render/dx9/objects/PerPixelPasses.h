// The light passes of a per-pixel lit draw: one diffuse pass per one or two lights (pixel profile 16 for
// one light, 17 for two), then one specular pass per one or two lights (18, 19). The first pass blends as
// the object does; every later one adds light onto it.
#pragma once

#include <cstdint>
#include <vector>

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
    bool hasNormals = false;           // normals or a primitive set to build tangents from
    std::int32_t cachedMeshFormat = -1; // the bound vertex format of a cached mesh, -1 without one
    std::uint32_t lightCount = 0;       // the lights of the descriptor
    std::uint32_t passVertices = 0;     // the vertices the pass list holds
};

// 0: nothing drawn, the caller draws normally ("render: unsupported per-pixel lit primitive" is logged for
// a cached mesh of another format than 6, 7 or 8); 1: taken without a light pass; 2: passes planned.
int PlanPerPixelLightPasses(const PerPixelRequest& request, std::vector<PerPixelPass>& passes);

} // namespace Engine::Render::DX9
