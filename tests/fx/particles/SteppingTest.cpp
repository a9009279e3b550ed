// Stepping particle systems: substeps and their remainder, throttling, the end
// of a one-shot system, the first game's force fields and the floor-kill sound.
#include "fx/particles/Stepping.h"

#include "fx/Particles.h"
#include "fx/SoundSlots.h"
#include "fx/particles/Emit.h"
#include "fx/particles/FlutterLanes.h"
#include "fx/particles/MotionTerms.h"
#include "fx/particles/StepOperations.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/SessionSounds.h"
#include "support/TestImage.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// Puts the flutter width back as it was when the test chose others.
struct FlutterWidthScope {
    std::uint32_t saved = P::FlutterWidth();
    ~FlutterWidthScope() { P::ChooseFlutterWidth(saved); }
};

// The instance holds the expected records, each the same to its last byte before the sprite frame.
void ExpectRecordsUpToTheSpriteFrame(const P::Instance& instance, const std::vector<P::Particle>& expected) {
    ASSERT_EQ(instance.slots.count, expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, std::memcmp(&instance.slots.At(i), &expected[i], offsetof(P::Particle, spriteFrame)))
            << "every byte up to the sprite frame";
    }
}

struct StepWorld {
    explicit StepWorld(int game, std::uint32_t perInstance = 4) : world(game) {
        P::SpawnContext spawn = SpawnContextBuilder{game}.Shape(1, 1, 1).Timing({0, 0, 10, 10, 1, 1}).Build();
        definition = &DefinitionBuilder{perInstance}.Spawn(spawn).FlagBytes({P::FlagByte::Emitting}).Build();
        object = &ShowParticles(world.Object(0x5000).Enter(), *definition);
        P::SyncRuntime(object);
        runtime = P::GetRuntime(object);
    }
    P::Instance& First() { return *runtime->instances.front(); }
    void Emit(std::uint32_t n) { P::EmitInto(object, *runtime, First(), *definition, {}, 0.0f, n); }

    WorldBuilder world;
    RandomStateScope seed{3};
    ParticlePoolScope pool;
    P::Definition* definition = nullptr;
    GameObject* object = nullptr;
    std::shared_ptr<P::Runtime> runtime;
};

TEST(ParticleStepping, AFrameTurnsIntoWholeSubstepsAndKeepsTheRest) {
    StepWorld s(1);
    s.Emit(1);
    s.definition->motion.gravity = {0, 0, -1};
    Vec3 force = s.definition->motion.gravity;
    P::StepInstance(*s.runtime, s.object, *s.definition, s.First(), true, {}, force, P::SubstepSeconds,
                    {0.05f, 0.05, 0.05f});
    EXPECT_EQ(s.First().stepAccumulator, 0.05f - 3.0f * 0.016667f);
    EXPECT_LT(s.First().stepAccumulator, 0.05f - 3.0f / 60.0f);
    EXPECT_NEAR(s.First().slots.At(0).velocity.z, -3.0f * P::SubstepSeconds, 1e-6f) << "three substeps";
    // A non-finite frame leaves the accumulator.
    const float kept = s.First().stepAccumulator;
    P::StepInstance(*s.runtime, s.object, *s.definition, s.First(), true, {}, force, P::SubstepSeconds,
                    {NAN, 0.0, 0.0f});
    EXPECT_EQ(s.First().stepAccumulator, kept);
}

// With pushers on, a step of the later games ends with the instance's pusher list empty, and the list keeps
// its storage for the points the next step brings.
TEST(ParticleStepping, ALaterGameStepEmptiesThePusherListAndKeepsItsStorage) {
    StepWorld s(2);
    s.Emit(1);
    s.definition->flagsB = 1u << 7; // pushers
    P::Instance& instance = s.First();
    instance.pushers.assign(3, P::PusherPoint{});
    Vec3 force{0, 0, -1};
    P::StepInstance(*s.runtime, s.object, *s.definition, instance, true, {}, force, P::SubstepSeconds,
                    {0.02f, 0.02, 0.02f});
    EXPECT_TRUE(instance.pushers.empty());
    EXPECT_GE(instance.pushers.capacity(), 3u) << "three points come back next step without an allocation";
    // Without pushers on, the list stays as it is.
    s.definition->flagsB = 0;
    instance.pushers.assign(2, P::PusherPoint{});
    P::StepInstance(*s.runtime, s.object, *s.definition, instance, true, {}, force, P::SubstepSeconds,
                    {0.02f, 0.02, 0.02f});
    EXPECT_EQ(instance.pushers.size(), 2u);
}

