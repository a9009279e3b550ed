// The scene's cached static geometry: each mesh of the front end is copied once into device-local
// buffers (forward vertices, indices and, when it has them, the per-pixel vertices and skin stream)
// and kept while the front end holds the mesh or a frame that used it may still run. Uploads record
// into the caller's command buffer; their staging buffers wait for that frame's serial to complete.
#pragma once

#include "render/SceneGeometry.h"
#include "render/vulkan/Buffer.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine::Render {
struct SceneFrame;
}

namespace Engine::Render::Vulkan::Scene {

struct GpuGeometry {
    std::shared_ptr<const SceneGeometry> mesh; // keeps the mesh alive while cached
    Buffer vertices;
    Buffer indices;
    Buffer perPixelVertices; // empty when the mesh has no per-pixel data
    Buffer perPixelSkin;
    std::uint64_t lastUse = 0; // serial of the last frame that used it
};

struct GeometryCache {
    struct Staging {
        Buffer buffer;
        std::uint64_t serial = 0;
    };
    std::unordered_map<const SceneGeometry*, std::unique_ptr<GpuGeometry>> entries;
    std::vector<Staging> pending; // in recording order
    bool uploadsPending = false;
};

GeometryCache& Geometries();

// The cached buffers of a mesh, uploaded first when new; null for a null, empty, oversized or broken
// mesh (an index past its vertices, per-pixel lists of another length) or a failed upload, which leaves
// nothing behind.
GpuGeometry* AcquireGeometry(DeviceContext& context, VkCommandBuffer commands,
                             const std::shared_ptr<const SceneGeometry>& geometry, std::uint64_t serial);
// One barrier making the recorded uploads visible to vertex and index input, when there were any.
void FinishGeometryUploads(DeviceContext& context, VkCommandBuffer commands);
// For a frame: frees staging buffers of completed frames, acquires every geometry of the frame in order
// into resolved, and evicts the entries no frame in flight used whose mesh only the cache holds.
// False when a geometry cannot be acquired.
bool ResolveGeometry(DeviceContext& context, VkCommandBuffer commands, const SceneFrame& frame,
                     std::uint64_t serial, std::uint64_t completedSerial, std::vector<GpuGeometry*>& resolved);
// Destroys every cached and staging buffer and empties the cache.
void DestroyGeometry(DeviceContext& context);

} // namespace Engine::Render::Vulkan::Scene
