// Hanging-chain fixtures: the bytes of a kind-20 section, an owner with child objects that carries a
// chain read from such a section, and a recording double of the event sounds chains play.
//
//   WorldBuilder world(1);
//   ChainSection section;                       // version 8, segment 1, gravity (0, 0, -10)
//   section.points = FreePoints(4);             // points bound to children 0..3
//   ChainOwnerKit kit(world, section);          // owner at (0, 0, 10), children hanging below it
//   kit.Step(1.0f / 60.0f);                     // one step through the object driver
#pragma once

#include "support/WorldBuilder.h"
#include "world/components/hangingchain/ConstraintController.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

struct ChainSection {
    std::uint32_t version = 8;
    // Read in the second and third game only, by version.
    float planeBias = 0.0f;
    float bobAmount = 0.0f;
    float windFactor = 0.0f;
    float maximumAngle = 0.7853982f;
    float period = 0.75f;
    float damping = 0.05f;
    float spring = 10.0f;
    float segmentLength = 1.0f;
    std::array<float, 3> gravity{0.0f, 0.0f, -10.0f};
    std::uint32_t flags = 0;
    // Type and value of each point; type 8 writes no value.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> points;
};

// One fixed step.
inline constexpr float ChainStepSeconds = 1.0f / 60.0f;

// Moves an object's world translation.
inline void PlaceObject(vur::ziz::GameObject& object, const Engine::Math::Vec3& p) {
    object.worldTransform.matrix.SetTranslation(p);
}

// Free points bound to children 0 to count - 1.
std::vector<std::pair<std::uint32_t, std::uint32_t>> FreePoints(std::uint32_t count);

// The section's bytes as the game reads them (the items each version and game carry).
std::vector<std::uint8_t> HangingChainSection(const ChainSection& section, int game);

class ChainOwnerKit {
public:
    // An owner at `at` that takes part in updates and carries modifiers, one child object per object
    // point hanging a segment apart below it, and a kind-20 modifier read from the section and re-bound
    // as initialisation does. The owner is entered into the builder's world.
    ChainOwnerKit(WorldBuilder& world, const ChainSection& section,
                  std::array<float, 3> at = {0.0f, 0.0f, 10.0f});

    vur::ziz::GameObject& Owner() { return *owner_; }
    vur::ziz::GameObject& Child(std::size_t i) { return *children_.at(i); }
    Engine::World::Components::Modifier& Record() { return *modifier_; }
    Engine::World::Components::ConstraintController& Chain();
    Engine::Math::Vec3 Position(std::size_t point) const;

    // Child i becomes a rider: attached to the owner.
    vur::ziz::GameObject& AttachRider(std::size_t i);
    // One step of the owner's chains through the object driver under a fresh group.
    void Step(float dt, bool held = false, float time = 0.0f);

private:
    vur::ziz::GameObject* owner_ = nullptr;
    std::vector<vur::ziz::GameObject*> children_;
    Engine::World::Components::Modifier* modifier_ = nullptr;
};

} // namespace Karnwick::Testing