TEST(ParticleStepping, AThrottledSystemStepsEverySecondFrameWithBothFramesTime) {
    StepWorld s(1);
    s.Emit(1);
    s.definition->gridColumns = 16;
    s.definition->gridRows = 16; // 256 frames count as 0: no reason to step directly
    ASSERT_FALSE(P::StepsDirectly(*s.definition));
    const float before = s.First().slots.At(0).phaseTimeLeft;
    P::StepSystem(s.object, s.runtime, *s.definition, {}, 255, {1.0f / 60, 1.0 / 60, 1.0f / 60});
    EXPECT_EQ(s.First().slots.At(0).phaseTimeLeft, before) << "half a period gathered";
    P::StepSystem(s.object, s.runtime, *s.definition, {}, 255, {1.0f / 60, 1.0 / 60, 1.0f / 60});
    EXPECT_NEAR(s.First().slots.At(0).phaseTimeLeft, before - 2 * P::SubstepSeconds, 1e-5f);
    s.definition->gridColumns = 3; // an animated sheet steps directly
    EXPECT_TRUE(P::StepsDirectly(*s.definition));
}

TEST(ParticleStepping, AOneShotSingleInstanceSystemStopsAndIsFinished) {
    StepWorld s(1, 2);
    s.definition->flagBytesB[0] = 1; // stop when spent
    s.definition->SetFlag(P::FlagByte::BudgetLimited, true);
    s.definition->effectiveRate = 100.0f;
    ASSERT_EQ(P::EmitAll(s.object, s.runtime, *s.definition, {}, 1.0f), 2u);
    EXPECT_EQ(s.First().emission.budget, 0u);
    s.object->effectFinished = 0;
    P::StepFrame(s.object, s.runtime, *s.definition, {}, 255, {20.0f, 20.0, 20.0f}); // past every phase
    EXPECT_EQ(s.First().slots.count, 0u);
    EXPECT_FALSE(s.definition->Flag(P::FlagByte::Emitting));
    EXPECT_EQ(s.First().emission.budget, 2u) << "refilled";
    EXPECT_EQ(s.First().slots.allocated, 0) << "its blocks given back";
    EXPECT_EQ(s.object->effectFinished, 1);
}

TEST(ParticleStepping, ForceFieldsCaptureTheirParticles) {
    StepWorld s(0);
    P::ForceFieldBlock& f = s.definition->forceField;
    f.strength = 1.0f;
    s.Emit(1);
    P::Particle& p = s.First().slots.At(0);
    p.phase = P::PhaseLife;
    // Spiral: inward until below pi / 8, then fading out; untouched at theta <=
    // 0.
    p.position = {2, 0, 0};
    P::SpiralAngle(p) = 0.5f;
    P::SpiralScale(p) = 1.0f;
    P::SpiralField(p, *s.definition, 0.001f);
    EXPECT_LT(P::SpiralAngle(p), 0.5f);
    EXPECT_EQ(p.phase, P::PhaseLife);
    for (int i = 0; i < 1000 && P::SpiralAngle(p) >= 0.3926991f; ++i)
        P::SpiralField(p, *s.definition, 0.01f);
    EXPECT_EQ(p.phase, P::PhaseFadeOut);
    P::SpiralAngle(p) = 0.0f;
    const Vec3 at = p.position;
    P::SpiralField(p, *s.definition, 1.0f);
    EXPECT_EQ(p.position.x, at.x);

    // Pull: captured within sqrt(0.1) of the anchor.
    P::Particle q = P::SpawnDefaults();
    q.position = {0.3f, 0, 0};
    P::PullField(q, *s.definition);
    EXPECT_EQ(q.phase, P::PhaseFadeOut);
    P::Particle r = P::SpawnDefaults();
    r.position = {0.4f, 0, 0};
    P::PullField(r, *s.definition);
    EXPECT_EQ(r.phase, P::PhaseLife);

    // Lorenz: a capture marks the particle and starts its fade-out of the minimum
    // duration.
    f.scale = 1.0f;
    f.captureRadiusSquared = 100.0f;
    s.definition->timing.fadeOutMin = 0.5f;
    P::Particle l = P::SpawnDefaults();
    l.position = {1, 1, 1};
    P::LorenzField(l, *s.definition, *s.object, 0.01f);
    EXPECT_EQ(l.forceMark, 1);
    EXPECT_EQ(l.phase, P::PhaseFadeOut);
    EXPECT_EQ(l.phaseTimeLeft, 0.5f);
    EXPECT_EQ(l.phaseRate, 2.0f);
}

