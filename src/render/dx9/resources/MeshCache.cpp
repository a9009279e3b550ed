/*
 * Turns mesh data into device buffers on first request and hands back the same ones afterwards.
 * GetOptimizedMesh checks a mesh, makes its index groups, partitions its bones if needed and fills
 * the vertex buffer; PrepareObject does the simpler job for plain vertex data. Both key their maps
 * by source address and note the key in an order list, which PurgeUnusedMeshes walks to drop
 * entries. The entries hold raw buffer pointers, so they must be released explicitly before they
 * leave a map.
 */
#include "render/dx9/resources/MeshCache.h"

#include "core/Log.h"
#include "render/dx9/PcRenderContext.h"

#include <algorithm>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;

// This is the number of vertices that 16-bit indices, 0 to 65535, can reach.
constexpr std::uint32_t MaxCachedVertices = 65536;
constexpr std::size_t MaxSkinnedBones = 100;

bool IsSkinnedKind(std::uint32_t kind) {
    return kind == 3 || kind == 7;
}

// The product is formed in 64 bits and must match exactly: 100 items of 32 bytes need 3200 bytes.
// The upper bound lets MakeFilledBuffer narrow the size to 32 bits without loss.
bool ConsistentBytes(std::uint64_t count, std::uint64_t stride, std::size_t size) {
    return count != 0 && stride != 0 && count * stride == size && size <= 0xFFFFFFFFull;
}

} // namespace

bool MeshCache::Usable(const OptimizedMesh& mesh, std::size_t boneCount) {
    if (mesh.vertexCount == 0 || mesh.vertexCount > MaxCachedVertices ||
        !ConsistentBytes(mesh.vertexCount, mesh.stride, mesh.vertexBytes.size()))
        return false;
    const std::size_t indexCount = mesh.indices.size();
    // Subtracting instead of adding keeps the test from wrapping. With 300 indices, a range
    // starting at 290 has room for 10, so a count of 12 is refused.
    for (const auto& range : mesh.subMeshes)
        if (range.firstIndex > indexCount || range.indexCount > indexCount - range.firstIndex ||
            range.indexCount % 3 != 0)
            return false;
    for (const std::uint16_t index : mesh.indices)
        if (index >= mesh.vertexCount)
            return false;
    // The bone count matters only for the skinned formats; other meshes pass whatever it is.
    return !IsSkinnedKind(mesh.vertexFormat) || boneCount <= MaxSkinnedBones;
}

namespace {

StaticVertexBuffer* MakeFilledBuffer(PcRenderContext* context, std::uint32_t count, std::uint32_t stride,
                                     const std::vector<std::uint8_t>& bytes) {
    StaticVertexBuffer* buffer = PcRenderContext::CreateStaticVertexBuffer(context, count, stride);
    buffer->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return buffer;
}

// Index groups go back to the owner context while there is one and are deleted directly otherwise.
// Clearing the fields leaves an empty view, and its null geometry is what marks a mesh as refused.
void ReleaseView(OptimizedMeshView& view) {
    PcRenderContext* owner = vur::render::BufferOwnerContext();
    for (IndexGroup* group : view.ranges) {
        if (owner)
            PcRenderContext::FreeIndexGroup(owner, group);
        else
            delete group;
    }
    view.ranges.clear();
    ReleaseStaticVertexBuffer(view.vertexBuffer);
    view.vertexBuffer = nullptr;
    view.geometry = nullptr;
}

// Builds the view of a new entry; false when the mesh is refused. A buffer creation failure throws with
// the entry's partial view released by the caller.
bool BuildEntry(PcRenderContext* context, OptimizedMeshEntry& entry, std::size_t boneCount) {
    const OptimizedMesh& source = *entry.source;
    if (!MeshCache::Usable(source, boneCount))
        return false;
    // Each group goes into the view as soon as it is made, so the caller can release those already
    // there if a later step fails. The count passed is in triangles: 300 indices give 100.
    for (const auto& range : source.subMeshes)
        entry.view.ranges.push_back(PcRenderContext::CreateIndexGroup(
            context, range.indexCount / 3, source.indices.data() + range.firstIndex));
    // A limit of 60 leaves a mesh of 60 bones whole and sends one of 80 to be partitioned.
    if (IsSkinnedKind(source.vertexFormat) && entry.skinningLimit < boneCount &&
        !MeshCache::PartitionBones(entry, boneCount))
        return false;
    const OptimizedMesh& used = entry.partitioned ? entry.partitioned->geometry : source;
    entry.view.vertexBuffer = MakeFilledBuffer(context, used.vertexCount, used.stride, used.vertexBytes);
    // The geometry lives in the entry's source or partitioned mesh, both held by pointer, so this
    // address survives moving the entry into the map. It is set last, once the buffer is filled.
    entry.view.geometry = &used;
    return true;
}

void ResetPendingBinding() {
    if (PcRenderContext* owner = vur::render::BufferOwnerContext())
        PcRenderContext::BindVertexBuffers(owner, 17, nullptr, nullptr, true);
}

} // namespace

MeshCache& MeshCache::Instance() {
    static MeshCache cache;
    return cache;
}

