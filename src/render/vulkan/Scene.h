// The scene-draw state as far as the frame needs it before the scene passes exist: the scene texture
// cache that the warm-up fills, and the geometry upload calls, which keep nothing yet.
#pragma once

#include "render/vulkan/TextureCache.h"

#include <cstdint>
#include <memory>

namespace Engine::Render {
struct SceneGeometry;
}

namespace Engine::Render::Vulkan::Scene {

TextureCache& Textures();

// Creates the scene texture cache (its samplers and texture set layout).
bool Create(DeviceContext& context);
// Uploads a scene geometry's buffers for drawing. No geometry cache exists yet: accepts and keeps nothing.
bool AcquireGeometry(DeviceContext& context, VkCommandBuffer commands,
                     const std::shared_ptr<const SceneGeometry>& geometry, std::uint64_t serial);
// Closes a batch of geometry uploads (nothing to close yet).
void FinishGeometryUploads(DeviceContext& context, VkCommandBuffer commands);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::Scene