TEST(ParticleStepping, TheFloorKillSoundActsOnEveryTenthEligibleCallThreaded) {
    StepWorld s(1);
    s.definition->soundEventId = 77;
    const std::uint32_t savedCounter = std::exchange(P::ParticleSoundCounter(), 0u);
    auto& slots = Engine::FX::SoundSlots::Current();
    const Engine::FX::SoundSlots savedSlots = slots;
    slots.Free();
    {
        P::PlayParticleSound(s.object, *s.definition, {});
        EXPECT_EQ(P::ParticleSoundCounter(), 0u) << "no session: nothing counts";
        SessionSounds sound(1, {77});
        ASSERT_TRUE(sound.Ready()) << sound.Error();
        std::vector<int> acted;
        for (int call = 1; call <= 25; ++call) {
            const std::size_t before = sound.Played().size();
            slots.Free();
            P::PlayParticleSound(s.object, *s.definition, {1, 2, 3});
            if (sound.Played().size() == before)
                continue;
            acted.push_back(call);
            EXPECT_EQ(sound.Played().back().eventId, 77u);
            EXPECT_EQ(slots.slots[3].token, Engine::World::Objects::TokenOf(s.object)) << "slot 3 first";
            EXPECT_EQ(slots.slots[3].instance, sound.Played().back().id);
            EXPECT_EQ(slots.slots[2].token, 0u);
        }
        EXPECT_EQ(acted, (std::vector<int>{1, 11, 21}));
        // A second object while the first one's sound still plays takes slot 2.
        vur::ziz::GameObject& other = s.world.Object(0).Enter();
        slots.Free();
        P::ParticleSoundCounter() = 0;
        P::PlayParticleSound(s.object, *s.definition, {});
        P::ParticleSoundCounter() = 0;
        P::PlayParticleSound(&other, *s.definition, {});
        EXPECT_EQ(slots.slots[3].token, Engine::World::Objects::TokenOf(s.object));
        EXPECT_EQ(slots.slots[2].token, Engine::World::Objects::TokenOf(&other));
    }
    slots = savedSlots;
    P::ParticleSoundCounter() = savedCounter;
}

// A fountain over two seconds of substeps, seen from the side (x across, z up),
// coloured by phase, drawn into particle-fountain.png for a person to look at.
// The second game's per-particle loop as one particle at a time, from the step operations alone: sprite
// timers cleared (no sheet), decay and pushers, life, phase time, spin, then the substeps of motion, before
// the next particle is touched. No floor-kill sound plays here (no session).
void StepOneAtATime(P::Definition& d, P::Instance& instance, Vec3& force, std::int32_t count,
                    float consumed) {
    const P::FlagWords words{d.flagsA, d.flagsB, false};
    P::MotionContext motion;
    motion.flags = P::DecodeStepFlags(words);
    motion.parameters = &d.motion;
    motion.floor = d.motion.floorOffset;
    motion.ceiling = d.motion.ceilingOffset;
    motion.forceScale = P::SubstepSeconds;
    P::PusherContext pushers;
    pushers.forceFadeOut = words.Extended(8);
    pushers.cap1 = pushers.cap2 = INFINITY;
    pushers.scale = d.motion.flutterPeriodMax;
    pushers.timing = &d.timing;
    const P::ColorRecord colors = d.Colors();
    std::copy(std::begin(colors.minimum), std::end(colors.minimum), pushers.colors);
    pushers.colorFlags = P::DecodeColorFlags(words);
    const float pushDecay = P::DecayFactor(d.pushDecay, consumed);
    const float agitationDecay = P::DecayFactor(d.agitationDecay, consumed);
    std::uint32_t i = 0;
    while (i < instance.slots.count) {
        P::Particle& p = instance.slots.At(i);
        const auto v = static_cast<std::uint8_t>(i * 37u);
        p.frameStepTime = p.frameStepScaledTime = p.tickFraction = 0.0;
        if (p.pushAcceleration.x != 0.0f || p.pushAcceleration.y != 0.0f)
            p.pushAcceleration = p.pushAcceleration * pushDecay;
        if (p.phaseTime > 0.0001f)
            p.phaseTime *= agitationDecay;
        P::ApplyPushers(p, pushers, instance.pushers, consumed);
        if (!P::AdvanceLifePhase(p, d.timing, consumed, {})) {
            P::Emitter::RemoveParticle(instance.slots, i);
            continue;
        }
        p.phaseTime += consumed;
        const std::uint32_t step = p.rotation & 0x7FFFu, top = p.rotation >> 16;
        p.rotation = (((p.rotation & 0x8000u) ? top - step : top + step) << 16) | (p.rotation & 0xFFFFu);
        if (!p.held && !p.onBone) // a bone of no object keeps the particle where it is
            for (std::int32_t k = 0; k < count; ++k)
                P::StepMotion(p, motion, v, force);
        ++i;
    }
}

