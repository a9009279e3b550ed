// The exact bits of a stepped instance: flutter (with its rotation), radial and line pushers, a floor,
// drag and gravity, with one and with two substeps, particles that die, change phase, are held or lie
// below the floor. The whole result is pinned by a hash; a few particles are worked out by hand from the
// stepping rules.
#include "fx/particles/Stepping.h"

#include "core/Random.h"
#include "core/math/FastTrig.h"
#include "fx/Particles.h"
#include "fx/particles/Emit.h"
#include "fx/particles/MotionBatch.h"
#include "fx/particles/StepOperations.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;

constexpr std::uint32_t Count = 40;
constexpr float Radius = 0.05f;

struct PinnedPool {
    // With the line pusher or with radial pushers alone.
    explicit PinnedPool(bool withLine = true) {
        P::SpawnContext spawn = SpawnContextBuilder{1}.Shape(1, 1, 1).Timing({0, 0, 10, 10, 1, 1}).Build();
        definition = &DefinitionBuilder{Count}.Spawn(spawn).FlagBytes({P::FlagByte::Emitting}).Build();
        object = &ShowParticles(world.Object(0x5000).Enter(), *definition);
        P::SyncRuntime(object);
        runtime = P::GetRuntime(object);
        P::Definition& d = *definition;
        d.flagsA = 1u << 13 | 1u << 12 | 1u << 10; // drag, flutter rotation, floor
        d.flagsB = 1u << 20 | 1u << 7;             // flutter, pushers (and wind, push acceleration)
        d.motion.gravity = {0, 0, -9.8f};
        d.motion.dragFactor = 0.99f;
        d.motion.floorOffset = -0.5f;
        d.motion.floorRestitution = 0.5f;
        d.motion.flutterPeriodMin = 0.5f;
        d.motion.flutterPeriodMax = 1.5f;
        d.motion.flutterAmplitudeMax = 0.3f;
        d.motion.rotations[0].angleMin = 0.1f;
        d.motion.rotations[0].angleMax = 0.4f;
        d.pushDecay = d.agitationDecay = 0.5f;
        P::EmitInto(object, *runtime, First(), d, {}, 0.0f, Count);
        for (std::uint32_t i = 0; i < First().slots.count; ++i) {
            P::Particle& p = First().slots.At(i);
            const float f = static_cast<float>(i);
            p.position = {-2.5f + 0.1f * f, 0.05f * f - 1.0f, 0.05f * f - 0.62f};
            p.velocity = {0.1f, -0.2f, 0.5f - 0.03f * f};
            p.pushAcceleration = {i % 3 == 0 ? 0.0f : 0.2f, 0.1f * static_cast<float>(i % 5), 0.0f};
            p.radius = Radius;
            p.phaseTime = 0.37f * f;
            p.rotation = i * 0x01234567u;
            p.phase = P::PhaseLife;
            p.phaseTimeLeft = 5.0f;
            p.held = i == 7;
        }
        for (const std::uint32_t dies : {5u, 21u}) {
            First().slots.At(dies).phase = P::PhaseFadeOut;
            First().slots.At(dies).phaseTimeLeft = 0.0f;
        }
        First().slots.At(30).phaseTimeLeft = 0.0f; // its life ends: it fades out for 1 s
        P::PusherPoint radial;
        radial.position[0] = radial.position[1] = 0.5f;
        radial.strength = 0.5f;
        radial.factors[1] = 0.1f;
        P::PusherPoint small = radial;
        small.position[0] = 1.5f;
        small.position[1] = 0.5f;
        small.strength = 0.05f;
        P::PusherPoint line;
        line.position[0] = 1.0f;
        line.position[1] = 1.5f;
        line.position[2] = 2.0f;
        line.direction[0] = 1.0f;
        line.strength = -1.0f;
        line.gain = 1.0f;
        line.lineDirection[1] = 1.0f;
        First().pushers = {radial, radial, radial, small};
        if (withLine)
            First().pushers.push_back(line);
    }
    P::Instance& First() { return *runtime->instances.front(); }
    void Step(std::int32_t count) {
        const float consumed = static_cast<float>(count) * P::SubstepSeconds;
        P::StepParticles(object, *definition, First(), true, {}, force, P::SubstepSeconds, count, consumed,
                         {consumed, consumed, 0.0f});
    }

    WorldBuilder world{1};
    RandomStateScope seed{11};
    ParticlePoolScope pool;
    ParticleRecordsScope records;
    P::Definition* definition = nullptr;
    vur::ziz::GameObject* object = nullptr;
    std::shared_ptr<P::Runtime> runtime;
    Vec3 force{0, 0, -9.8f};
};

