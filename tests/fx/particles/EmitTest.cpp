// Emission into instances: counts against free slots, the first game's rate rule, sub-emitters,
// owned bursts from a source mesh, re-anchoring and the owned-system set-up.
#include "fx/particles/Emit.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// Checks how particles get into an instance's slots and how they are anchored afterwards. The
// fixture builds one system at x = 5 whose instance has a few slots, with a fixed random seed, and
// syncs its runtime before fetching it. Tests then emit by count, by rate, through a death event
// or as an owned burst, and read the slots back. Others rebind live particles or configure an
// owned system and read the definition. Handles and mesh pointers set by a test are released at
// its end, before the world goes.
struct EmitWorld {
    explicit EmitWorld(int game, std::uint32_t perInstance = 3, float rate = 0.0f) : world(game) {
        SpawnContext spawn =
            SpawnContextBuilder{game}.Shape(1, 1.0f, 1.0f).Timing({0, 0, 1, 1, 0, 0}).Build();
        definition = &DefinitionBuilder{perInstance}.Rate(rate).Spawn(spawn).Build();
        object = &ShowParticles(world.Object(0x5000).At(5, 0, 0).Enter(), *definition);
        P::SyncRuntime(object);
        runtime = P::GetRuntime(object);
    }
    using SpawnContext = P::SpawnContext;

    WorldBuilder world;
    // A fixed seed makes the random spawn positions the same on every run.
    RandomStateScope seed{77};
    ParticlePoolScope pool;
    P::Definition* definition = nullptr;
    GameObject* object = nullptr;
    std::shared_ptr<P::Runtime> runtime;
};

TEST(ParticleEmit, AnExplicitCountFillsOnlyTheFreeSlots) {
    EmitWorld e(1, 3);
    P::Instance& instance = *e.runtime->instances[0];
    // Set beforehand to show that an emission that adds particles clears the finished mark.
    e.object->effectFinished = 1;
    // Five are asked for but three slots exist, so three are emitted and the other two are
    // dropped.
    EXPECT_EQ(P::EmitInto(e.object, *e.runtime, instance, *e.definition, {}, 0.0f, 5), 3u);
    EXPECT_EQ(instance.slots.count, 3u);
    EXPECT_EQ(e.object->effectFinished, 0);
    EXPECT_EQ(P::EmitInto(e.object, *e.runtime, instance, *e.definition, {}, 0.0f, 5), 0u) << "full";
    for (std::uint32_t i = 0; i < 3; ++i) {
        const P::Particle& p = instance.slots.At(i);
        // The object is at x = 5 and the shape reaches 1 to each side, so x lies between 4 and 6.
        EXPECT_NEAR(p.position.x, 5.0f, 1.0f + 1e-4f) << "the rectangle around the object";
        EXPECT_EQ(p.phaseTimeLeft, 1.0f);
    }
}

TEST(ParticleEmit, TheFirstGameEmitsACountAtRateZeroButNotByRate) {
    EmitWorld e(0, 8, 0.0f);
    // A full second at rate 0 emits nothing and leaves no time behind. Had it been kept, the 0.25
    // s below would make 1.25 s, or 12 due at 10 per second, and fill all six free slots instead
    // of adding 2.
    EXPECT_EQ(P::EmitAll(e.object, e.runtime, *e.definition, {}, 1.0f), 0u);
    EXPECT_EQ(P::EmitInto(e.object, *e.runtime, *e.runtime->instances[0], *e.definition, {}, 0.0f, 2), 2u);
    // By rate: 10 per second over 0.25 s gives 2, the rest kept.
    e.definition->effectiveRate = 10.0f;
    EXPECT_EQ(P::EmitAll(e.object, e.runtime, *e.definition, {}, 0.25f), 2u);
    // Two from the explicit count and two by rate.
    EXPECT_EQ(e.runtime->instances[0]->slots.count, 4u);
}

TEST(ParticleEmit, ADeathSubEmitterNamingItsOwnSourceAttachedSystemOnlyMoves) {
    EmitWorld e(1, 4, 0.0f);
    e.definition->SetFlag(P::FlagByte::SourceAttached, true);
    // The death event reads its target from this reference and its count from the first reference
    // value. Here the target is the system that fires the event.
    e.definition->references[3].handle = Engine::Resource::References::AcquireByObject(e.object);
    e.definition->referenceValues[0] = 2;
    e.object->worldTransform.flags.hasTranslation = 1;
    P::OnPhaseEvent(P::PhaseEventDeath, {7, 8, 9}, e.object, *e.definition, 0.1f);
    const P::Instance& first = *e.runtime->instances[0];
    EXPECT_EQ(first.hasTransform, 1);
    // The event point becomes the instance's own transform, with its y in the last row.
    EXPECT_EQ(first.transform.m[3][1], 8.0f);
    EXPECT_EQ(first.slots.count, 0u) << "moved only";

    // Fired from another system, the same reference emits its count at the point.
    GameObject& other = e.world.Object(0).Enter();
    // The source is now a different object, so the system named by the reference emits its two
    // particles into the same instance.
    P::OnPhaseEvent(P::PhaseEventDeath, {7, 8, 9}, &other, *e.definition, 0.1f);
    EXPECT_EQ(first.slots.count, 2u);
    EXPECT_NEAR(first.slots.At(0).position.y, 8.0f, 1e-4f);
    e.definition->references[3].handle.reset();
    Engine::Resource::References::ResetAll();
}