// The particles of a bit-for-bit case: the first dozen close to pushers at the origin, or (spread) a pool of
// which only the first four lie within the radial pushers' reach, so runs of four away from them step
// together, with edge values among them and heights around the floor; particles 1, 4, 9 and the last die.
// With onBone, particle 22 of a spread pool lies on a bone (of no object: it stays where it is), so its run
// of four is placed by the stepping loop between its other steps and its motion.
void PlaceParticles(P::Instance& instance, bool spread, float floor, bool onBone) {
    for (std::uint32_t i = 0; i < instance.slots.count; ++i) {
        P::Particle& p = instance.slots.At(i);
        const float f = static_cast<float>(i);
        p.position = {0.2f * f - 1.0f, 0.1f, 0.03f * f};
        p.velocity = {0.1f, -0.2f, 0.5f - 0.1f * f};
        p.phaseTime = 0.37f * f;
        p.held = i == 2;
        if (i == 1 || i == 4) {
            p.phase = P::PhaseFadeOut;
            p.phaseTimeLeft = 0.0f;
        }
        if (!spread)
            continue;
        // Beyond every radial reach; below the floor, on it, or above it falling onto it in the step.
        if (i >= 4)
            p.position = {10.0f + 0.3f * f, 0.1f * f, floor + 0.03f * static_cast<float>(i % 10) - 0.05f};
        p.held = i == 2 || i == 13;
        p.onBone = onBone && i == 22;
        // Packed rotations spinning up and down.
        p.rotation = i << 22 | (i % 2 ? 0x8000u : 0u) | ((i * 977u) & 0x7FFFu);
        switch (i) {
        case 9:
            p.phase = P::PhaseFadeOut;
            p.phaseTimeLeft = 0.0f;
            break;
        case 6: // exactly the step's time left: it stays in its phase
            p.phaseTimeLeft = P::SubstepSeconds;
            break;
        case 14:
            p.phaseTime = NAN;
            break;
        case 15:
            p.phaseTime = 1e30f;
            break;
        case 16:
            p.position.x = NAN;
            break;
        case 17:
            p.velocity = {1e38f, -1e38f, 3e38f};
            break;
        case 18: // pushed and agitated before: both decay
            p.pushAcceleration = {3.0f, -2.0f, 0.5f};
            p.phaseTime = 0.5f;
            break;
        case 19: // on the far pusher itself: zero distance
            p.position = {20.0f, 0.0f, 0.0f};
            break;
        case 20:
        case 27:
            p.pushAcceleration = {0.0f, 1e-30f, 7.0f};
            p.phaseTime = -3.0f;
            break;
        case 21: // below the floor, moving across with signalling NaNs: only the drag may touch them
            p.velocity = {std::bit_cast<float>(0x7FA00021u), std::bit_cast<float>(0x7FA00121u), 0.5f};
            break;
        case 23: // a signalling NaN left in z by pushers that no longer push: nothing decays it
            p.pushAcceleration = {0.0f, -0.0f, std::bit_cast<float>(0x7FA00003u)};
            break;
        case 25:
            p.phaseTime = 1e-40f; // a denormal
            break;
        default:
            break;
        }
        if (i + 1 == instance.slots.count) {
            p.phase = P::PhaseFadeOut;
            p.phaseTimeLeft = 0.0f;
        }
    }
}

// Drag, a floor at the given height that halves the speed of what it bounces, and flutter of periods from
// 0.5 to 1.5 s up to 0.3 across.
void FlutterOverFloor(P::Definition& d, float floor) {
    P::StepParameters& m = d.motion;
    m.dragFactor = 0.99f;
    m.floorOffset = floor;
    m.floorRestitution = 0.5f;
    m.flutterPeriodMin = 0.5f;
    m.flutterPeriodMax = 1.5f;
    m.flutterAmplitudeMax = 0.3f;
}

