#include "render/dx9/objects/PerPixelPasses.h"

#include "core/Log.h"

#include <algorithm>

namespace Engine::Render::DX9 {

int PlanPerPixelLightPasses(const PerPixelRequest& request, std::vector<PerPixelPass>& passes) {
    passes.clear();
    const std::uint32_t mask = request.hasDeviceState ? (request.passMask & 3) : 0;
    if (!request.hasNormalMap || mask == 0 || !request.hasNormals)
        return 0;
    if (request.cachedMeshFormat >= 0 &&
        (request.cachedMeshFormat < 6 || request.cachedMeshFormat > 8)) {
        Log::Warn("render: unsupported per-pixel lit primitive");
        return 0;
    }
    if (request.cachedMeshFormat < 0 && request.passVertices < 3)
        return 0;
    const std::uint32_t lights = std::min<std::uint32_t>(request.lightCount, 4);
    if (lights == 0)
        return 1;
    for (int kind = 0; kind < 2; ++kind) {
        if (!(mask & (1u << kind)))
            continue;
        for (std::uint32_t first = 0; first < lights;) {
            const bool two = first + 1 < lights;
            passes.push_back({(kind == 0 ? 16u : 18u) + (two ? 1u : 0u), first, two, kind == 1});
            first += two ? 2 : 1;
        }
    }
    return passes.empty() ? 1 : 2;
}

} // namespace Engine::Render::DX9
