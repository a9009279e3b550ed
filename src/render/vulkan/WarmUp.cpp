#include "render/WarmUpQueue.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Scene.h"

#include <chrono>

namespace Engine::Render::Vulkan {

bool WarmUpStep(VkCommandBuffer commands, std::uint64_t serial, std::uint64_t budgetNs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(budgetNs);
    DeviceContext& context = Context();
    WarmUpObject& work = WarmUpWork();
    bool remains = false;
    while (WarmUpSceneGeometry()) {
        for (const auto& entry : work.textures)
            for (const TextureSource& texture : entry)
                if (texture.data)
                    TextureCache::Acquire(Scene::Textures(), context, commands, texture, serial,
                                          SamplingOptions{});
        for (const auto& geometry : work.geometries)
            Scene::AcquireGeometry(context, commands, geometry, serial);
        if (budgetNs != 0 && Clock::now() >= deadline) {
            remains = true;
            break;
        }
    }
    Scene::FinishGeometryUploads(context, commands);
    work.geometries.clear();
    return remains;
}

} // namespace Engine::Render::Vulkan
