/*
 * Reads single facts about the player from live game data and changes nothing. PlayerObject
 * resolves the player's token, and the other functions take the object found that way, so a caller
 * tests it for null first. A missing record or world gives a null or zero result.
 */
#include "debug/PlayerReadout.h"

#include "ai/machine/ValueTypes.h"
#include "collision/contacts/Contact.h"
#include "collision/shapes/ShapeSet.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Debug {
namespace {

// A sphere entry carries its centre and radius: four parameters.
constexpr std::uint8_t SphereParameters = 4;

} // namespace

vur::ziz::GameObject* PlayerObject() {
    return World::Objects::LiveFromToken(AI::Designated.slot[0]);
}

const vur::ziz::WorldContainer* PlayerHomeWorld(const vur::ziz::GameObject& player) {
    // The raw pointer is first turned into a shared handle, which LiveGet then checks.
    return World::Containers::LiveGet(World::Containers::SharedFromPointer(player.homeWorld));
}

Math::Vec3 PlayerVelocity(const vur::ziz::GameObject& player) {
    return player.dynamics ? player.dynamics->Velocity() : Math::Vec3{};
}

MainSphere MainSphereOf(const vur::ziz::GameObject& object) {
    const Collision::ShapeSet* set = object.shapeSet;
    if (!set || !set->resource)
        return {};
    const std::uint32_t index = set->resource->slots[0];
    // The slot's index must fit both counts before EntryAt uses it; with 3 shapes and 2 entries,
    // index 2 is refused.
    if (index >= set->resource->shapeCount || index >= set->entryCount)
        return {};
    const Collision::Shape* entry = Collision::ShapeSet::EntryAt(set, index);
    if (!entry || entry->kind != Collision::ShapeKind::Sphere || entry->parameterCount < SphereParameters)
        return {};
    // Bit 0 belongs to slot 0, the slot read above.
    return {entry, (set->usedSlotMask & 1u) != 0};
}

const vur::ziz::GameObject* FirstContactPartner(const vur::ziz::WorldContainer* world,
                                                const vur::ziz::GameObject& object) {
    if (!world)
        return nullptr;
    for (const Collision::Contact& contact : world->contacts) {
        // The object can be on either side of a contact; one-sided contacts and contacts with
        // itself are passed over.
        if (contact.objectA == &object && contact.objectB && contact.objectB != &object)
            return contact.objectB;
        if (contact.objectB == &object && contact.objectA && contact.objectA != &object)
            return contact.objectA;
    }
    return nullptr;
}

} // namespace Engine::Debug
