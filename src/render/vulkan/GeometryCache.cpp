/*
 * Uploads meshes into device-local buffers and finds them again by the mesh's address, all through
 * one file-wide cache. ResolveGeometry releases finished staging buffers, passes each mesh of the
 * frame to AcquireGeometry, then evicts idle entries; a mesh not yet cached goes on to
 * UploadEntry, which records its copies. FinishGeometryUploads has to follow in the same command
 * buffer, after the acquires and before the first draw that reads the buffers. Frame serials
 * decide when memory may go: nothing stamped with a serial above the completed one is freed until
 * DestroyGeometry.
 */
#include "render/vulkan/GeometryCache.h"

#include "render/SceneFrame.h"

#include <cstring>

namespace Engine::Render::Vulkan::Scene {
namespace {

GeometryCache geometryCache;

constexpr std::uint64_t GeometryMax32 = 0xFFFFFFFFull;

void DestroyEntry(GpuGeometry& entry, DeviceContext& context) {
    for (Buffer* buffer : {&entry.vertices, &entry.indices, &entry.perPixelVertices, &entry.perPixelSkin})
        Buffer::Destroy(*buffer, context);
}

// An empty index list passes. Per-pixel data is all or nothing: 100 vertices with 100 tangent
// vertices but no skin entries are refused.
bool MeshUploadable(const SceneGeometry& mesh) {
    const std::size_t count = mesh.vertices.size();
    if ((!mesh.tangentVertices.empty() || !mesh.tangentSkin.empty()) &&
        (mesh.tangentVertices.size() != count || mesh.tangentSkin.size() != count))
        return false;
    for (const std::uint32_t index : mesh.indices)
        if (index >= count)
            return false;
    return true;
}

// Copies the four lists through one staging buffer into their device-local buffers.
bool UploadEntry(GpuGeometry& entry, DeviceContext& context, VkCommandBuffer commands, std::uint64_t serial) {
    const SceneGeometry& mesh = *entry.mesh;
    // Both loops below walk this table in the same order and skip the same parts, which is what
    // makes their running offsets agree. Lengths of 320, 24, 0 and 0 put the vertices at 0 and the
    // indices at 320.
    struct Part {
        Buffer* target;
        const void* bytes;
        std::uint64_t length;
        VkBufferUsageFlags usage;
    } const parts[] = {
        {&entry.vertices, mesh.vertices.data(), mesh.vertices.size() * sizeof(SceneVertex),
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {&entry.indices, mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t),
         VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {&entry.perPixelVertices, mesh.tangentVertices.data(), mesh.tangentVertices.size() * sizeof(TangentVertex),
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {&entry.perPixelSkin, mesh.tangentSkin.data(), mesh.tangentSkin.size() * sizeof(SkinInfluences),
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
    };
    std::uint64_t total = 0;
    for (const Part& part : parts)
        total += part.length;

    GeometryCache::Staging staging{{}, serial};
    if (!Buffer::Create(staging.buffer, context, total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryKind::Staging)) {
        Buffer::Destroy(staging.buffer, context);
        return false;
    }
    auto* mapped = static_cast<std::uint8_t*>(staging.buffer.allocation.mapped);
    std::uint64_t offset = 0;
    bool created = true;
    for (const Part& part : parts) {
        // Vulkan allows neither a buffer nor a copy region of size zero, so an empty list leaves
        // its target as it was.
        if (part.length == 0)
            continue;
        std::memcpy(mapped + offset, part.bytes, part.length);
        offset += part.length;
        // Copy source as well, so the contents can be read back.
        created = created && Buffer::Create(*part.target, context, part.length,
                                            part.usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                                VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                            MemoryKind::DeviceLocal);
    }
    // No copy has been recorded at this point, so the staging buffer and any targets already made
    // can be destroyed at once.
    if (!created || !Buffer::Flush(staging.buffer, context)) {
        Buffer::Destroy(staging.buffer, context);
        DestroyEntry(entry, context);
        return false;
    }
    offset = 0;
    for (const Part& part : parts) {
        if (part.length == 0)
            continue;
        const VkBufferCopy region{offset, 0, part.length};
        context.deviceTable.vkCmdCopyBuffer(commands, staging.buffer.buffer, part.target->buffer, 1, &region);
        offset += part.length;
    }
    // The copies are only recorded here and run later, so the staging buffer passes to the pending
    // list instead of being destroyed.
    geometryCache.pending.push_back(staging);
    geometryCache.uploadsPending = true;
    return true;
}

} // namespace

GeometryCache& Geometries() {
    return geometryCache;
}

GpuGeometry* AcquireGeometry(DeviceContext& context, VkCommandBuffer commands,
                             const std::shared_ptr<const SceneGeometry>& geometry, std::uint64_t serial) {
    if (!geometry || geometry->vertices.empty() || geometry->vertices.size() > GeometryMax32 ||
        geometry->indices.size() > GeometryMax32)
        return nullptr;
    // The address is a reliable key because the entry shares ownership of its mesh: no other mesh
    // can take that address while the entry exists.
    const auto found = geometryCache.entries.find(geometry.get());
    if (found != geometryCache.entries.end()) {
        // The maximum keeps a smaller serial from moving the last use backwards and allowing an
        // early eviction.
        found->second->lastUse = std::max(found->second->lastUse, serial);
        return found->second.get();
    }
    // This walks every index, so it is done only for a mesh that is about to be uploaded.
    if (!MeshUploadable(*geometry))
        return nullptr;
    auto entry = std::make_unique<GpuGeometry>();
    entry->mesh = geometry;
    entry->lastUse = serial;
    if (!UploadEntry(*entry, context, commands, serial))
        return nullptr;
    // The map owns entries through unique_ptr, so this pointer survives rehashing; it ends with
    // the entry's eviction or DestroyGeometry.
    GpuGeometry* kept = entry.get();
    geometryCache.entries.emplace(geometry.get(), std::move(entry));
    return kept;
}

void FinishGeometryUploads(DeviceContext& context, VkCommandBuffer commands) {
    if (!geometryCache.uploadsPending)
        return;
    // A global memory barrier covers all the copies recorded so far, however many buffers they
    // filled.
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_INDEX_READ_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
    geometryCache.uploadsPending = false;
}

bool ResolveGeometry(DeviceContext& context, VkCommandBuffer commands, const SceneFrame& frame,
                     std::uint64_t serial, std::uint64_t completedSerial, std::vector<GpuGeometry*>& resolved) {
    // Compacts the list in place: with serials 5, 7, 8 and 6 completed, the first is destroyed and
    // 7 and 8 move to the front in their old order.
    std::size_t kept = 0;
    for (GeometryCache::Staging& staging : geometryCache.pending) {
        if (staging.serial <= completedSerial)
            Buffer::Destroy(staging.buffer, context);
        else
            geometryCache.pending[kept++] = staging;
    }
    geometryCache.pending.resize(kept);

    resolved.clear();
    for (const std::shared_ptr<const SceneGeometry>& geometry : frame.geometries) {
        GpuGeometry* entry = AcquireGeometry(context, commands, geometry, serial);
        // A failure leaves the earlier meshes in resolved and skips the eviction below.
        if (!entry)
            return false;
        resolved.push_back(entry);
    }

    for (auto it = geometryCache.entries.begin(); it != geometryCache.entries.end();) {
        GpuGeometry& entry = *it->second;
        // Both conditions are needed: a use count of 1 says only the cache holds the mesh, while
        // the serial says the GPU has finished with its buffers.
        if (entry.lastUse <= completedSerial && entry.mesh.use_count() == 1) {
            DestroyEntry(entry, context);
            it = geometryCache.entries.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// Serials are not consulted here, so the device must have finished all work that uses these
// buffers.
void DestroyGeometry(DeviceContext& context) {
    for (auto& [mesh, entry] : geometryCache.entries)
        DestroyEntry(*entry, context);
    for (GeometryCache::Staging& staging : geometryCache.pending)
        Buffer::Destroy(staging.buffer, context);
    geometryCache = GeometryCache{};
}

} // namespace Engine::Render::Vulkan::Scene
