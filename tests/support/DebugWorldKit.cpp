/*
 * Sets up a named world with a player whose token stands in the first designated slot, then lets a
 * test give it velocity, damage its main shape or pair it with another object. The designated
 * slots are process-wide, so they are saved and zeroed at the start and restored at the end.
 */
#include "support/DebugWorldKit.h"

#include "ai/machine/ValueTypes.h"
#include "collision/shapes/ShapeSet.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

namespace Karnwick::Testing {

DebugWorldKit::DebugWorldKit() : savedDesignated_{Engine::AI::Designated.slot[0], Engine::AI::Designated.slot[1]} {
    World().SetName(DebugWorldName);
    World().worldKey = DebugWorldKey;
    Engine::World::Session().viewWorld = &World();
    Engine::AI::Designated.slot[0] = Engine::AI::Designated.slot[1] = 0;
}

DebugWorldKit::~DebugWorldKit() {
    Engine::AI::Designated.slot[0] = savedDesignated_[0];
    Engine::AI::Designated.slot[1] = savedDesignated_[1];
    // Cleared while the world still exists, since builder_ is destroyed only after this body.
    Engine::World::Session().viewWorld = nullptr;
}

vur::ziz::GameObject& DebugWorldKit::Player(const std::array<float, 3>& position, float radius) {
    vur::ziz::GameObject& player = DynamicBody(builder_, {position[0], position[1], position[2]}, radius);
    player.homeWorld = &World();
    player.name = "Tovrin";
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player);
    return player;
}

void DebugWorldKit::SetVelocity(vur::ziz::GameObject& object, const std::array<float, 3>& velocity) {
    // An inverse mass of 0.5 means a mass of 2, hence the doubled momentum: a velocity of 3 is
    // stored as 6, and 6 * 0.5 gives 3 again.
    object.dynamics->inverseMass = 0.5f;
    object.dynamics->momentum = {velocity[0] * 2.0f, velocity[1] * 2.0f, velocity[2] * 2.0f};
}

void DebugWorldKit::MainIndexOutOfRange(vur::ziz::GameObject& object) {
    // Valid indices end at shapeCount - 1, so the count itself is the first one out of range.
    object.shapeSet->resource->slots[0] = object.shapeSet->resource->shapeCount;
}

// Uses the first slot as an index, so it must not follow MainIndexOutOfRange on the same object.
void DebugWorldKit::MainEntryNotASphere(vur::ziz::GameObject& object) {
    GiveOwnShape(*object.shapeSet, object.shapeSet->resource->slots[0], BoxShape({-1, -1, -1}, {1, 1, 1}));
}

vur::ziz::GameObject& DebugWorldKit::Partner(vur::ziz::GameObject& player, const char* name, std::uint32_t key) {
    vur::ziz::GameObject& other = builder_.BoxAt(4, 0, 0, 1);
    other.name = name;
    other.resourceKey = key;
    AddContact(World(), &player, &other, 0, {1, 0, 0});
    return other;
}

} // namespace Karnwick::Testing