std::uint32_t Bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// FNV-1a over every field of the live records (not their padding), the force vector and the random state.
struct FieldHash {
    std::uint64_t value = 0xCBF29CE484222325ull;
    template <class T> void Add(const T& field) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &field, sizeof(T));
        for (const unsigned char b : bytes)
            value = (value ^ b) * 0x100000001B3ull;
    }
};

std::uint64_t HashOf(const PinnedPool& s, P::SlotRange& slots) {
    FieldHash h;
    h.Add(slots.count);
    for (std::uint32_t i = 0; i < slots.count; ++i) {
        const P::Particle& p = slots.At(i);
        h.Add(p.position);
        h.Add(p.velocity);
        h.Add(p.pushAcceleration);
        h.Add(p.phaseTime);
        h.Add(p.frozenColor);
        h.Add(p.orientation);
        h.Add(p.phaseRate);
        h.Add(p.phaseTimeLeft);
        h.Add(p.drawSize);
        h.Add(p.radius);
        h.Add(p.rotation);
        h.Add(p.spriteFrame);
        h.Add(p.spriteTicks);
        h.Add(p.backwards);
        h.Add(p.frameStepTime);
        h.Add(p.frameStepScaledTime);
        h.Add(p.tickFraction);
        h.Add(p.variant);
        h.Add(p.onMesh);
        h.Add(p.onBone);
        h.Add(p.held);
        h.Add(p.colorFrozen);
        h.Add(p.forceMark);
        h.Add(p.skipLife);
        h.Add(p.phase);
    }
    h.Add(s.force);
    h.Add(Engine::Core::RandomState());
    return h.value;
}

TEST(ParticleSteppingBits, AStepOfFlutterPushersFloorAndDragKeepsItsExactBits) {
    // Regression pin: the two hashes were taken from the particle-at-a-time stepping code before its
    // loops were batched; any change of a bit of any particle, of the force or of the draws shows here.
    struct Case {
        std::int32_t substeps;
        std::uint64_t hash;
    };
    for (const Case c : {Case{1, 0x2DE14D11B4E9A907ull}, Case{2, 0x33DCCDCAE139CDF5ull}}) {
        SCOPED_TRACE(c.substeps);
        PinnedPool s;
        s.Step(c.substeps);
        P::SlotRange& slots = s.First().slots;
        ASSERT_EQ(slots.count, Count - 2) << "particles 5 and 21 die";
        EXPECT_EQ(HashOf(s, slots), c.hash) << std::hex << HashOf(s, slots);
    }
}

TEST(ParticleSteppingBits, AStepWithoutFlutterKeepsItsExactBits) {
    // The same instance without flutter (extended bit 20 off; pushers, wind and push acceleration stay on),
    // once with a floor that kills. Regression pin: the hashes were taken from the stepping code in which
    // particles without flutter moved right after their other steps.
    struct Case {
        std::int32_t substeps;
        bool floorKills;
        std::uint64_t hash;
    };
    for (const Case c : {Case{1, false, 0xACD8DACF824AD4D2ull}, Case{2, false, 0xE7A071698C452373ull},
                         Case{1, true, 0x7CBFA0C8901669D4ull}, Case{2, true, 0x1C7EA3BF51E1971Full}}) {
        SCOPED_TRACE(c.substeps);
        SCOPED_TRACE(c.floorKills);
        PinnedPool s;
        s.definition->flagsB = 1u << 7;
        if (c.floorKills)
            s.definition->flagsA |= 1u << 29;
        s.Step(c.substeps);
        EXPECT_EQ(HashOf(s, s.First().slots), c.hash) << std::hex << HashOf(s, s.First().slots);
    }
}

