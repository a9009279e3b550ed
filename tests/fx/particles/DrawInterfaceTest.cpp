// Drawing particles as copies of a template object: which particles reach the callback and how the
// template is placed on them, the walk's aborts (the template's transform comes back), the fade factor,
// the system's draw transform, the particles' wave-deformation entries and the matrix helpers.
#include "fx/particles/DrawInterface.h"

#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// Checks drawing a particle system by moving one template object from particle to particle. The
// fixture builds a world with a system, a template and an eight-slot instance, and tests add
// particles by hand. The walk tests pass a recording callback to ForEachVisibleParticle, which
// places the template, calls back, and puts the template's transform back unless the world was
// unloaded. The other tests call the fade, draw-state, attachment and matrix functions directly.
// The runtime has to be synced before it is fetched, and the slots allocated before a particle is
// added.
struct DrawWorld {
    explicit DrawWorld(int game = 1, std::uint32_t flagsB = 0) : world(game) {
        definition = &DefinitionBuilder{8}.Flags(0, flagsB).FlagBytes({P::FlagByte::Emitting}).Build();
        system = &ShowParticles(world.Object(0x4000 | 0x2000).At(10, 0, 0).Enter(), *definition);
        // Placed away from every particle the tests add, so a transform that was not put back
        // shows up in the comparison.
        templateObject = &world.Object(0x4000).At(-5, -5, -5).Enter().Get();
        templateObject->visual = Engine::World::Objects::NewObjectVisual();
        definition->templateObject = templateObject;
        // The sync comes first, since the next line fetches the runtime and First() dereferences
        // its front instance.
        P::SyncRuntime(system);
        runtime = P::GetRuntime(system);
        EXPECT_TRUE(P::ParticlePool::AllocateRange(First().slots, 8, true, false));
    }
    // The destructor body runs before the members are destroyed, so the definition lets go of the
    // template while the world still exists.
    ~DrawWorld() { definition->templateObject = nullptr; }
    P::Instance& First() { return *runtime->instances.front(); }
    // The spawned slot is dereferenced unchecked, so a test may add at most the eight particles
    // allocated above. Fields not set here keep what the spawn gave them.
    P::Particle& Add(Vec3 at, float size, std::uint32_t rotation = 0) {
        P::Particle& p = *P::Emitter::SpawnParticle(First().slots);
        p.position = at;
        p.drawSize = size;
        p.rotation = rotation;
        return p;
    }

    WorldBuilder world;
    ParticlePoolScope pool;
    P::Definition* definition = nullptr;
    GameObject* system = nullptr;
    GameObject* templateObject = nullptr;
    // Declared last and so destroyed first: this hold on the runtime goes before the pool and the
    // world do.
    std::shared_ptr<P::Runtime> runtime;
};

// The transform is copied because the walk moves the same template again for the next particle.
// The record count is also read during the call, so later checks need only compare the pointer
// with null.
struct Seen {
    Engine::World::TransformValue placed;
    const P::DeformationRecords* records;
    std::size_t recordCount;
};

struct Walk {
    std::vector<Seen> seen;
    std::function<void()> during;
    // Static, so it converts to a plain function pointer; the Walk itself travels through the
    // context argument.
    static void Callback(void* context, GameObject* t, const P::DeformationRecords* records) {
        auto* walk = static_cast<Walk*>(context);
        walk->seen.push_back({t->worldTransform, records, records ? records->size() : 0});
        // Runs after the call is recorded, so the call that changes the world is counted too.
        if (walk->during)
            walk->during();
    }
};

bool SameTransform(const Engine::World::TransformValue& a, const Engine::World::TransformValue& b) {
    return Engine::Math::MatricesEqual(a.matrix.m, b.matrix.m) && a.flags == b.flags;
}

