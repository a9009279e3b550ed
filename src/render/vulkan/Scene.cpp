/*
 * Runs the scene's life cycle over state held in file-level variables: one creation, one
 * preparation per frame, one teardown. Prepare checks the frame into host records first, then
 * resolves its geometry into pointers, then uploads the slot's GPU data from those records. The
 * draw code later reads the same records and pointers through the accessors, so both describe the
 * last frame that got that far.
 */
#include "render/vulkan/Scene.h"

#include "render/vulkan/Billboards.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShadowMaps.h"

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
    // The order matters: the shadow maps take the texture cache's set layout, and CreateGpu builds
    // its pipeline layout from layouts of both.
    return TextureCache::Create(sceneTextures, context) && Billboards::Create(context, SceneFrameSlots) &&
           ShadowMaps::Create(context, SceneFrameSlots, sceneTextures.descriptorLayout) && CreateGpu(context);
}

const char* Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame,
                    std::uint64_t serial, std::uint64_t completedSerial) {
    if (slot >= SceneFrameSlots)
        return "The frame slot has no scene resources";
    if (!ShadowMaps::PrepareReceivers(context, commands, slot, frame))
        return "The player shadow's map size or projection count is out of range";
    // Draws read this flag when they choose the colour modulation, so it has to be current before
    // any batch of the frame is recorded.
    Gpu().shadowsActive = ShadowMaps::Current().stored.count != 0;
    if (const char* fault = BuildSceneRecords(frame, storageBufferRange, sceneRecords))
        return fault;
    TextureCache::Retire(sceneTextures, context, completedSerial);
    const bool resolved = ResolveGeometry(context, commands, frame, serial, completedSerial, frameGeometry);
    // Runs before the result is tested, so uploads recorded ahead of a failed geometry are still
    // finished.
    FinishGeometryUploads(context, commands);
    if (!resolved)
        return "A scene geometry could not be uploaded";
    return UploadFrame(context, commands, slot, frame, serial) ? nullptr
                                                                : "The scene frame's textures or buffers could not be uploaded";
}

const std::vector<GpuGeometry*>& FrameGeometry() {
    return frameGeometry;
}

void Destroy(DeviceContext& context) {
    DestroyGpu(context);
    ShadowMaps::Destroy(context);
    Billboards::Destroy(context);
    if (context.device) {
        DestroyGeometry(context);
        TextureCache::Destroy(sceneTextures, context);
    }
    // The host-side state is reset even without a device.
    Geometries() = GeometryCache{};
    frameGeometry = {};
    sceneTextures = TextureCache{};
    sceneRecords = PreparedRecords{};
    storageBufferRange = 0;
}

} // namespace Engine::Render::Vulkan::Scene