TEST(ParticleSteppingBits, ParticlesWorkedOutByHandFromTheRules) {
    PinnedPool s(false);
    s.Step(1);
    const float dt = P::SubstepSeconds;
    const P::SlotRange& slots = s.First().slots;

    // Particle 0 lies below the floor (z - radius < -0.5): it does not flutter, no pusher reaches it, the
    // force is still gravity. Position += gravity x (dt x 0.008333) + velocity x dt, then z rests on the
    // floor and bounces at half speed; the velocity is dragged by 0.99.
    const P::Particle& p0 = slots.At(0);
    EXPECT_EQ(Bits(p0.position.x), Bits(-2.5f + 0.1f * dt));
    EXPECT_EQ(Bits(p0.position.y), Bits(-1.0f + -0.2f * dt));
    EXPECT_EQ(Bits(p0.position.z), Bits(-0.5f));
    EXPECT_EQ(Bits(p0.velocity.x), Bits(0.1f * 0.99f));
    EXPECT_EQ(Bits(p0.velocity.y), Bits(-0.2f * 0.99f));
    EXPECT_EQ(Bits(p0.velocity.z), Bits(-0.5f * 0.5f * 0.99f));
    EXPECT_EQ(Bits(p0.phaseTime), Bits(dt)) << "0 is not decayed; the step adds dt";
    EXPECT_EQ(Bits(p0.phaseTimeLeft), Bits(5.0f - dt));

    // Particle 4 is the first to flutter (particles 0 to 3 lie below the floor, z - radius < -0.5) and
    // lies beyond every pusher's reach. Its push (0.2, 0.4) and phase time decay by 0.5^dt first.
    // v = 4 x 37 = 148: period = lerp(0.5, 1.5, (v & 0x70) / 112), amplitude = lerp(0.1, 0.3, v / 255) x s
    // replaces velocity x (v & 0xF0 = 0x90 > 0x80), and gravity z becomes ((s >= 0 ? 1 : -1) - s) x -9.8,
    // negated for -0.65 < s < 0 or s > 0.65.
    const std::uint8_t v = 148;
    const float decay = std::exp(std::log(0.5f) * dt);
    const float phaseTime = 0.37f * 4.0f * decay + dt;
    const float period = 0.5f + (1.5f - 0.5f) * (static_cast<float>(v & 0x70) / 112.0f);
    const float wrapped = phaseTime - std::trunc(phaseTime / period) * period;
    const float s4 = Engine::Math::FastSin(wrapped / period * 6.2831855f);
    const float amplitude = (0.1f + (0.3f - 0.1f) * (static_cast<float>(v) / 255.0f)) * s4;
    float z = ((s4 >= 0.0f ? 1.0f : -1.0f) - s4) * -9.8f;
    if ((s4 > -0.65f && s4 < 0.0f) || s4 > 0.65f)
        z = -z;
    const float pushStep = 0.00013888611f; // 1/7200
    const float z0 = 0.05f * 4.0f - 0.62f;
    const float vz0 = 0.5f - 0.03f * 4.0f;
    const P::Particle& p4 = slots.At(4);
    EXPECT_EQ(Bits(p4.phaseTime), Bits(phaseTime));
    EXPECT_EQ(Bits(p4.pushAcceleration.x), Bits(0.2f * decay));
    EXPECT_EQ(Bits(p4.pushAcceleration.y), Bits(0.4f * decay));
    EXPECT_EQ(Bits(p4.velocity.x), Bits(amplitude * 0.99f));
    EXPECT_EQ(Bits(p4.position.x), Bits((-2.5f + 0.1f * 4.0f + 0.2f * decay * pushStep) + amplitude * dt));
    EXPECT_EQ(Bits(p4.velocity.z), Bits((vz0 + z * dt) * 0.99f));
    EXPECT_EQ(Bits(p4.position.z), Bits(z0 + z * (dt * 0.008333f) + vz0 * dt));

    // Particle 20 lies within the three radial pushers' reach (d^2 = 1.25 <= 11 x 0.5) and beyond the
    // others: each adds f x (dx, dy) with f = min(0.5 x 275 / d^2, 750) and sets the phase time to
    // f x 0.1; its push (0.2, 0) decays first, and the step then adds dt to the phase time.
    const float dx = (-2.5f + 0.1f * 20.0f) - 0.5f;
    const float dy = (0.05f * 20.0f - 1.0f) - 0.5f;
    const float d2 = dx * dx + dy * dy;
    const float f = std::min(0.5f * 275.0f / (std::sqrt(d2) * std::sqrt(d2)), 750.0f);
    const P::Particle& p20 = slots.At(20);
    EXPECT_EQ(Bits(p20.pushAcceleration.x), Bits(0.2f * decay + ((f * dx + f * dx) + f * dx)));
    EXPECT_EQ(Bits(p20.pushAcceleration.y), Bits(0.0f + ((f * dy + f * dy) + f * dy)));
    EXPECT_EQ(Bits(p20.phaseTime), Bits(f * 0.1f + dt));

    // Particle 30's life ends: it fades out for 1 s (the fade-out range is 1 to 1) less this step.
    // Particle 5 died and the last particle (39) took its place; then 21 died and 38 took its.
    EXPECT_EQ(slots.At(30).phase, P::PhaseFadeOut);
    EXPECT_EQ(Bits(slots.At(30).phaseTimeLeft), Bits(1.0f - dt));
    EXPECT_EQ(Bits(slots.At(5).velocity.y), Bits(-0.2f * 0.99f)) << "its flutter replaces velocity x";
    EXPECT_GT(slots.At(5).position.z, 1.0f) << "particle 39 started at z = 1.33";
    // Particle 39, stepped in slot 5, lies within the reach of all four pushers (the small one last: d^2 =
    // 0.2125 <= 11 x 0.05), where particle 5 lay beyond every one: its phase time is the small pusher's.
    const float dx39 = (-2.5f + 0.1f * 39.0f) - 1.5f;
    const float dy39 = (0.05f * 39.0f - 1.0f) - 0.5f;
    const float d239 = dx39 * dx39 + dy39 * dy39;
    const float f39 = std::min(0.05f * 275.0f / (std::sqrt(d239) * std::sqrt(d239)), 750.0f);
    EXPECT_EQ(Bits(slots.At(5).phaseTime), Bits(f39 * 0.1f + dt));
    EXPECT_GT(slots.At(21).position.z, 1.0f) << "particle 38 started at z = 1.28";
}

