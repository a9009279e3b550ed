#include "render/vulkan/Scene.h"

namespace Engine::Render::Vulkan::Scene {
namespace {

TextureCache sceneTextures;
PreparedRecords sceneRecords;
std::uint64_t storageBufferRange = 0;
std::vector<GpuGeometry*> frameGeometry;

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

const char* Prepare(DeviceContext& context, VkCommandBuffer commands, const SceneFrame& frame,
                    std::uint64_t serial, std::uint64_t completedSerial) {
    if (const char* fault = BuildSceneRecords(frame, storageBufferRange, sceneRecords))
        return fault;
    const bool resolved = ResolveGeometry(context, commands, frame, serial, completedSerial, frameGeometry);
    FinishGeometryUploads(context, commands);
    return resolved ? nullptr : "A scene geometry could not be uploaded";
}

const std::vector<GpuGeometry*>& FrameGeometry() {
    return frameGeometry;
}

void Destroy(DeviceContext& context) {
    if (context.device) {
        DestroyGeometry(context);
        TextureCache::Destroy(sceneTextures, context);
    }
    Geometries() = GeometryCache{};
    frameGeometry = {};
    sceneTextures = TextureCache{};
    sceneRecords = PreparedRecords{};
    storageBufferRange = 0;
}

} // namespace Engine::Render::Vulkan::Scene
