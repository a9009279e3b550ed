/*
 * Walks from one object through its parts by recursion and along followed emitter objects by
 * looping, adding each object before its parts. The index and the entry list grow together, which
 * lets a repeated visit find the earlier entry instead of adding another.
 */
#include "world/components/camerazones/CameraZones.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::World::Components {

void GatherZoneObjects(vur::ziz::GameObject* object, const CameraRecord& camera, bool viaViewList,
                       bool reachedThroughParent, ZoneEntries& entries, FX::ObjectIndex& index,
                       bool requireListed) {
    if (!object || !Objects::IsLive(object) || (requireListed && !object->state.listed))
        return;
    // Objects have no dormant state here, so a dormant object never stops the walk.
    (void)viaViewList;
    while (object && !object->state.excluded) {
        // A second visit only merges the parent flag; the camera of the first visit stays. Since
        // objects are indexed before their parts are walked, this also ends cycles.
        if (const auto found = index.Find(object)) {
            entries[*found].reachedThroughParent =
                entries[*found].reachedThroughParent || reachedThroughParent;
            return;
        }
        const std::uint32_t flags = object->flagWord;
        const bool children = (flags & vur::ziz::ObjectFlags::Animated) &&
                              !(flags & vur::ziz::ObjectFlags::Visual) && object->ActiveBoneCount() != 0;
        vur::ziz::GameObject* followed = object->LinkedEmitterObject();
        if (!children && !followed && !FindPostFxBoundary(object))
            return;
        // The size before the push is the new entry's position: with 3 entries, the object gets
        // index 3.
        index.Insert(object, entries.size());
        entries.push_back({Objects::SharedFromPointer(object), camera, reachedThroughParent});
        if (children) {
            const std::uint32_t count = object->ActiveBoneCount();
            const auto& parts = object->animation.partList.parts;
            for (std::uint32_t i = 0; i < count && i < parts.size(); ++i)
                GatherZoneObjects(parts[i], camera, false, true, entries, index, false);
        }
        // The liveness test at the top runs once per call, so the followed object needs its own
        // before the loop continues with it.
        if (!followed || !Objects::IsLive(followed))
            return;
        object = followed;
        viaViewList = true;
        reachedThroughParent = false;
    }
}

} // namespace Engine::World::Components