TEST(ParticleSteppingBits, AMotionRunGivesWhatStepMotionGivesOneParticleAfterTheOther) {
    // Thirteen particles (three runs of four and one left over) spread across a floor at 0 and a ceiling at
    // 1, fluttering or not, one held, one on the mesh; the run and StepMotion on one particle after the
    // other must agree on every bit, the force's z included, whatever the floor and ceiling do.
    struct Case {
        const char* name;
        bool floorKills, ceilingKills, radiusOffset, spinDrag;
    };
    const Case cases[] = {{"bounce", false, false, false, false},
                          {"bounce one radius away", false, false, true, false},
                          {"floor and ceiling kill", true, true, false, false},
                          {"spin drag", false, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P::StepParameters m;
        m.dragFactor = 0.98f;
        m.spinDragFactor = 0.9f;
        m.floorRestitution = 0.6f;
        m.ceilingRestitution = 0.3f;
        m.floorSpinFactor = m.ceilingSpinFactor = 0.5f;
        m.rotations[0].angleMin = 0.05f;
        m.flutterAmplitudeMax = 0.4f;
        P::MotionContext motion;
        motion.flags.drag = motion.flags.flutter = motion.flags.acceleration = motion.flags.wind = 1;
        motion.flags.floor = motion.flags.ceiling = 1;
        motion.flags.floorKills = c.floorKills;
        motion.flags.ceilingKills = c.ceilingKills;
        motion.flags.radiusOffset = c.radiusOffset;
        motion.flags.spinDrag = c.spinDrag;
        motion.parameters = &m;
        motion.floor = 0.0f;
        motion.ceiling = 1.0f;
        motion.forceScale = P::SubstepSeconds;
        constexpr std::uint32_t n = 13;
        std::vector<P::Particle> run(n, P::SpawnDefaults());
        float sines[n];
        bool flutters[n];
        for (std::uint32_t k = 0; k < n; ++k) {
            const float f = static_cast<float>(k);
            P::Particle& p = run[k];
            p.position = {0.3f * f, -0.1f * f, -0.05f + 0.09f * f};
            p.velocity = {0.5f - 0.1f * f, 0.2f, k % 2 ? 3.0f : -3.0f};
            p.pushAcceleration = {0.7f, -0.3f * f, 0.1f};
            p.radius = 0.04f;
            p.rotation = 0x4000u + k * 0x1357u;
            p.held = k == 5;
            p.onMesh = k == 9;
            sines[k] = std::sin(1.3f * f) * (k == 7 ? 0.0f : 1.0f);
            flutters[k] = k % 3 != 2;
        }
        std::vector<P::Particle> one = run;
        Vec3 runForce{0.5f, -0.25f, -9.8f};
        Vec3 oneForce = runForce;
        P::StepMotionRun(run.data(), 3, n, motion, sines, flutters, runForce);
        for (std::uint32_t k = 0; k < n; ++k)
            P::StepMotion(one[k], motion, static_cast<std::uint8_t>((3 + k) * 37u), oneForce,
                          {sines[k], flutters[k]});
        EXPECT_EQ(Bits(runForce.z), Bits(oneForce.z));
        int killed = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            const P::Particle& a = run[k];
            const P::Particle& b = one[k];
            killed += b.phase == P::PhaseFadeOut;
            EXPECT_EQ(Bits(a.position.x), Bits(b.position.x));
            EXPECT_EQ(Bits(a.position.y), Bits(b.position.y));
            EXPECT_EQ(Bits(a.position.z), Bits(b.position.z));
            EXPECT_EQ(Bits(a.velocity.x), Bits(b.velocity.x));
            EXPECT_EQ(Bits(a.velocity.y), Bits(b.velocity.y));
            EXPECT_EQ(Bits(a.velocity.z), Bits(b.velocity.z));
            EXPECT_EQ(a.rotation, b.rotation);
            EXPECT_EQ(a.phase, b.phase);
        }
        if (c.floorKills)
            EXPECT_GE(killed, 2) << "the case reaches both the floor and the ceiling";
    }
}

} // namespace
