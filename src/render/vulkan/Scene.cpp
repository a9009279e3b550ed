#include "render/vulkan/Scene.h"

namespace Engine::Render::Vulkan::Scene {
namespace {

TextureCache sceneTextures;
PreparedRecords sceneRecords;
std::uint64_t storageBufferRange = 0;

} // namespace

TextureCache& Textures() {
    return sceneTextures;
}

const PreparedRecords& Records() {
    return sceneRecords;
}

std::uint64_t MaxStorageBufferRange() {
    return storageBufferRange;
}

bool Create(DeviceContext& context) {
    VkPhysicalDeviceProperties properties{};
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    storageBufferRange = properties.limits.maxStorageBufferRange;
    return TextureCache::Create(sceneTextures, context);
}

const char* Prepare(const SceneFrame& frame) {
    return BuildSceneRecords(frame, storageBufferRange, sceneRecords);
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
    sceneRecords = PreparedRecords{};
    storageBufferRange = 0;
}

} // namespace Engine::Render::Vulkan::Scene
