// Section payloads of the follow chain (kind 14) and the pendulum kinds (22, 33, 34), in the full or
// compact layout, and a kit of objects they act on: attached chains, objects with bone transforms, and
// contacts that push with a dynamics record.
//
//   PendulumRecord pendulum{.flags = 0x100, .limits = {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}};
//   auto bytes = ModifierSections::PendulumAttachment(/*compact=*/false, pendulum);
//   auto chain = AttachedChain(world, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});   // each attached to the last
#pragma once

#include "core/math/Vector.h"
#include "support/ByteWriter.h"
#include "support/WorldBuilder.h"
#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Karnwick::Testing {

// The pendulum record shared by kinds 22, 33 and 34. Limits are A, B, C and D, three floats each.
struct PendulumRecord {
    std::uint32_t version = 1;
    std::uint32_t flags = 0;
    float inertia = 1.0f;
    float stepScale = 1.0f;
    std::array<float, 3> gravity{0.0f, 0.0f, -10.0f};
    std::vector<std::array<float, 12>> limits;
    float windFactor = 2.0f; // written with version 1
};

struct BonePendulumRecord {
    std::uint32_t boneIndex = 0;
    Engine::World::TransformValue rest;
    PendulumRecord pendulum;
};

struct SwingElementRecord {
    Engine::World::TransformValue rest;
    Engine::World::TransformValue anchor;
    std::uint32_t childKey = 0; // version 3 only, with the flags
    std::uint32_t flags = 0;
    PendulumRecord pendulum;
};

struct SwingSetRecord {
    std::uint32_t version = 3;
    std::uint32_t soundId = 0xFFFFFFFFu; // version 2 and later
    float soundThreshold = 225.0f;
    float pushRadiusSquared = 1.0f; // version 3 and earlier
    float pushFactor = 2.0f;
    float verticalPush = -8.0f;
    std::vector<SwingElementRecord> elements;
};

struct ObjectGroupRecord {
    std::uint32_t count = 0;
    float turnRate = 1.0f;
    float lengthRate = 0.0f;
    float turnRateStep = 0.0f;
    std::array<std::uint32_t, 20> indices{};
    std::uint32_t flags = 0; // third game only
};

// A serialized transform: its 16 floats and the classification word from its flags (or the given word).
void WriteTransformValue(ByteWriter& out, const Engine::World::TransformValue& value,
                         std::uint32_t classification = 0xFFFFFFFFu);

namespace ModifierSections {
std::vector<std::uint8_t> PendulumAttachment(bool compact, const PendulumRecord& record);
std::vector<std::uint8_t> BonePendulums(bool compact, const std::vector<BonePendulumRecord>& elements,
                                        std::uint32_t version = 1);
std::vector<std::uint8_t> SwingSet(bool compact, const SwingSetRecord& record);
std::vector<std::uint8_t> ObjectGroup(bool full, int game, const ObjectGroupRecord& record);
} // namespace ModifierSections

// Objects at the positions, each attached to the one before (both parents, flag 0x400000 and the
// hierarchy byte) with its local transform relative to it; the first stands alone. All are entered.
std::vector<vur::ziz::GameObject*> AttachedChain(WorldBuilder& world,
                                                 std::initializer_list<Engine::Math::Vec3> positions);
// An object whose bone transforms are its own (flag 0x200000 without 0x1000000), count identity bones.
vur::ziz::GameObject& BoneOwner(WorldBuilder& world, std::uint32_t bones);
// An entered object with a dynamics record (flag 0x4) moving with the momentum and inverse mass.
vur::ziz::GameObject& PushingContact(WorldBuilder& world, const Engine::Math::Vec3& at,
                                     const Engine::Math::Vec3& momentum, float inverseMass = 1.0f);

} // namespace Karnwick::Testing
