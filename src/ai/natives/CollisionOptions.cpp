/*
 * Gives an object's query flags as its collision options; null gives 0.
 */
#include "ai/natives/CollisionOptions.h"

#include "world/objects/GameObject.h"

namespace Engine::Collision {

std::uint32_t CollisionOptions(const vur::ziz::GameObject* object) {
    return object ? object->QueryFlags() : 0u;
}

} // namespace Engine::Collision
