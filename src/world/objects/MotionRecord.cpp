/*
 * Copies momentum and inverse mass out of the dynamics record, so a returned motion is a snapshot
 * that later changes don't reach.
 */
#include "world/objects/MotionRecord.h"

#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

namespace Engine::World::Objects {

std::optional<Motion> MotionRecord(const vur::ziz::GameObject* object) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Dynamics) || !object->dynamics)
        return std::nullopt;
    return Motion{object->dynamics->momentum, object->dynamics->inverseMass};
}

} // namespace Engine::World::Objects