// Item entries are matched to particles by slot index, while the seen list holds only drawn ones.
// The zero-size particle in slot 1 is skipped, so seen[1] is slot 2 and seen[2] is slot 3.
TEST(ParticleDraw, EachVisibleParticlePlacesTheTemplate) {
    DrawWorld w;
    const Engine::World::TransformValue before = w.templateObject->worldTransform;
    w.Add({1, 2, 3}, 1.0f);             // the template's own rotation, no scale
    w.Add({4, 5, 6}, 0.0f);             // never drawn
    // 256 << 22 is 0x40000000, a quarter of the 32-bit range and so a quarter turn.
    w.Add({7, 8, 9}, 2.0f, 256u << 22); // a quarter turn about x, scaled by 2
    w.Add({0, 0, 1}, 1.0f);             // item entry built for another template
    w.First().slots.items.resize(4);
    // An entry's records reach the callback only if its owner token is the template's. Slot 0
    // matches, slot 2 keeps a default entry, and slot 3 names the system instead.
    w.First().slots.items[0].ownerToken = Engine::World::Objects::TokenOf(w.templateObject);
    w.First().slots.items[0].records.resize(2);
    w.First().slots.items[3].ownerToken = Engine::World::Objects::TokenOf(w.system);
    w.First().slots.items[3].records.resize(1);
    Walk walk;
    EXPECT_TRUE(
        P::ForEachVisibleParticle(w.system, w.runtime, w.system->worldTransform, &Walk::Callback, &walk));
    ASSERT_EQ(walk.seen.size(), 3u);

    const Engine::World::TransformValue& plain = walk.seen[0].placed;
    ExpectNear(plain.matrix.Translation(), {1, 2, 3},
               "positions are world positions without the relative flags");
    ExpectNear(plain.matrix.Axis(1), before.matrix.Axis(1), "the template's own rotation");
    EXPECT_EQ(plain.flags.hasScale, 0);
    EXPECT_EQ(walk.seen[0].recordCount, 2u);

    const Engine::World::TransformValue& turned = walk.seen[1].placed;
    // Rows are axes: a quarter turn about x sends the second axis to +z and the third to -y. They
    // stay at unit length because the scale is kept apart from them.
    EXPECT_NEAR(turned.matrix.m[1][2], 1.0f, 1e-5f);
    EXPECT_NEAR(turned.matrix.m[2][1], -1.0f, 1e-5f);
    ExpectNear(turned.matrix.Scale(), {2, 2, 2}, "scaled by the draw size");
    EXPECT_EQ(turned.flags.hasScale, 1);
    EXPECT_EQ(walk.seen[1].records, nullptr);
    EXPECT_EQ(walk.seen[2].records, nullptr) << "another template's entry is not passed";

    EXPECT_TRUE(SameTransform(w.templateObject->worldTransform, before));
}

