// Scripts gather the meshes around an object once and then sweep a sphere through them in steps, getting
// back the last free place. The selection is neither read nor reset.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/queries/MeshSweepCache.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Collision::SharedMeshSweepCache;
using Math::Vec3;
using namespace CollisionTarget;

std::int32_t CacheNearbyMeshes(ObjectArg obj) {
    const GameObject* object = Live(obj);
    if (!object) {
        SharedMeshSweepCache().Clear();
        return 0;
    }
    return SharedMeshSweepCache().Fill(*object);
}

std::int32_t SweepSphereThroughMeshes(Vec3 start, float radius, Vec3 path, Ref<Vec3> end) {
    Vec3 stop;
    if (Math::Length3(path) == 0.0f)
        return 0;
    const bool blocked = SharedMeshSweepCache().Sweep(start, radius, path, stop);
    if (end.at)
        end.Set(stop);
    return blocked ? 1 : 0;
}

std::int32_t GetCachedMeshObjectCount() {
    return static_cast<std::int32_t>(SharedMeshSweepCache().ObjectCount());
}

std::int32_t GetCachedMeshCount() {
    return SharedMeshSweepCache().ElementCount();
}

constexpr NativeRow MeshSweepTable[] = {
    Row<CacheNearbyMeshes, Selection::Untouched>(18032),
    Row<SweepSphereThroughMeshes, Selection::Untouched>(18033),
    Row<GetCachedMeshObjectCount, Selection::Untouched>(18034),
    Row<GetCachedMeshCount, Selection::Untouched>(18035),
};

} // namespace

NativeRows MeshSweepRows() {
    return MeshSweepTable;
}

} // namespace Engine::AI::Natives
