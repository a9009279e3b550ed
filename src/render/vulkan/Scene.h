// The scene-draw state as far as the frame needs it before the scene passes exist: the scene texture
// cache that the warm-up fills, the device's storage-buffer range, the frame's host-side records
// (checked and built every frame) and its geometries resolved in the geometry cache.
#pragma once

#include "render/vulkan/GeometryCache.h"
#include "render/vulkan/ScenePrepare.h"
#include "render/vulkan/TextureCache.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Render::Vulkan::Scene {

TextureCache& Textures();
// The records of the last scene frame prepared.
const PreparedRecords& Records();
// The adapter's maxStorageBufferRange, read by Create; 0 while the scene is down.
std::uint64_t MaxStorageBufferRange();

// Creates the scene texture cache (its samplers and texture set layout) and the scene's GPU objects,
// and reads the adapter's limits.
bool Create(DeviceContext& context);
// Checks the scene frame, builds its records, retires idle textures, resolves its geometries into the
// geometry cache (uploads recorded into commands, closed by one barrier) and uploads the frame's GPU
// data into the slot's resources. Null when the frame can be drawn, else the
// fault, which the caller reports as the frame's failure.
const char* Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame,
                    std::uint64_t serial, std::uint64_t completedSerial);
// The cached geometry of the last prepared frame's geometries, in their order.
const std::vector<GpuGeometry*>& FrameGeometry();
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::Scene