// A callback that destroys objects, unloads the world, drops the runtime or removes the instances.
TEST(ParticleDraw, TheWalkEndsCleanlyWhenTheCallbackChangesTheWorld) {
    enum Change { DestroySystem, DestroyOther, UnloadWorld, DropRuntime, RemoveInstances };
    struct Case {
        Change change;
        bool result;
        std::size_t calls;
        bool restored;
    };
    // Losing the system or its runtime ends the walk with false after one call, yet the template
    // is put back. An unload also ends it, but leaves the template where the particle put it.
    // Destroying an unrelated object changes nothing, so both particles are drawn. Removing the
    // instances leaves nothing more to draw, which still counts as a completed walk.
    const Case cases[] = {
        {DestroySystem, false, 1, true}, {DestroyOther, true, 2, true},    {UnloadWorld, false, 1, false},
        {DropRuntime, false, 1, true},   {RemoveInstances, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        DrawWorld w;
        GameObject& other = w.world.Object().Enter();
        w.Add({1, 0, 0}, 1.0f);
        w.Add({2, 0, 0}, 1.0f);
        const Engine::World::TransformValue before = w.templateObject->worldTransform;
        P::EmitterHistory& history = P::History();
        // The history outlives each case's DrawWorld, so the generation is saved here and put back
        // at the end of the case.
        const std::uint32_t generation = history.walkGeneration;
        Walk walk;
        // The change is made during the first callback only, while the template stands on the
        // first particle.
        walk.during = [&] {
            switch (c.change) {
            case DestroySystem:
                Engine::World::Objects::Unregister(w.system);
                break;
            case DestroyOther:
                Engine::World::Objects::Unregister(&other);
                break;
            case UnloadWorld:
                // Only the counter tells the walk that the world was unloaded. The objects stay
                // alive, so the template can still be read afterwards.
                ++history.walkGeneration;
                break;
            case DropRuntime:
                // The test keeps its own hold in w.runtime, so the runtime stays alive; the walk
                // has to notice that the system no longer has it.
                w.system->visual->emitterSet.reset();
                break;
            case RemoveInstances:
                P::EmitterSet::Clear(w.runtime.get());
                break;
            }
            walk.during = nullptr;
        };
        EXPECT_EQ(P::ForEachVisibleParticle(w.system, w.runtime, {}, &Walk::Callback, &walk), c.result);
        EXPECT_EQ(walk.seen.size(), c.calls);
        EXPECT_EQ(SameTransform(w.templateObject->worldTransform, before), c.restored);
        history.walkGeneration = generation;
    }
}

TEST(ParticleDraw, FadeFactor) {
    struct Case {
        std::uint8_t phase;
        std::uint32_t flags;
        float left; // of a phase of 2 s
        float expected;
    };
    // With 0.5 s of 2 s left, the remaining share is 0.25. Fading in with bit 9 gives the elapsed
    // share, 0.75; fading out with bit 4 gives 0.25; bit 5 grows to 1 + 2 * 0.75 = 2.5. With both
    // bits and 1 s left the result is 0.5, so bit 4 wins over growth. The life phase ignores every
    // flag.
    const Case cases[] = {
        {P::PhaseFadeIn, 0, 0.5f, 1.0f},        {P::PhaseFadeIn, 1u << 9, 0.5f, 0.75f},
        {P::PhaseLife, 0xFFFFFFFF, 0.5f, 1.0f}, {P::PhaseFadeOut, 1u << 4, 0.5f, 0.25f},
        {P::PhaseFadeOut, 1u << 5, 0.5f, 2.5f}, {P::PhaseFadeOut, (1u << 4) | (1u << 5), 1.0f, 0.5f},
        {P::PhaseFadeOut, 0, 0.5f, 1.0f},
    };
    P::Definition d;
    d.growFactor = 2.0f;
    for (const Case& c : cases) {
        d.flagsA = c.flags;
        P::Particle p = P::SpawnDefaults();
        p.phase = c.phase;
        // The rate is one over the phase's length: 1 / 2 s.
        p.phaseRate = 0.5f;
        p.phaseTimeLeft = c.left;
        EXPECT_FLOAT_EQ(P::FadeFactor(p, d), c.expected) << int{c.phase} << " " << c.flags;
    }
}

TEST(ParticleDraw, TheSystemsDrawTransformKeepsWhatItsFlagsAsk) {
    struct Case {
        int game;
        std::uint32_t flagsB;
        bool translation;
        bool rotation;
    };
    const Case cases[] = {
        {0, (1u << 9) | (1u << 10), false, false}, // the first game: always the identity
        {1, 0, false, false},
        {1, 1u << 9, true, false},
        {1, 1u << 10, false, true},
        {2, (1u << 9) | (1u << 10), true, true},
    };
    for (const Case& c : cases) {
        // Packs game and flags into one readable number: game 1 with bit 10 traces as 10002.
        SCOPED_TRACE(c.game * 10000 + static_cast<int>(c.flagsB >> 9));
        DrawWorld w(c.game, c.flagsB);
        Engine::World::TransformValue object;
        // A quarter turn about z, so a kept rotation shows (0, 1, 0) as the first axis and a
        // dropped one shows (1, 0, 0).
        object.matrix.SetAxis(0, {0, 1, 0});
        object.matrix.SetAxis(1, {-1, 0, 0});
        object.matrix.SetTranslation({3, 4, 5});
        object.flags = {1, 1, 0};
        P::DrawTransform out;
        P::PrepareDrawState(out, *w.definition, object, *w.runtime);
        ExpectNear(out.matrix.Translation(), c.translation ? Vec3{3, 4, 5} : Vec3{}, "translation");
        EXPECT_EQ(out.flags.hasTranslation, c.translation ? 1 : 0);
        ExpectNear(out.matrix.Axis(0), c.rotation ? Vec3{0, 1, 0} : Vec3{1, 0, 0}, "first axis");
        EXPECT_EQ(out.flags.hasRotation, c.rotation ? 1 : 0);
    }
}

TEST(ParticleDraw, AttachmentsCopyTheTemplatesWavesOnlyWhenItWaves) {
    DrawWorld w;
    w.Add({1, 0, 0}, 1.0f);
    w.First().slots.items.resize(3);
    w.First().slots.items[0].records.resize(2);
    w.definition->flagsA |= 1u << 28;
    P::UpdateParticleAttachments(*w.runtime, *w.definition, 0.0f, 1.0);
    EXPECT_EQ(w.First().slots.items.size(), 3u) << "no time: nothing changes";
    // Any entries already there go as well, including the one holding two records.
    P::UpdateParticleAttachments(*w.runtime, *w.definition, 1.0f / 60.0f, 1.0);
    EXPECT_TRUE(w.First().slots.items.empty()) << "the template has no wave deformation";
}

TEST(ParticleDraw, MatrixHelpers) {
    Engine::World::TransformValue a;
    a.matrix.SetAxis(0, {0, 1, 0});
    a.matrix.SetAxis(1, {-1, 0, 0});
    a.matrix.SetTranslation({3, 0, 0});
    // The scale sits in the fourth column of the first three rows. The conversion multiplies it
    // into the axes, so m[0][1] becomes 1 * 2, and resets that column to 0.
    a.matrix.m[0][3] = a.matrix.m[1][3] = a.matrix.m[2][3] = 2.0f;
    a.flags = {1, 1, 1};
    const Engine::Math::Matrix4 scaled = P::TransformToMatrix4(a, true);
    EXPECT_EQ(scaled.m[0][1], 2.0f);
    EXPECT_EQ(scaled.m[0][3], 0.0f);
    EXPECT_EQ(scaled.m[3][0], 3.0f);
    EXPECT_EQ(scaled.m[3][3], 1.0f);
    EXPECT_EQ(P::TransformToMatrix4(a, false).m[0][1], 1.0f);

    Engine::World::TransformValue b;
    b.matrix.SetTranslation({3, 5, 0});
    // The false after a leaves its scale of 2 out of the inverse; with it, the inverse's origin
    // would be (0, 1.5, 0) instead of (0, 3, 0).
    const Engine::FX::Frame frame = Engine::FX::RelativeFrame(a, false, &b, false);
    ASSERT_TRUE(frame.valid);
    // The inverse of a (turned back a quarter, origin (0, 3, 0)), then b's move by (3, 5, 0).
    EXPECT_NEAR(frame.position.x, 3.0f, 1e-6f);
    EXPECT_NEAR(frame.position.y, 8.0f, 1e-6f);
    EXPECT_NEAR(frame.axisX.y, -1.0f, 1e-6f);
    EXPECT_NEAR(frame.axisY.x, 1.0f, 1e-6f);
    // Without a second transform the result is the inverse of a alone.
    const Engine::FX::Frame alone = Engine::FX::RelativeFrame(a, false, nullptr, false);
    ASSERT_TRUE(alone.valid);
    EXPECT_NEAR(alone.position.y, 3.0f, 1e-6f);

    Engine::World::TransformValue flat = a;
    // A zero third axis makes the matrix singular, while b is still finite, so only the missing
    // inverse can fail here.
    flat.matrix.SetAxis(2, {0, 0, 0});
    EXPECT_FALSE(Engine::FX::RelativeFrame(flat, false, &b, false).valid) << "no inverse";
    // Changed last, because the checks above need a finite b.
    b.matrix.m[3][0] = INFINITY;
    EXPECT_FALSE(Engine::FX::RelativeFrame(a, false, &b, false).valid) << "not finite";
}

} // namespace
