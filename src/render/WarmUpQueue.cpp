/*
 * Holds a locked queue of object tokens and turns one object at a time into warm-up work. Tokens
 * enter singly or for a whole world, and TakeWarmUpObject resolves them only when their turn
 * comes. WarmUpSceneGeometry then walks the object's meshes group by group, expanding materials
 * into layers and acquiring geometry from the scene cache. The results stay in one shared pair of
 * lists until the next call.
 */
#include "render/WarmUpQueue.h"

#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneGeometryCache.h"
#include "render/scene/MaterialPasses.h"
#include "render/scene/VisualGeometry.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace Engine::Render {
namespace {

// Guards warmUpTokens only. The work lists below are used without it, so WarmUpSceneGeometry and
// the readers of WarmUpWork have to share a thread or be synchronized by their callers.
std::mutex warmUpMutex;
std::deque<std::uint32_t> warmUpTokens;
WarmUpWorkLists warmUpWork;
std::vector<const Resource::MeshRecord*> warmUpEntries;

// Either bit keeps a visual's geometry from being built; its materials are still expanded.
constexpr std::uint32_t VisualExcludedFromGeometry = 0x20000u | 0x2000000u;

// The material a group draws with: a single material, a list entry by index (clamped to the last
// entry), or none. skip is set for a group that draws nothing.
Material* GroupMaterial(Resource::GraphicObject* resource, std::int64_t index, bool& skip) {
    skip = false;
    if (!resource)
        return nullptr;
    if (resource->type == Resource::GraphicMaterial)
        return static_cast<Material*>(resource);
    if (resource->type != Resource::GraphicList) {
        skip = true;
        return nullptr;
    }
    if (index < 0) {
        skip = true;
        return nullptr;
    }
    auto& list = static_cast<Resource::ListNode*>(resource)->children;
    // An empty list gives no material but leaves skip false, so the group's geometry is still
    // built, unlike a negative index, which drops the group.
    if (list.empty())
        return nullptr;
    // With three entries, index 7 takes entry 2.
    Resource::GraphicObject* entry = list[std::min<std::size_t>(static_cast<std::size_t>(index), list.size() - 1)];
    if (!entry)
        return nullptr;
    if (entry->type != Resource::GraphicMaterial) {
        skip = true;
        return nullptr;
    }
    return static_cast<Material*>(entry);
}

bool Buildable(const MeshGeometry* mesh) {
    // Three floats per vertex: 100 vertices need exactly 300 values. The product is taken in
    // size_t so that a large count does not wrap at 32 bits.
    return mesh && mesh->vertexCount > 0 && mesh->streams.positions.size() == 3 * std::size_t{mesh->vertexCount} &&
           !mesh->indices.empty() && !mesh->subMeshes.empty();
}

} // namespace

void QueueWorldWarmUp(vur::ziz::WorldContainer* world) {
    if (!world)
        return;
    // Held for the whole walk, so tokens queued from other threads cannot land in the middle of
    // this world's.
    std::lock_guard lock(warmUpMutex);
    for (const vur::ziz::ObjectEntry& entry : world->objects) {
        if (!entry.IsValid())
            continue;
        if (const std::uint32_t token = World::Objects::TokenOf(entry.object))
            warmUpTokens.push_back(token);
    }
}

void QueueWarmUpToken(std::uint32_t token) {
    std::lock_guard lock(warmUpMutex);
    warmUpTokens.push_back(token);
}

vur::ziz::GameObject* TakeWarmUpObject() {
    std::lock_guard lock(warmUpMutex);
    while (!warmUpTokens.empty()) {
        const std::uint32_t token = warmUpTokens.front();
        warmUpTokens.pop_front();
        if (vur::ziz::GameObject* object = World::Objects::LiveFromToken(token))
            return object;
    }
    return nullptr;
}

void ClearWarmUpQueue() {
    std::lock_guard lock(warmUpMutex);
    warmUpTokens.clear();
}

std::size_t QueuedWarmUpCount() {
    std::lock_guard lock(warmUpMutex);
    return warmUpTokens.size();
}

WarmUpWorkLists& WarmUpWork() {
    return warmUpWork;
}

bool WarmUpSceneGeometry() {
    // Cleared before the queue is looked at, so a false return, or an object without a visual,
    // leaves both lists empty.
    warmUpWork.layers.clear();
    warmUpWork.geometries.clear();
    vur::ziz::GameObject* object = TakeWarmUpObject();
    if (!object)
        return false;
    ObjectVisual* visual = object->visual;
    if (!visual)
        return true;
    const bool excluded = (visual->visualFlags & VisualExcludedFromGeometry) != 0;
    const bool perPixel = Config::CurrentSettings().video.perPixelLightingEnabled;
    CollectVisualGeometries(*visual, warmUpEntries);
    for (const Resource::MeshRecord* entry : warmUpEntries) {
        const std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry>& mesh = entry->optimizedGeometry;
        const bool buildable = !excluded && Buildable(mesh.get());
        const bool tangents = perPixel && (entry->renderFlags & 0x2000000u);
        // Without optimized geometry the record's own elements still supply the material indices,
        // so layers are collected although nothing can be built.
        const std::vector<Resource::MeshElement>& groups = mesh ? mesh->subMeshes : entry->elements;
        for (const Resource::MeshElement& group : groups) {
            bool skip = false;
            // The signed cast makes an index with its top bit set negative, which GroupMaterial
            // skips when the material tree is a list.
            Material* material = GroupMaterial(visual->materialTree,
                                               static_cast<std::int32_t>(group.material), skip);
            if (skip)
                continue;
            if (material)
                ExpandMaterialPasses(material, mesh != nullptr, warmUpWork.layers, nullptr, false,
                                     ObjectDrawOptions{});
            if (!buildable)
                continue;
            // The colour goes into the cache key, so the same mesh in grey and in black counts as
            // two geometries.
            const std::uint32_t colour =
                (visual->visualFlags & 1u) && material && !material->layers.empty() ? 0xFF808080u : 0xFF000000u;
            const SceneGeometryKey key =
                SceneGeometryCache::MakeKey(*visual, visual->visualFlags, *mesh, tangents, colour, 0);
            // Acquire may give nothing, and then the group is left out. The stored pointer keeps
            // the geometry alive until the lists are next cleared.
            if (std::shared_ptr<const SceneGeometry> built = SceneGeometries().Acquire(mesh, key))
                warmUpWork.geometries.push_back(std::move(built));
        }
    }
    return true;
}

} // namespace Engine::Render