// Steps the cases below both ways and compares every bit (with a particle on a bone: see PlaceParticles).
void ExpectStepBitsOfOneParticleAtATime(bool onBone) {
    // Flutter, pushers, drag and a floor; particles 1 and 4 die in the step (the last ones take their
    // places), particle 2 is held. Once with a floor that bounces and once with a floor that kills, with a
    // sound to play; with two substeps and with one, where runs of four particles out of the pushers' reach
    // step together; and a spread pool with edge values (see PlaceParticles), of which some runs of four step
    // together and others do not.
    struct Case {
        bool floorKills;
        std::int32_t substeps;
        bool spread;
        std::uint32_t count;
        bool drag = true;
    };
    // 42 leaves a tail of two; 262 runs through every variation byte and past them. Without the drag, what
    // bounces on the floor in a step of one substep keeps its speed across bit for bit, signalling NaNs
    // included (in a second substep it lies on the floor, no longer under it, and flutters).
    const Case cases[] = {{false, 2, false, 12},       {true, 2, false, 12},       {false, 1, false, 12},
                          {true, 1, false, 12},        {false, 1, true, 42},       {true, 1, true, 42},
                          {false, 2, true, 42},        {false, 1, true, 262},      {true, 1, true, 262},
                          {false, 1, true, 42, false}, {false, 2, true, 42, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.floorKills ? "floor kills" : "floor bounces") << ", " << c.substeps << " substeps"
                     << (c.spread ? ", spread " : "") << c.count << (c.drag ? "" : ", no drag"));
        const std::uint32_t count = c.count;
        const float consumed = static_cast<float>(c.substeps) * P::SubstepSeconds;
        std::vector<P::Particle> expected;
        Vec3 expectedForce;
        for (const bool oneAtATime : {true, false}) {
            StepWorld s(1, count);
            P::Definition& d = *s.definition;
            d.flagsA = (c.drag ? 1u << 13 : 0u) | 1u << 10 | (c.floorKills ? 1u << 29 : 0u);
            d.flagsB = 1u << 20 | 1u << 7;
            d.soundEventId = c.floorKills ? 7u : 0xFFFFFFFFu;
            d.motion.gravity = {0, 0, -9.8f};
            FlutterOverFloor(d, c.floorKills ? 0.0f : -0.5f);
            d.pushDecay = d.agitationDecay = 0.5f;
            s.Emit(count);
            P::PusherPoint pusher;
            pusher.strength = 0.5f;
            pusher.factors[1] = 0.1f;
            s.First().pushers.assign(3, pusher);
            if (c.spread) {
                pusher.position[0] = 20.0f;
                pusher.strength = 0.01f;
                s.First().pushers.push_back(pusher);
            }
            PlaceParticles(s.First(), c.spread, d.motion.floorOffset, onBone);
            Vec3 force = d.motion.gravity;
            if (oneAtATime) {
                StepOneAtATime(d, s.First(), force, c.substeps, consumed);
                for (std::uint32_t i = 0; i < s.First().slots.count; ++i)
                    expected.push_back(s.First().slots.At(i));
                if (!c.drag && c.substeps == 1) {
                    const auto kept =
                        std::count_if(expected.begin(), expected.end(), [](const P::Particle& p) {
                            return std::bit_cast<std::uint32_t>(p.velocity.x) == 0x7FA00021u &&
                                   std::bit_cast<std::uint32_t>(p.velocity.y) == 0x7FA00121u;
                        });
                    EXPECT_EQ(kept, 1) << "particle 21 bounces and keeps its speed across";
                }
                expectedForce = force;
                continue;
            }
            P::StepParticles(s.object, d, s.First(), true, {}, force, P::SubstepSeconds, c.substeps, consumed,
                             {consumed, consumed, 0.0f});
            ASSERT_EQ(s.First().slots.count, expected.size());
            ASSERT_EQ(expected.size(), count - (c.spread ? 4u : 2u));
            const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
            EXPECT_EQ(bits(force.z), bits(expectedForce.z)) << "the flutter hands the force on in order";
            for (std::uint32_t i = 0; i < expected.size(); ++i) {
                const P::Particle& p = s.First().slots.At(i);
                const P::Particle& e = expected[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(p.phase, e.phase);
                EXPECT_EQ(p.rotation, e.rotation);
                EXPECT_EQ(bits(p.phaseTime), bits(e.phaseTime));
                EXPECT_EQ(bits(p.phaseTimeLeft), bits(e.phaseTimeLeft));
                EXPECT_EQ(p.frameStepTime, e.frameStepTime);
                const auto same = [&](const Vec3& a, const Vec3& b) {
                    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
                };
                EXPECT_TRUE(same(p.position, e.position));
                EXPECT_TRUE(same(p.velocity, e.velocity));
                EXPECT_TRUE(same(p.pushAcceleration, e.pushAcceleration));
                EXPECT_EQ(0, std::memcmp(&p, &e, offsetof(P::Particle, spriteFrame)))
                    << "every byte up to the sprite frame";
            }
        }
    }
}

TEST(ParticleStepping, TheStepGivesWhatSteppingOneParticleAtATimeGivesBitForBit) {
    ExpectStepBitsOfOneParticleAtATime(false);
}

// The runs of four are compiled for 128-, 256- and 512-bit vectors and work their flutter out on 4, 8 or 16
// lanes at a time; each width the processor has gives the bits of one particle at a time, also where the
// loop places a particle of a run on its bone between its other steps and its motion.
TEST(ParticleStepping, EveryFlutterWidthGivesTheBitsOfOneParticleAtATime) {
    const FlutterWidthScope scope;
    for (const std::uint32_t width : {4u, 8u, 16u}) {
        if (!P::FlutterWidthSupported(width))
            continue;
        SCOPED_TRACE(testing::Message() << width << " lanes");
        P::ChooseFlutterWidth(width);
        ASSERT_EQ(P::FlutterWidth(), width);
        ExpectStepBitsOfOneParticleAtATime(false);
        ExpectStepBitsOfOneParticleAtATime(true);
    }
}

