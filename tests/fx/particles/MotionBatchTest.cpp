// Taking runs of four particles together: which consecutive runs one call takes and where it stops, what
// their motion leaves to a particle the caller places in between, and the bits their step leaves alone.
#include "fx/particles/MotionBatch.h"

#include "fx/particles/FlutterLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;

// Records that are all plain this step: far from everything, well inside their life phase, free to move.
std::vector<P::Particle> PlainRecords(std::uint32_t n) {
    std::vector<P::Particle> records(n, P::SpawnDefaults());
    for (std::uint32_t i = 0; i < n; ++i) {
        records[i].position = {static_cast<float>(i), 1.0f, 2.0f};
        records[i].phaseTimeLeft = 10.0f;
    }
    return records;
}

struct Runs {
    Runs() {
        group.consumed = P::SubstepSeconds;
        context.parameters = &parameters;
        P::PrepareGroupStep(group, context, force);
    }
    P::StepParameters parameters{};
    P::MotionContext context;
    P::GroupStep group;
    Engine::Math::Vec3 force{0.0f, 0.0f, -9.8f};
};

// Runs check on each width the runs are compiled for that this processor has, then chooses again the width
// it found.
template <class Check> void OnEveryWidth(const Check& check) {
    const std::uint32_t saved = P::FlutterWidth();
    for (const std::uint32_t width : {4u, 8u, 16u}) {
        P::ChooseFlutterWidth(width);
        if (P::FlutterWidth() != width)
            continue; // not supported here
        SCOPED_TRACE(testing::Message() << width << " lanes");
        check();
    }
    P::ChooseFlutterWidth(saved);
}

// One call takes consecutive runs in order; it stops after a run with a particle on a bone (and says which
// lanes the caller places), before a run that is not plain (leaving that run untouched), and when the runs
// are full.
TEST(FourParticleRuns, OneCallTakesRunsUntilOneToPlaceOneNotPlainOrTheCapacity) {
    Runs r;
    P::FourParticleRuns runs(r.group, r.context, r.force);
    std::vector<P::Particle> records = PlainRecords(24);
    records[9].onBone = 1;  // run 2, lane 1: placed by the caller
    records[11].onBone = 1; // lane 3, but held: not placed
    records[11].held = 1;
    records[17].phaseTimeLeft = 0.0f; // run 4 ends a life phase
    const std::vector<P::Particle> before = records;
    int placed = 7;
    EXPECT_EQ(runs.Add(records.data(), 0, 6, placed), 3u);
    EXPECT_EQ(placed, 0b0010);
    EXPECT_EQ(runs.Add(records.data() + 12, 12, 3, placed), 1u);
    EXPECT_EQ(placed, -1);
    EXPECT_EQ(0, std::memcmp(&records[16], &before[16], 8 * sizeof(P::Particle)))
        << "the run that is not plain, and the one after it, are untouched";
    runs.Finish();
    for (std::uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].phaseTimeLeft, 10.0f - P::SubstepSeconds)
            << "every particle taken lost the step";
    }
    // A count that ends before a run that is not plain.
    EXPECT_EQ(runs.Add(records.data(), 0, 2, placed), 2u);
    EXPECT_EQ(placed, 0);
    runs.Finish();

    // Twenty plain runs: the first call stops full, the next takes the rest.
    std::vector<P::Particle> many = PlainRecords(80);
    EXPECT_EQ(runs.Add(many.data(), 0, 20, placed), P::FourParticleRuns::Capacity);
    EXPECT_EQ(placed, 0);
    EXPECT_TRUE(runs.Full());
    EXPECT_EQ(runs.Add(many.data() + 64, 64, 4, placed), 0u) << "nothing is taken while full";
    runs.Finish();
    EXPECT_FALSE(runs.Full());
    EXPECT_EQ(runs.Add(many.data() + 64, 64, 4, placed), 4u);
    EXPECT_EQ(placed, 0);
    runs.Finish();
    for (std::uint32_t i = 0; i < 80; ++i)
        ASSERT_EQ(many[i].phaseTimeLeft, 10.0f - P::SubstepSeconds) << i;
}

// A particle that the caller places on its bone between the run's other steps and its motion keeps what the
// caller gave it, while the free particles of its run move by their velocity over the substep: on every
// width, the runs moved one or two at a time.
TEST(FourParticleRuns, AParticlePlacedBetweenAddAndFinishKeepsWhatTheCallerGaveIt) {
    OnEveryWidth([&] {
        Runs r;
        P::FourParticleRuns runs(r.group, r.context, r.force);
        std::vector<P::Particle> records = PlainRecords(24);
        for (P::Particle& p : records)
            p.velocity = {1.0f, 2.0f, 3.0f};
        records[5].onBone = 1; // run 1, lane 1
        int placed = 0;
        EXPECT_EQ(runs.Add(records.data(), 0, 6, placed), 2u);
        EXPECT_EQ(placed, 0b0010);
        records[5].position = {-7.0f, 8.0f, 9.0f}; // the caller's placement
        records[5].velocity = {0.5f, 0.25f, 0.125f};
        EXPECT_EQ(runs.Add(records.data() + 8, 8, 4, placed), 4u); // six runs wait
        runs.Finish();
        EXPECT_EQ(records[5].position.x, -7.0f);
        EXPECT_EQ(records[5].position.y, 8.0f);
        EXPECT_EQ(records[5].position.z, 9.0f);
        EXPECT_EQ(records[5].velocity.x, 0.5f);
        EXPECT_EQ(records[5].velocity.y, 0.25f);
        for (const std::uint32_t i : {0u, 4u, 6u, 13u, 23u}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i].position.x, static_cast<float>(i) + 1.0f * P::SubstepSeconds);
            EXPECT_EQ(records[i].position.y, 1.0f + 2.0f * P::SubstepSeconds);
            EXPECT_EQ(records[i].position.z, 2.0f + 3.0f * P::SubstepSeconds);
        }
    });
}

