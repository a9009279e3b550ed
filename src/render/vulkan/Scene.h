// The scene-draw state as far as the frame needs it before the scene passes exist: the scene texture
// cache that the warm-up fills, the device's storage-buffer range, the frame's host-side records
// (checked and built every frame), and the geometry upload calls, which keep nothing yet.
#pragma once

#include "render/vulkan/ScenePrepare.h"
#include "render/vulkan/TextureCache.h"

#include <cstdint>
#include <memory>

namespace Engine::Render {
struct SceneGeometry;
}

namespace Engine::Render::Vulkan::Scene {

TextureCache& Textures();
// The records of the last scene frame prepared.
const PreparedRecords& Records();
// The adapter's maxStorageBufferRange, read by Create; 0 while the scene is down.
std::uint64_t MaxStorageBufferRange();

// Creates the scene texture cache (its samplers and texture set layout) and reads the adapter's limits.
bool Create(DeviceContext& context);
// Checks the scene frame and builds its records. Null when it can be drawn, else the fault, which the
// caller reports as the frame's failure.
const char* Prepare(const SceneFrame& frame);
// Uploads a scene geometry's buffers for drawing. No geometry cache exists yet: accepts and keeps nothing.
bool AcquireGeometry(DeviceContext& context, VkCommandBuffer commands,
                     const std::shared_ptr<const SceneGeometry>& geometry, std::uint64_t serial);
// Closes a batch of geometry uploads (nothing to close yet).
void FinishGeometryUploads(DeviceContext& context, VkCommandBuffer commands);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::Scene
