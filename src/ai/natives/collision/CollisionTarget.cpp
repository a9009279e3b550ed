#include "ai/natives/collision/CollisionTarget.h"

#include "world/containers/WorldSession.h"

namespace Engine::AI::Natives::CollisionTarget {

vur::ziz::WorldContainer* CurrentWorld() {
    return World::Session().currentWorld;
}

Collision::ShapeSet* HitShapes(GameObject* object) {
    return object && object->shapeSet && object->shapeSet->resource ? object->shapeSet : nullptr;
}

Collision::ShapeSet* FlaggedHitShapes(GameObject* object) {
    return object && (object->flagWord & HitShapeFlags) ? HitShapes(object) : nullptr;
}

std::uint32_t ChannelIndex(const Collision::ShapeSet& set, std::int32_t channel) {
    if (channel < 0 || channel >= static_cast<std::int32_t>(ChannelCount))
        return NoShape;
    return set.resource->slots[channel];
}

} // namespace Engine::AI::Natives::CollisionTarget