TEST(ParticleEmit, AnOwnedBurstSticksToTheSourceMeshAndRebindsToIt) {
    EmitWorld e(1, 4, 1.0f);
    e.definition->shape.kind = 6;
    e.definition->SetFlag(P::FlagByte::FollowSource, true);
    MeshKit mesh = MeshKit::Quad(1.0f);
    GameObject& source = e.world.Object(0x5000).At(0, 0, 10).Enter();
    // The visual points at a mesh local to this test, so the pointer is cleared at the end, before
    // the mesh is destroyed and the world after it.
    source.visual->graphicTree = &mesh.Mesh();
    Engine::World::TransformValue at;
    const Engine::World::TransformValue bone;
    // The 2.5 becomes the shape's first extent and the 3.0 is the time emitted for. At rate 1 that
    // makes three particles, which fit the four slots.
    P::EmitOwnedBurst(e.object, &source, at, 2.5f, 3.0f, &bone, 0, false);
    EXPECT_TRUE(e.definition->Flag(P::FlagByte::OwnedSource));
    EXPECT_EQ(e.definition->shape.extentA, 2.5f);
    const P::Instance& first = *e.runtime->instances[0];
    ASSERT_EQ(first.slots.count, 3u) << "rate 1 over 3 s";
    for (std::uint32_t i = 0; i < first.slots.count; ++i) {
        const P::Particle& p = first.slots.At(i);
        EXPECT_EQ(p.onMesh, 1);
        EXPECT_EQ(p.onBone, 1) << "and to the target's bone";
        EXPECT_NEAR(p.position.z, 10.0f, 1e-4f) << "on the quad at the source";
        EXPECT_EQ(p.velocity.x, 0.0f) << "an owned source gives no initial velocity";
        first.slots.At(i).onBone = 0; // the source has no skeleton: re-anchor to the mesh alone
    }
    // The source moves; rebinding places the particles on it again and lets go of the mesh.
    source.worldTransform.matrix.m[3][2] = 12.0f;
    // Each particle is still marked as on the mesh, so it is placed from the source's current
    // transform: z goes from 10 to 12. The mark is then cleared.
    P::RebindParticles(*e.definition, e.runtime, false);
    for (std::uint32_t i = 0; i < first.slots.count; ++i) {
        EXPECT_NEAR(first.slots.At(i).position.z, 12.0f, 1e-4f);
        EXPECT_EQ(first.slots.At(i).onMesh, 0);
    }
    // The definition took a handle to the source during the burst; it is dropped before the
    // reference table is reset.
    e.definition->sourceHandle.reset();
    source.visual->graphicTree = nullptr;
    Engine::Resource::References::ResetAll();
}

TEST(ParticleEmit, RebindingASpiralTakesItsStateFromThePositions) {
    EmitWorld e(0, 4, 0.0f);
    e.definition->forceField.type = 1;
    P::Instance& instance = *e.runtime->instances[0];
    ASSERT_EQ(P::EmitInto(e.object, *e.runtime, instance, *e.definition, {}, 0.0f, 1), 1u);
    P::Particle& p = instance.slots.At(0);
    // Overwrites the spawned position, so the spiral state has to be worked out from this point
    // and not from the emission.
    p.position = {-1.0f, 1.0f, 0.5f};
    P::RebindParticles(*e.definition, e.runtime, false);
    // atan(y / x) is -pi/4; x is negative, so pi is added, giving 3 pi/4, and two whole turns
    // bring it to about 14.92. The scale is the distance from the axis over that angle, 1.414 /
    // 14.92, or about 0.095. The height is z itself.
    const float angle = std::atan(-1.0f) + 3.1415927f + 12.566371f;
    EXPECT_NEAR(P::SpiralAngle(p), angle, 1e-5f);
    EXPECT_NEAR(P::SpiralScale(p), std::sqrt(2.0f) / angle, 1e-6f);
    EXPECT_EQ(P::SpiralHeight(p), 0.5f);
}

TEST(ParticleEmit, OwnedSystemsTakeThePresetOrTheGroupsHeight) {
    EmitWorld e(1);
    e.definition->flagsA = (1u << 13) | (1u << 10);
    e.definition->SetFlag(P::FlagByte::BudgetLimited, true);
    // The preset overwrites the speed and gravity, turns the budget limit off and clears bit 13,
    // but keeps bit 10.
    P::ConfigureOwnedSystem(e.object, nullptr, true, true, false);
    EXPECT_FALSE(e.definition->Flag(P::FlagByte::BudgetLimited));
    EXPECT_EQ(e.definition->shape.speedMax, 0.9f);
    EXPECT_EQ(e.definition->motion.gravity.z, -0.3f);
    EXPECT_EQ(e.definition->flagsA, 1u << 10);

    GameObject& top = e.world.Object(0x2).At(0, 0, 4).Enter();
    GameObject& middle = e.world.Object(0x2).At(0, 0, 2).Parent(top).Enter();
    GameObject& owner = e.world.Object(0).Parent(middle).Enter();
    // The owner hangs under middle, and middle under top. The record names both groups, and
    // setting it on top links them, so the climb goes past middle to top at height 4.
    vur::ziz::PartsRecord& group = e.world.PartsRecordOf({&top, &middle});
    top.resourceSlots.partsRecord = &group;
    P::ConfigureOwnedSystem(e.object, &owner, false, false, true);
    EXPECT_EQ(e.definition->motion.floorOffset, 4.0f) << "up to the topmost linked group";
    EXPECT_EQ(e.definition->flagsA, 0u);
    // With the link gone the climb ends at middle, so the floor offset is 2 although top is still
    // its parent.
    top.resourceSlots.partsRecord = nullptr;
    P::ConfigureOwnedSystem(e.object, &owner, false, false, false);
    EXPECT_EQ(e.definition->motion.floorOffset, 2.0f);
}

} // namespace
