// Triggered emission (axes, refusals, capacity growth) and periodic triggers.
#include "fx/particles/Trigger.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// A world for the given game with one particle object whose runtime already holds one instance, so
// the first successful trigger adds instances[1] with id 2. The object is turned and scaled on
// purpose: a test can tell from the new instance's rows and scale whether they came from the
// object, from explicit axes or from the identity.
struct TriggerWorld {
    explicit TriggerWorld(int game, std::uint32_t limit = 1) : world(game) {
        definition =
            &DefinitionBuilder{8}.InstanceLimit(limit).FlagBytes({P::FlagByte::BudgetLimited}).Build();
        object = &ShowParticles(world.Object(0x5000).Enter(), *definition);
        // A quarter turn about z, scaled.
        object->worldTransform.matrix.SetAxis(0, {0, 1, 0});
        object->worldTransform.matrix.SetAxis(1, {-1, 0, 0});
        // The fourth element of row 0 carries the x scale; the first game's test reads this 2 back
        // as scale.x.
        object->worldTransform.matrix.m[0][3] = 2.0f;
        object->worldTransform.flags.hasRotation = 1;
        object->worldTransform.flags.hasScale = 1;
        P::SyncRuntime(object);
        runtime = P::GetRuntime(object);
    }
    // Triggers at (1, 2, 3) with the value 0.5 and returns the new instance's id, or -1 on
    // refusal. The checks on translation, previous transform and triggerValue rely on these
    // constants.
    std::int32_t Trigger(const Vec3* x, const Vec3* y, const Vec3* z, GameObject* source = nullptr) {
        const float at[3] = {1, 2, 3};
        return P::TriggerEmission(object, at, x, y, z, source, 0.5f);
    }

    WorldBuilder world;
    InstanceIdScope ids;
    P::Definition* definition = nullptr;
    GameObject* object = nullptr;
    // Shared ownership keeps the runtime readable after EmitterSet::Shutdown.
    std::shared_ptr<P::Runtime> runtime;
};

TEST(ParticleTrigger, AxesAreAllOrNoneAndZeroXMeansTheObjects) {
    // The explicit x axis has y = 0 while the object's row 0 is (0, 1, 0), so m[0][1] alone shows
    // which rows were used.
    const Vec3 zero{0, 0, 0}, x{0, 0, 1}, y{1, 0, 0}, z{0, 1, 0};
    struct Case {
        const char* name;
        const Vec3 *ax, *ay, *az;
        int game;
        bool refused;
        float row0y; // the first row's y: 1 for the object's rows, 0 for the explicit ones
    };
    // A zero x selects the object's rows even when y is given and z is missing, whereas a nonzero
    // x needs both others, and y without x is refused.
    const Case cases[] = {
        {"none", nullptr, nullptr, nullptr, 1, false, 1.0f},
        {"zero x", &zero, nullptr, nullptr, 1, false, 1.0f},
        {"zero x with y", &zero, &y, nullptr, 1, false, 1.0f},
        {"explicit", &x, &y, &z, 1, false, 0.0f},
        {"x and y only", &x, &y, nullptr, 1, true, 0.0f},
        {"y without x", nullptr, &y, nullptr, 1, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, so that the id is 2 and the count starts at 1 every time.
        TriggerWorld t(c.game);
        const std::int32_t id = t.Trigger(c.ax, c.ay, c.az);
        if (c.refused) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(t.runtime->instances.size(), 1u) << "nothing half-added";
            continue;
        }
        ASSERT_EQ(id, 2);
        ASSERT_EQ(t.runtime->instances.size(), 2u);
        const P::Instance& added = *t.runtime->instances[1];
        EXPECT_EQ(added.transform.m[0][1], c.row0y);
        EXPECT_EQ(added.transform.m[3][2], 3.0f);
        EXPECT_EQ(added.triggerValue, 0.5f);
        EXPECT_EQ(added.emission.budget, 8u);
        // The previous transform starts at the trigger position too, not at the origin.
        EXPECT_EQ(added.previousTransform.m[3][0], 1.0f);
        EXPECT_EQ(added.transformFlags.hasScale, 0) << "the later games take no scale";
    }
}

TEST(ParticleTrigger, TheFirstGameTakesTheObjectsRotationFlagAndScale) {
    {
        TriggerWorld t(0);
        GameObject& source = t.world.Object(0).Enter();
        ASSERT_EQ(t.Trigger(nullptr, nullptr, nullptr, &source), 2);
        const P::Instance& added = *t.runtime->instances[1];
        EXPECT_EQ(added.transform.m[0][1], 1.0f) << "the object's rows even with a source";
        EXPECT_EQ(added.transformFlags.hasScale, 1);
        EXPECT_EQ(added.transformFlags.scale.x, 2.0f);
        ASSERT_NE(added.source, nullptr);
        EXPECT_EQ(added.source->object, &source);
        // The added instance refers to the source object, so it is dropped while the world that
        // owns the object still exists.
        t.runtime->instances.clear();
    }
    {
        // The later games keep the identity for an instance bound to a source.
        TriggerWorld later(2);
        GameObject& other = later.world.Object(0).Enter();
        ASSERT_EQ(later.Trigger(nullptr, nullptr, nullptr, &other), 2);
        // The object's turned row 0 would give 0 here; the identity gives 1.
        EXPECT_EQ(later.runtime->instances[1]->transform.m[0][0], 1.0f);
        later.runtime->instances.clear();
    }
    Engine::Resource::References::ResetAll();
}