// Particles that do not flutter in the step (held, or under the floor) hand the force on untouched, so a
// force whose z is a NaN, signaling or quiet, comes out with its own bits, on every width, and the particles
// get what stepping one at a time gives them.
TEST(ParticleStepping, ParticlesThatDoNotFlutterKeepTheBitsOfAForceOfNaN) {
    const FlutterWidthScope scope;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const std::uint32_t width : {4u, 8u, 16u}) {
        if (!P::FlutterWidthSupported(width))
            continue;
        P::ChooseFlutterWidth(width);
        for (const std::uint32_t zBits : {0x7FA00001u, 0xFFC00002u}) {
            SCOPED_TRACE(testing::Message() << width << " lanes, z " << std::hex << zBits);
            std::vector<P::Particle> expected;
            for (const bool oneAtATime : {true, false}) {
                StepWorld s(1, 18); // four runs of four and a tail of two
                P::Definition& d = *s.definition;
                d.flagsA = 1u << 13 | 1u << 10;
                d.flagsB = 1u << 20 | 1u << 7;
                FlutterOverFloor(d, -0.5f);
                s.Emit(18);
                for (std::uint32_t i = 0; i < s.First().slots.count; ++i) {
                    P::Particle& p = s.First().slots.At(i);
                    const float f = static_cast<float>(i);
                    // Odd ones held, even ones under the floor.
                    p.position = {f, 0.5f * f, i % 2 ? 1.0f : -3.0f};
                    p.velocity = {0.1f, -0.2f, 0.5f - 0.1f * f};
                    p.phaseTime = 0.37f * f;
                    p.held = i % 2;
                }
                Vec3 force{0.0f, 0.0f, std::bit_cast<float>(zBits)};
                const float consumed = P::SubstepSeconds;
                if (oneAtATime)
                    StepOneAtATime(d, s.First(), force, 1, consumed);
                else
                    P::StepParticles(s.object, d, s.First(), true, {}, force, P::SubstepSeconds, 1, consumed,
                                     {consumed, consumed, 0.0f});
                EXPECT_EQ(bits(force.z), zBits);
                if (oneAtATime) {
                    for (std::uint32_t i = 0; i < s.First().slots.count; ++i)
                        expected.push_back(s.First().slots.At(i));
                    continue;
                }
                ExpectRecordsUpToTheSpriteFrame(s.First(), expected);
            }
        }
    }
}

// A force whose z starts infinite keeps the one-particle bits through the flutter of runs, on every width:
// particle 5's flutter sine is exactly 1, so its factor is 0 and z becomes a NaN (infinity times 0), whose
// sign each later flip of the one-particle step then turns (a finite z's links take the flip into the factor,
// which would leave that sign alone).
TEST(ParticleStepping, AForceOfInfinityFlutteredIntoANaNKeepsTheBitsOfOneParticleAtATime) {
    const FlutterWidthScope scope;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    constexpr std::uint32_t Count = 18; // four runs of four and a tail of two
    constexpr std::uint32_t Turning = 5;
    const float consumed = P::SubstepSeconds;
    // A phase time whose flutter after the step's agitation decay and phase clock has a sine of exactly 1.
    const auto phaseTimeOfSineOne = [&](const P::Definition& d) {
        P::MotionContext motion;
        motion.flags = P::DecodeStepFlags({d.flagsA, d.flagsB, false});
        motion.parameters = &d.motion;
        const float decay = P::DecayFactor(d.agitationDecay, consumed);
        P::Particle p{};
        for (int k = 0; k < 200000; ++k) {
            const float t = 0.1f + 1e-5f * static_cast<float>(k);
            p.phaseTime = t * decay + consumed;
            const P::FlutterSine sine = P::FlutterSineOf(p, motion, static_cast<std::uint8_t>(Turning * 37u));
            if (sine.valid && sine.sine == 1.0f)
                return t;
        }
        return -1.0f;
    };
    for (const std::uint32_t width : {4u, 8u, 16u}) {
        if (!P::FlutterWidthSupported(width))
            continue;
        P::ChooseFlutterWidth(width);
        for (const float z : {INFINITY, -INFINITY}) {
            SCOPED_TRACE(testing::Message() << width << " lanes, z " << z);
            std::vector<P::Particle> expected;
            Vec3 expectedForce;
            for (const bool oneAtATime : {true, false}) {
                StepWorld s(1, Count);
                P::Definition& d = *s.definition;
                d.flagsA = 1u << 13 | 1u << 10;
                d.flagsB = 1u << 20 | 1u << 7;
                FlutterOverFloor(d, -0.5f);
                d.pushDecay = d.agitationDecay = 0.5f;
                s.Emit(Count);
                const float turning = phaseTimeOfSineOne(d);
                ASSERT_GT(turning, 0.0f);
                for (std::uint32_t i = 0; i < Count; ++i) {
                    P::Particle& p = s.First().slots.At(i);
                    const float f = static_cast<float>(i);
                    p.position = {f, 0.5f * f, 1.0f + f};
                    p.velocity = {0.1f, -0.2f, 0.5f - 0.1f * f};
                    p.phaseTime = i == Turning ? turning : 0.37f * f + 0.05f;
                }
                Vec3 force{0.0f, 0.0f, z};
                if (oneAtATime) {
                    StepOneAtATime(d, s.First(), force, 1, consumed);
                    for (std::uint32_t i = 0; i < Count; ++i)
                        expected.push_back(s.First().slots.At(i));
                    expectedForce = force;
                    ASSERT_TRUE(std::isnan(force.z)) << "the factor of 0 turns the infinity into a NaN";
                    continue;
                }
                P::StepParticles(s.object, d, s.First(), true, {}, force, P::SubstepSeconds, 1, consumed,
                                 {consumed, consumed, 0.0f});
                EXPECT_EQ(bits(force.z), bits(expectedForce.z));
                ExpectRecordsUpToTheSpriteFrame(s.First(), expected);
            }
        }
    }
}

