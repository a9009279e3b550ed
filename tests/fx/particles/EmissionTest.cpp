// Emission count, emitter path and an emitter instance's own transform under the object it emits from.
#include "fx/particles/Emission.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
namespace T = Engine::Math::Transform;

T::Value Moved(float x, float y, float z) {
    T::Value v = T::Value::Identity();
    v.m[3][0] = x;
    v.m[3][1] = y;
    v.m[3][2] = z;
    return v;
}

TEST(EmitterTransform, TheLocalRowsGoUnderTheParent) {
    P::EmitterRows local; // identity, moved by (1, 2, 3)
    local.m[3][0] = 1;
    local.m[3][1] = 2;
    local.m[3][2] = 3;
    // A parent turned a quarter about z and moved.
    T::Value parent = Moved(10, 0, 0);
    parent.m[0][0] = 0;
    parent.m[0][1] = 1;
    parent.m[1][0] = -1;
    parent.m[1][1] = 0;
    const T::Flags parentFlags{1, 1, 0};
    std::uint8_t scaleByte = 1;
    const P::ComposedTransform later = P::ComposeEmitterTransform(local, scaleByte, parent, parentFlags);
    EXPECT_TRUE(later.present);
    EXPECT_EQ(scaleByte, 0); // the parent has no scale
    EXPECT_FLOAT_EQ(later.rows.m[3][0], 10 - 2);
    EXPECT_FLOAT_EQ(later.rows.m[3][1], 1);
    EXPECT_FLOAT_EQ(later.rows.m[3][2], 3);
    EXPECT_FLOAT_EQ(later.rows.m[0][1], 1);

    const P::ComposedTransform first = P::ComposeEmitterTransformFirstGame(local, {}, parent, parentFlags);
    EXPECT_TRUE(first.present);
    EXPECT_FLOAT_EQ(first.rows.m[3][0], 8);
    EXPECT_FLOAT_EQ(first.rows.m[3][1], 1);
}

TEST(EmitterTransform, TheFirstGameSeparatesTheScaleAndDropsAnIdentity) {
    // Nothing turns, scales or moves: absent, so the emission uses the object's own transform.
    const P::EmitterRows identity;
    P::EmitterTransformFlags still;
    still.hasRotation = 0;
    EXPECT_FALSE(
        P::ComposeEmitterTransformFirstGame(identity, still, T::Value::Identity(), T::Flags{}).present);
    // A local scale of 2 is separated from the rows again.
    P::EmitterTransformFlags scaled = still;
    scaled.scale = {2, 2, 2};
    scaled.hasScale = 1;
    const P::ComposedTransform out =
        P::ComposeEmitterTransformFirstGame(identity, scaled, T::Value::Identity(), T::Flags{});
    EXPECT_TRUE(out.present);
    EXPECT_FLOAT_EQ(out.rows.m[0][0], 1);
    EXPECT_FLOAT_EQ(out.rows.m[2][2], 1);
    // The second and third games carry the parent's scale.
    T::Value parent = T::Value::Identity();
    parent.m[0][3] = parent.m[1][3] = parent.m[2][3] = 3;
    std::uint8_t scaleByte = 0;
    const P::ComposedTransform later =
        P::ComposeEmitterTransform(identity, scaleByte, parent, T::Flags{0, 0, 1});
    EXPECT_TRUE(later.present);
    EXPECT_FLOAT_EQ(later.rows.m[1][1], 1);
}

TEST(ParticleEmission, RateTimeAndCountGiveTheParticlesDue) {
    struct Case {
        const char* name;
        float rate;
        std::uint32_t explicitCount;
        std::uint32_t capacity;
        std::uint32_t live;
        bool budgetLimited;
        std::uint32_t budget;
        std::vector<std::uint32_t> counts; // per step of 1/60 s
        std::uint32_t budgetAfter;
    };
    const Case cases[] = {
        {"10 per second emits on the sixth step", 10.0f, 0, 100, 0, false, 0, {0, 0, 0, 0, 0, 1}, 0},
        {"120 per second", 120.0f, 0, 100, 0, false, 0, {2, 2, 2}, 0},
        {"no more than the free room", 600.0f, 0, 12, 5, false, 0, {7, 7}, 0},
        {"the budget runs out", 600.0f, 0, 100, 0, true, 15, {10, 5, 0}, 0},
        {"an explicit count ignores the budget", 0.0f, 5, 100, 0, true, 2, {5, 5}, 2},
        {"an explicit count keeps to the free room", 0.0f, 5, 10, 7, true, 2, {3}, 2},
        {"rate 0 emits nothing", 0.0f, 0, 100, 0, false, 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P::EmissionState state;
        state.budget = c.budget;
        std::vector<std::uint32_t> counts;
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            counts.push_back(P::ComputeEmissionCount(state, 1.0f / 60.0f, c.rate, c.explicitCount, c.capacity,
                                                     c.live, c.budgetLimited));
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(state.budget, c.budgetAfter);
    }
    // Rate 0 keeps accumulating; a non-finite time emits nothing.
    P::EmissionState state;
    P::ComputeEmissionCount(state, 0.5f, 0.0f, 0, 10, 0, false);
    P::ComputeEmissionCount(state, 0.5f, 0.0f, 0, 10, 0, false);
    EXPECT_EQ(state.accumulator, 1.0f);
    P::EmissionState broken;
    EXPECT_EQ(P::ComputeEmissionCount(broken, std::numeric_limits<float>::infinity(), 10.0f, 0, 10, 0, false),
              0u);
    EXPECT_EQ(P::ComputeEmissionCount(broken, 1.0f, 1e30f, 0, 10, 0, false), 0u);
}

TEST(ParticleEmission, ThePathSpreadsParticlesFromThePreviousPointToThisOne) {
    P::PathState state;
    // The first emission has no previous point: everything starts at the point.
    P::PathResult r = P::ComputeEmissionPath(state, {4, 0, 0}, 4, false, true, 2.0f, true);
    EXPECT_EQ(r.start.x, 4.0f);
    EXPECT_EQ(r.step.x, 0.0f);
    EXPECT_EQ(r.velocity.x, 0.0f);
    EXPECT_EQ(state.hasPrevious, 1);
    // The next one runs from the previous point in count steps; the velocity is scaled.
    r = P::ComputeEmissionPath(state, {8, 4, 0}, 4, false, true, 2.0f, true);
    EXPECT_EQ(r.start.x, 4.0f);
    EXPECT_EQ(r.step.x, 1.0f);
    EXPECT_EQ(r.step.y, 1.0f);
    EXPECT_EQ(r.velocity.x, 8.0f);
    EXPECT_EQ(r.velocity.y, 8.0f);
    EXPECT_EQ(state.previous.x, 8.0f);
    // Without interpolation the particles start at the point; the zero point replaces it.
    r = P::ComputeEmissionPath(state, {9, 4, 0}, 4, true, true, 1.0f, false);
    EXPECT_EQ(r.start.x, 0.0f);
    EXPECT_EQ(r.step.x, 0.0f);
    EXPECT_EQ(r.velocity.x, -8.0f);
    EXPECT_EQ(state.previous.x, 0.0f);
}

} // namespace