// From a limit of 1, sixteen growths by two reach 33, which the first instance and 32 triggered
// ones fill exactly.
TEST(ParticleTrigger, CapacityGrowsByTwoUpTo33) {
    TriggerWorld t(1);
    for (int i = 0; i < 32; ++i)
        ASSERT_GE(t.Trigger(nullptr, nullptr, nullptr), 2) << i;
    EXPECT_EQ(t.runtime->instanceCapacity, 33u);
    EXPECT_EQ(t.runtime->instances.size(), 33u);
    EXPECT_EQ(t.Trigger(nullptr, nullptr, nullptr), -1) << "nothing finished can make room";
    // A spent instance without particles makes room in the later games.
    t.runtime->instances[5]->emission.budget = 0;
    // The first 33 instances used ids up to 33, so 34 also shows that the refused trigger consumed
    // no id. The count stays at 33 because the new instance takes the place of the spent one.
    EXPECT_EQ(t.Trigger(nullptr, nullptr, nullptr), 34);
    EXPECT_EQ(t.runtime->instances.size(), 33u);
}

TEST(ParticleTrigger, RefusalsLeaveTheRuntimeAlone) {
    TriggerWorld t(1);
    GameObject& dead = t.world.Object(0).Get();
    Engine::World::Objects::BeginDeferral(); // unregistered but not yet freed
    Engine::World::Objects::Unregister(&dead);
    // Same flag word as the fixture's object, but ShowParticles never ran on it, so it has no
    // particles to trigger.
    GameObject& plain = t.world.Object(0x5000).Enter();
    const float at[3] = {0, 0, 0};
    EXPECT_EQ(P::TriggerEmission(t.object, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(P::TriggerEmission(&plain, at, nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(P::TriggerEmission(t.object, at, nullptr, nullptr, nullptr, &dead, 0), -1);
    // Deferral ends only after the last use of dead, since the pointer may not outlive it.
    Engine::World::Objects::EndDeferral();
    EXPECT_EQ(P::TriggerEmission(nullptr, at, nullptr, nullptr, nullptr, nullptr, 0), -1);
    P::EmitterSet::Shutdown(t.runtime.get());
    EXPECT_EQ(P::TriggerEmission(t.object, at, nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_TRUE(t.runtime->instances.empty());
    EXPECT_EQ(t.object->effectFinished, 0);
}

TEST(ParticleTrigger, NoiseRangeStaysWithinItsRange) {
    // With a third value of 0 the result is the lower bound, whatever the time.
    EXPECT_EQ(P::NoiseRange({2, 5, 0}, 17.3), 2.0f);
    for (double time = 0.0; time < 20.0; time += 0.37) {
        const float v = P::NoiseRange({2, 5, 1}, time);
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 5.0f);
    }
}

// A kind-44 record with offset range {offset, offset} and period range {period, period}, no noise.
Engine::World::Components::ParticleSourceController Periodic(GameObject& system, float offset, float period) {
    // The ranges are stored as raw 32-bit words, hence the bit casts. Equal ends leave nothing to
    // chance, and running is preset to the same offset and period. The record holds a reference to
    // the system that the caller must release.
    Engine::World::Components::ParticleSourceController g;
    g.firstPair[0] = g.firstPair[1] = std::bit_cast<std::uint32_t>(offset);
    g.secondPair[0] = g.secondPair[1] = std::bit_cast<std::uint32_t>(period);
    g.source = Engine::Resource::References::AcquireByObject(&system);
    g.running[0] = offset;
    g.running[1] = period;
    return g;
}

TEST(ParticleTrigger, APeriodicTriggerFiresOncePerPeriod) {
    // A limit of 40 leaves ample room, so no instance has to be replaced and a change in the count
    // marks a fire.
    TriggerWorld t(1, 40);
    GameObject& owner = t.world.Object(0).At(4, 5, 6).Enter();
    auto g = Periodic(*t.object, 0.5f, 2.0f);
    std::vector<double> fired;
    double time = 0.0;
    for (int step = 0; step < 360; ++step) { // 6 s at 1/60 s
        const std::size_t before = t.runtime->instances.size();
        P::UpdatePeriodicTrigger(g, &owner, 1.0f / 60.0f, time);
        if (t.runtime->instances.size() != before)
            fired.push_back(time);
        time += 1.0 / 60.0;
    }
    // Three fires span 4 s; a fourth would need 6 s after the first, and the last step is at about
    // 5.98 s.
    ASSERT_EQ(fired.size(), 3u);
    // Fires land on whole steps, so a gap may miss 2 s by one step; the tolerance is one and a
    // half.
    for (std::size_t i = 1; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i] - fired[i - 1], 2.0, 1.5 / 60.0);
    EXPECT_EQ(t.runtime->instances.back()->transform.m[3][1], 5.0f) << "at the owner";

    // A step longer than the period fires nothing but lets the time run.
    const std::size_t count = t.runtime->instances.size();
    const float elapsed = g.elapsed;
    // 3 s exceeds the 2 s period: the count must stay, yet elapsed must grow by the full step.
    P::UpdatePeriodicTrigger(g, &owner, 3.0f, time);
    EXPECT_EQ(t.runtime->instances.size(), count);
    EXPECT_EQ(g.elapsed, elapsed + 3.0f);

    // A hidden owner freezes the trigger.
    owner.state.hidden = 1;
    P::UpdatePeriodicTrigger(g, &owner, 1.0f / 60.0f, time);
    EXPECT_EQ(g.elapsed, elapsed + 3.0f);
    // The record's own reference goes first, before all references are reset.
    g.source.reset();
    Engine::Resource::References::ResetAll();
}

} // namespace
