#include "render/vulkan/Scene.h"

namespace Engine::Render::Vulkan::Scene {
namespace {

TextureCache sceneTextures;

} // namespace

TextureCache& Textures() {
    return sceneTextures;
}

bool Create(DeviceContext& context) {
    return TextureCache::Create(sceneTextures, context);
}

bool AcquireGeometry(DeviceContext&, VkCommandBuffer, const std::shared_ptr<const SceneGeometry>& geometry,
                     std::uint64_t) {
    return geometry != nullptr;
}

void FinishGeometryUploads(DeviceContext&, VkCommandBuffer) {}

void Destroy(DeviceContext& context) {
    if (context.device)
        TextureCache::Destroy(sceneTextures, context);
    sceneTextures = TextureCache{};
}

} // namespace Engine::Render::Vulkan::Scene