// A particle of a run that the floor kills steps alone with the force's z as it stood before its own link, on
// every width: the first of all, the first of the second run and one inside it. It flutters just above the
// floor, where the wind's share of its z (after its link) takes it under the floor and the floor kills it;
// with the z after its link handed in instead (its link then taken twice, |factor| below 0.8) it would stay
// above and move on.
TEST(ParticleStepping, AParticleTheFloorKillsInARunStepsWithTheForceBeforeItsLink) {
    const FlutterWidthScope scope;
    constexpr std::uint32_t Count = 8;
    const float consumed = P::SubstepSeconds;
    const auto place = [](P::Instance& instance) {
        for (std::uint32_t i = 0; i < Count; ++i) {
            P::Particle& p = instance.slots.At(i);
            const float f = static_cast<float>(i);
            p.position = {f, 0.5f * f, 10.0f + f};
            p.velocity = {0.1f, -0.2f, 0.0f};
            p.pushAcceleration = {0.0f, 0.0f, 0.0f};
            p.radius = 0.0f;
            p.phaseTime = 0.37f * f + 0.05f;
        }
    };
    for (const std::uint32_t width : {4u, 8u, 16u})
        for (const std::uint32_t killed : {0u, 4u, 6u}) {
            if (!P::FlutterWidthSupported(width))
                continue;
            P::ChooseFlutterWidth(width);
            SCOPED_TRACE(testing::Message() << width << " lanes, particle " << killed << " killed");
            std::vector<P::Particle> expected;
            for (const bool oneAtATime : {true, false}) {
                StepWorld s(1, Count);
                P::Definition& d = *s.definition;
                d.flagsA = 1u << 13 | 1u << 10 | 1u << 29; // drag, a floor that kills
                d.flagsB = 1u << 20 | 1u << 7;
                FlutterOverFloor(d, 0.0f);
                d.pushDecay = d.agitationDecay = 0.5f;
                s.Emit(Count);
                place(s.First());
                // The force's z after each link, as the one-particle step hands it on (each particle's
                // flutter time is its phase time after the agitation's decay and the phase clock).
                P::MotionContext motion;
                motion.flags = P::DecodeStepFlags({d.flagsA, d.flagsB, false});
                motion.parameters = &d.motion;
                const float decay = P::DecayFactor(d.agitationDecay, consumed);
                float z = -1000.0f;
                float sine = 0.0f;
                for (std::uint32_t i = 0; i <= killed; ++i) {
                    P::Particle p = s.First().slots.At(i);
                    p.phaseTime = p.phaseTime * decay + consumed;
                    const P::FlutterSine flutter =
                        P::FlutterSineOf(p, motion, static_cast<std::uint8_t>(i * 37u));
                    ASSERT_TRUE(flutter.valid);
                    sine = flutter.sine;
                    z = P::MotionTerms::FlutteredForceZ(sine, z);
                }
                ASSERT_GT(std::fabs(sine), 0.2f) << "the second link would not lift the particle";
                // Down: a z that ends up pointing up starts the other way (the links keep a sign flip exact).
                const float start = z < 0.0f ? -1000.0f : 1000.0f;
                const float wind = std::fabs(z) * (P::SubstepSeconds * P::MotionTerms::WindStep);
                s.First().slots.At(killed).position.z = 0.8f * wind;
                Vec3 force{0.0f, 0.0f, start};
                if (oneAtATime) {
                    StepOneAtATime(d, s.First(), force, 1, consumed);
                    ASSERT_EQ(s.First().slots.count, Count);
                    ASSERT_EQ(s.First().slots.At(killed).phase, P::PhaseFadeOut) << "the floor kills it";
                    for (std::uint32_t i = 0; i < Count; ++i)
                        expected.push_back(s.First().slots.At(i));
                    continue;
                }
                P::StepParticles(s.object, d, s.First(), true, {}, force, P::SubstepSeconds, 1, consumed,
                                 {consumed, consumed, 0.0f});
                ASSERT_EQ(s.First().slots.count, Count);
                for (std::uint32_t i = 0; i < Count; ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(0, std::memcmp(&s.First().slots.At(i), &expected[i],
                                             offsetof(P::Particle, spriteFrame)))
                        << "every byte up to the sprite frame";
                    EXPECT_EQ(s.First().slots.At(i).phase, expected[i].phase);
                }
            }
        }
}

