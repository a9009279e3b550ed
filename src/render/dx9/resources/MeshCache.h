// The device buffers of meshes, shared by the world draws: an optimized mesh (vertex bytes in the device
// layout, 16-bit indices, draw ranges) gets one static vertex buffer and one index group per draw range,
// made once and kept while the mesh lives; a skinned one that references more bones than the vertex
// programs hold at once is cut into bone partitions. A visual's plain vertex data gets a static vertex
// buffer. Entries whose source nothing but the cache holds any more are dropped at the start of a frame.
#pragma once

#include "render/SecondaryVertexData.h"
#include "render/dx9/resources/VertexBuffers.h"
#include "resources/GraphicObjects.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine::Render::DX9 {

using OptimizedMesh = vur::ziz::GaoMesh::OptimizedGeometry;

// What the draws get of a cached optimized mesh: the geometry in use (the partitioned one when the mesh
// was partitioned), its vertex buffer and one index group per draw range, in order. A partitioned group
// (cacheByte 1) has no index buffer of its own: it draws through its children, each with the bone
// references it loads into the palette.
struct OptimizedMeshView {
    const OptimizedMesh* geometry = nullptr;
    StaticVertexBuffer* vertexBuffer = nullptr;
    std::vector<IndexGroup*> ranges;
};

// A partitioned mesh: the source vertices followed by one copy of each corner of every partitioned
// triangle with palette-local bone references; boneReferences holds the source references (three per
// vertex).
struct PartitionedMesh {
    OptimizedMesh geometry;
    std::vector<std::int16_t> boneReferences;
};

struct OptimizedMeshEntry {
    std::shared_ptr<const OptimizedMesh> source;
    std::unique_ptr<PartitionedMesh> partitioned;
    std::uint32_t skinningLimit = 0;
    OptimizedMeshView view;
};

struct VertexDataEntry {
    std::shared_ptr<const Engine::Render::SecondaryVertexData> source;
    StaticVertexBuffer* buffer = nullptr;
};

// A mesh as the cache reads it: its optimized form (may be null) and its number of bones.
struct MeshSource {
    std::shared_ptr<const OptimizedMesh> optimized;
    std::size_t boneCount = 0;

    static MeshSource Of(const Engine::Resource::MeshRecord& mesh) {
        return {mesh.optimizedGeometry, mesh.bones ? mesh.bones->bones.size() : 0};
    }
};

struct MeshCache {
    // Entries by the address of their source, and the order they were made in (the purge walks it).
    std::unordered_map<const void*, std::unique_ptr<OptimizedMeshEntry>> optimized;
    std::vector<const void*> optimizedOrder;
    std::unordered_map<const void*, VertexDataEntry> vertexData;
    std::vector<const void*> vertexDataOrder;
    // Entries built (or refused) since the cache was last emptied.
    std::uint32_t builds = 0;

    // The renderer's one cache.
    static MeshCache& Instance();

    // The mesh's cached view; null without a buffer-owner context or an optimized mesh, or when the
    // optimized mesh was refused (logged once per build; the caller then draws from CPU geometry).
    // Buffer creation failures throw as the buffers' creation does.
    static const OptimizedMeshView* GetOptimizedMesh(const MeshSource& mesh);
    // The static vertex buffer of a visual's vertex data, made on first use; null without a buffer-owner
    // context or record, and for inconsistent data.
    static StaticVertexBuffer*
    PrepareObject(const std::shared_ptr<const Engine::Render::SecondaryVertexData>& record);
    // Whether the cache can use an optimized mesh: 1 to 65536 vertices whose bytes are count x stride,
    // draw ranges of whole triangles inside the index list, every index a vertex, at most 100 bones.
    static bool Usable(const OptimizedMesh& mesh, std::size_t boneCount);
    // Cuts the entry's source into bone partitions no larger than its skinning limit; false (and the
    // entry's partitioned mesh unchanged) when the source cannot be partitioned.
    static bool PartitionBones(OptimizedMeshEntry& entry, std::size_t boneCount);
    static void DestroyEntry(std::unique_ptr<OptimizedMeshEntry>& entry);
    static void ClearOptimizedMeshes();
    static void ClearVertexBuffers();
    // Both maps and the counter emptied (world unload, teardown).
    static void Clear();
};

// Start of every frame: drops the entries whose source only the cache still holds.
void PurgeUnusedMeshes();

} // namespace Engine::Render::DX9