// What a run's step leaves alone keeps its bits, signalling NaNs included, on every width: the draw size and
// the radius beside the phase time left that the step takes from, a held particle's velocity beside the push
// that decays, a push whose x and y are zero (its z stays) and a phase time that is not agitated. The push
// halves, the phase loses the step and the rotations spin, worked by hand.
TEST(FourParticleRuns, WhatTheStepLeavesAloneKeepsItsBits) {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto signalling = [](std::uint32_t payload) { return std::bit_cast<float>(0x7FA00000u | payload); };
    OnEveryWidth([&] {
        P::PusherReach reach; // summarised, no point: nothing reaches the records
        reach.summarised = true;
        Runs r;
        r.group.pushersOn = true;
        r.group.reach = &reach;
        r.group.radialOnly = true;
        r.group.pushDecay = 0.5f;
        r.group.agitationDecay = 0.5f;
        P::PrepareGroupStep(r.group, r.context, r.force);
        P::FourParticleRuns runs(r.group, r.context, r.force);
        std::vector<P::Particle> records = PlainRecords(8);
        records[1].drawSize = signalling(0x11);
        records[1].radius = signalling(0x12);
        records[2].held = 1;
        records[2].velocity = {signalling(0x13), signalling(0x14), signalling(0x15)};
        records[2].pushAcceleration = {2.0f, -4.0f, 8.0f};
        records[5].pushAcceleration = {0.0f, -0.0f, signalling(0x16)};
        records[6].phaseTime = signalling(0x17);
        records[7].phaseTime = 0.5f;
        records[3].rotation = 0x12348005u; // down by 5
        records[4].rotation = 0x00017FFFu; // up by 0x7FFF
        records[0].rotation = 0x00008001u; // down by 1 from 0: wraps
        int placed = 7;
        ASSERT_EQ(runs.Add(records.data(), 0, 2, placed), 2u);
        EXPECT_EQ(placed, 0);
        runs.Finish();
        for (std::uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(records[i].phaseTimeLeft, 10.0f - P::SubstepSeconds) << i;
        EXPECT_EQ(bits(records[1].drawSize), 0x7FA00011u);
        EXPECT_EQ(bits(records[1].radius), 0x7FA00012u);
        EXPECT_EQ(bits(records[2].velocity.x), 0x7FA00013u);
        EXPECT_EQ(bits(records[2].velocity.y), 0x7FA00014u);
        EXPECT_EQ(bits(records[2].velocity.z), 0x7FA00015u);
        EXPECT_EQ(records[2].pushAcceleration.x, 1.0f);
        EXPECT_EQ(records[2].pushAcceleration.y, -2.0f);
        EXPECT_EQ(records[2].pushAcceleration.z, 4.0f);
        EXPECT_EQ(bits(records[5].pushAcceleration.y), 0x80000000u);
        EXPECT_EQ(bits(records[5].pushAcceleration.z), 0x7FA00016u);
        EXPECT_EQ(bits(records[6].phaseTime), 0x7FA00017u);
        EXPECT_EQ(records[7].phaseTime, 0.25f);
        EXPECT_EQ(records[3].rotation, 0x122F8005u);
        EXPECT_EQ(records[4].rotation, 0x80007FFFu);
        EXPECT_EQ(records[0].rotation, 0xFFFF8001u);
        EXPECT_EQ(records[5].rotation, 0u);
    });
}

// A step whose pushers are not all radial, or one with the spin drag, takes no run: the call says the first
// is not plain and leaves it untouched.
TEST(FourParticleRuns, AStepThatRunsCannotTakeTakesNone) {
    for (const bool spinDrag : {false, true}) {
        SCOPED_TRACE(spinDrag ? "spin drag" : "pushers not all radial");
        P::PusherReach reach;
        reach.summarised = true;
        Runs r;
        r.group.pushersOn = !spinDrag;
        r.group.reach = &reach;
        r.group.radialOnly = false;
        r.context.flags.spinDrag = spinDrag;
        P::PrepareGroupStep(r.group, r.context, r.force);
        P::FourParticleRuns runs(r.group, r.context, r.force);
        std::vector<P::Particle> records = PlainRecords(8);
        const std::vector<P::Particle> before = records;
        int placed = 7;
        EXPECT_EQ(runs.Add(records.data(), 0, 2, placed), 0u);
        EXPECT_EQ(placed, -1);
        runs.Finish();
        EXPECT_EQ(0, std::memcmp(records.data(), before.data(), 8 * sizeof(P::Particle)));
    }
}

} // namespace