// With the extra rotations on, every particle's side entry spins both its rotations once a step, whether its
// run of four steps together with others or the particle steps alone (the tail of two).
TEST(ParticleStepping, EveryParticleSpinsItsExtraRotationsOnceAStep) {
    const auto spun = [](std::uint32_t r) { // the top 16 bits move by the low 15, down when bit 15 is set
        const std::uint32_t step = r & 0x7FFFu, top = r >> 16;
        return (((r & 0x8000u) ? top - step : top + step) << 16) | (r & 0xFFFFu);
    };
    StepWorld s(1, 42);
    P::Definition& d = *s.definition;
    d.flagsA = 1u << 13 | 1u << 10 | 1u << 28;
    d.flagsB = 1u << 20 | 1u << 7;
    FlutterOverFloor(d, -0.5f);
    s.Emit(42);
    P::Instance& instance = s.First();
    ASSERT_EQ(instance.slots.count, 42u);
    ASSERT_EQ(instance.slots.rotations.size(), 42u);
    std::vector<P::RotationEntry> before;
    for (std::uint32_t i = 0; i < 42; ++i) {
        P::Particle& p = instance.slots.At(i);
        p.position = {static_cast<float>(i), 0.0f, 1.0f};
        p.phaseTimeLeft = 10.0f;
        P::RotationEntry& entry = instance.slots.rotations[i];
        entry.rotations[0] = i << 20 | (i % 2 ? 0x8000u : 0u) | (i * 977u & 0x7FFFu);
        entry.rotations[1] = 0x12340000u | (i % 3 ? 0u : 0x8000u) | (i * 31u);
        before.push_back(entry);
    }
    Vec3 force = d.motion.gravity;
    const float consumed = P::SubstepSeconds;
    P::StepParticles(s.object, d, instance, true, {}, force, P::SubstepSeconds, 1, consumed,
                     {consumed, consumed, 0.0f});
    ASSERT_EQ(instance.slots.count, 42u);
    for (std::uint32_t i = 0; i < 42; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(instance.slots.rotations[i].rotations[0], spun(before[i].rotations[0]));
        EXPECT_EQ(instance.slots.rotations[i].rotations[1], spun(before[i].rotations[1]));
    }
}

TEST(ParticleStepping, AFountainRisesAndFallsBack) {
    StepWorld s(1, 200);
    P::Definition& d = *s.definition;
    d.shape.kind = 2; // a small disc
    d.shape.extentA = 0.2f;
    d.shape.velocityMode = 1; // a fan around -row 1
    d.shape.angleA = 0.3f;
    d.shape.speedMin = 4.0f;
    d.shape.speedMax = 5.0f;
    d.timing = {0.1f, 0.2f, 0.5f, 0.8f, 0.3f, 0.5f};
    d.motion.gravity = {0, 0, -9.8f};
    d.effectiveRate = d.baseRate = 120.0f;
    // Row 1 points down, so the fan opens upward.
    s.object->worldTransform.matrix.SetAxis(1, {0, 0, -1});
    s.object->worldTransform.matrix.SetAxis(2, {0, 1, 0});
    s.object->worldTransform.flags.hasRotation = 1;
    TestImage image(240, 200, 0xFF101018);
    const std::uint32_t phaseColors[3] = {0xFF60A0FF, 0xFFFFFFFF, 0xFFFF6040};
    float highest = 0.0f;
    std::size_t plotted = 0;
    for (int step = 0; step < 120; ++step) {
        P::EmitAll(s.object, s.runtime, d, {}, P::SubstepSeconds);
        Vec3 force = d.motion.gravity;
        P::StepInstance(*s.runtime, s.object, d, s.First(), true, {}, force, P::SubstepSeconds,
                        {P::SubstepSeconds, P::SubstepSeconds, P::SubstepSeconds});
        for (std::uint32_t i = 0; i < s.First().slots.count; ++i) {
            const P::Particle& p = s.First().slots.At(i);
            highest = std::max(highest, p.position.z);
            image.Plot(static_cast<int>(120 + p.position.x * 60), static_cast<int>(190 - p.position.z * 120),
                       phaseColors[std::min<int>(p.phase, 2)]);
            ++plotted;
        }
    }
    image.Write("particle-fountain");
    EXPECT_GT(highest, 0.5f);
    EXPECT_LT(highest, 5.0f * 5.0f / (2 * 9.8f) + 0.1f) << "no higher than the fastest particle can climb";
    EXPECT_GT(plotted, 1000u);
    EXPECT_GT(s.First().slots.count, 50u);
}

} // namespace