const OptimizedMeshView* MeshCache::GetOptimizedMesh(const MeshSource& mesh) {
    PcRenderContext* context = vur::render::BufferOwnerContext();
    if (!context || !mesh.optimized)
        return nullptr;
    MeshCache& cache = Instance();
    const void* key = mesh.optimized.get();
    auto [found, inserted] = cache.optimized.try_emplace(key);
    if (inserted)
        cache.optimizedOrder.push_back(key);
    std::unique_ptr<OptimizedMeshEntry>& slot = found->second;
    // A change of the context's matrix limit forces a rebuild, as the partitions depend on it. A
    // refused mesh keeps its entry, so it is not tried or logged again while the limit stays the
    // same.
    if (!slot || slot->skinningLimit != context->skinningMatrixLimit) {
        auto entry = std::make_unique<OptimizedMeshEntry>();
        entry->source = mesh.optimized;
        entry->skinningLimit = context->skinningMatrixLimit;
        ++cache.builds;
        bool built = false;
        try {
            built = BuildEntry(context, *entry, mesh.boneCount);
        } catch (...) {
            // The partial buffers are released here and the slot is left as it was, so the next
            // call builds again.
            DestroyEntry(entry);
            throw;
        }
        if (!built) {
            Engine::Log::Warn("render: invalid optimized DX9 mesh; using CPU geometry");
            ReleaseView(entry->view);
            entry->partitioned.reset();
        }
        // The previous buffers are released only after the new build has finished, whether it was
        // accepted or refused.
        DestroyEntry(slot);
        slot = std::move(entry);
    }
    // The view sits in a separately allocated entry, so growth of the map does not move it; a
    // rebuild, purge or clear ends its life.
    return slot->view.geometry ? &slot->view : nullptr;
}

StaticVertexBuffer*
MeshCache::PrepareObject(const std::shared_ptr<const Engine::Render::SecondaryVertexData>& record) {
    PcRenderContext* context = vur::render::BufferOwnerContext();
    if (!context || !record)
        return nullptr;
    MeshCache& cache = Instance();
    auto [found, inserted] = cache.vertexData.try_emplace(record.get());
    VertexDataEntry& entry = found->second;
    if (inserted) {
        cache.vertexDataOrder.push_back(record.get());
        entry.source = record;
        // Inconsistent data leaves an entry with a null buffer, so later calls return null without
        // checking it again.
        if (ConsistentBytes(record->count, record->stride, record->bytes.size()))
            entry.buffer = MakeFilledBuffer(context, record->count, record->stride, record->bytes);
    }
    return entry.buffer;
}

void MeshCache::DestroyEntry(std::unique_ptr<OptimizedMeshEntry>& entry) {
    if (!entry)
        return;
    ReleaseView(entry->view);
    entry.reset();
}

void MeshCache::ClearOptimizedMeshes() {
    MeshCache& cache = Instance();
    for (auto& [key, entry] : cache.optimized)
        DestroyEntry(entry);
    cache.optimized.clear();
    cache.optimizedOrder.clear();
}

void MeshCache::ClearVertexBuffers() {
    MeshCache& cache = Instance();
    // The map's own destruction would not free the raw buffer pointers, so they are released
    // first.
    for (auto& [key, entry] : cache.vertexData)
        ReleaseStaticVertexBuffer(entry.buffer);
    cache.vertexData.clear();
    cache.vertexDataOrder.clear();
}

void MeshCache::Clear() {
    ClearOptimizedMeshes();
    ClearVertexBuffers();
    Instance().builds = 0;
}

void PurgeUnusedMeshes() {
    MeshCache& cache = MeshCache::Instance();
    bool bindingReset = false;
    // Walks one order list and its map together, so that a key leaves both at once. Keys that have
    // no entry any more are simply dropped from the list.
    const auto purge = [&](auto& map, std::vector<const void*>& order, auto&& sole, auto&& destroy) {
        std::erase_if(order, [&](const void* key) {
            const auto found = map.find(key);
            if (found == map.end())
                return true;
            if (!sole(found->second))
                return false;
            // The pending vertex buffer binding is cleared once, before the first entry goes, so
            // that it does not name a released buffer; a purge that drops nothing leaves the
            // binding alone.
            if (!bindingReset) {
                ResetPendingBinding();
                bindingReset = true;
            }
            destroy(found->second);
            map.erase(found);
            return true;
        });
    };
    purge(
        cache.optimized, cache.optimizedOrder,
        [](const std::unique_ptr<OptimizedMeshEntry>& entry) {
            // A null entry is what remains when a first build threw. Otherwise a use count of 1
            // means that the cache's own pointer is the last one.
            return !entry || entry->source.use_count() == 1;
        },
        [](std::unique_ptr<OptimizedMeshEntry>& entry) { MeshCache::DestroyEntry(entry); });
    purge(
        cache.vertexData, cache.vertexDataOrder,
        [](const VertexDataEntry& entry) { return entry.source.use_count() == 1; },
        [](VertexDataEntry& entry) { ReleaseStaticVertexBuffer(entry.buffer); });
}

} // namespace Engine::Render::DX9
