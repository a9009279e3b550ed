// A new particle's initial state: life phases, packed rotations, colours and the whole birth with its
// fixed order of random draws, per game.
#include "fx/particles/Spawn.h"

#include "core/Random.h"
#include "fx/Colors.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;

// Seeding the global generator and a DrawSequence with this same value lets a test work out the
// expected numbers from the very stream the tested code will consume.
constexpr std::uint32_t SpawnSeed = 0x13579BDFu;

// Counts the generator steps from the seed to the current global state. The count is meaningful
// only if the global state was set to that same seed before the tested call.
int DrawsSince(std::uint32_t seed) {
    return StepsBetween(seed, Engine::Core::RandomState());
}

TEST(ParticleSpawn, WrapToUInt32IsDefinedForEveryValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // A plain C++ cast from a double outside the target range is undefined, so the rule is pinned
    // here: NaN and infinities give 0, other values lose their fraction and wrap modulo 2^32. -1.5
    // becomes -1 and then 0xFFFFFFFF; 4294967301 is 2^32 + 5 and gives 5.
    const struct {
        double in;
        std::uint32_t out;
    } cases[] = {
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
        {3.9, 3},
        {-1.5, 0xFFFFFFFFu},
        {2147483648.0, 0x80000000u},
        {-2147483648.0, 0x80000000u},
        {4294967301.0, 5},
        {-4294967297.0, 0xFFFFFFFFu},
        {1e20, 1661992960u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::WrapToUInt32(c.in), c.out) << c.in;
}

TEST(ParticleSpawn, LifeStartsInTheFirstPhaseThatLasts) {
    struct Case {
        const char* name;
        P::LifeTiming timing;
        int draws;
        std::uint8_t phase;
    };
    // Draw counts matter as much as phases, since an extra draw would shift every later random
    // value. An all-zero fade-in costs no draw, as the first case reaches life after one. The
    // fade-out case costs two: the life range of 0 to 0 is drawn first, yields nothing, and only
    // then comes the fade-out.
    const Case cases[] = {
        {"no fade-in range starts alive", {0, 0, 2, 4, 1, 1}, 1, P::PhaseLife},
        {"a fade-in", {0.5f, 1, 2, 4, 1, 1}, 1, P::PhaseFadeIn},
        {"nothing lasts: alive with no time", {0, 0, 0, 0, 0, 0}, 1, P::PhaseLife},
        {"only a fade-out", {0, 0, 0, 0, 1, 3}, 2, P::PhaseFadeOut},
        {"a fade-in of 0 goes on to life", {0, -0.0f, 0, 0, 0, 0}, 1, P::PhaseLife},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomStateScope seed{SpawnSeed};
        DrawSequence draws{SpawnSeed};
        float d = 0.0f;
        for (int i = 0; i < c.draws; ++i) {
            // Reads the six timing floats as three min/max pairs in a row, starting at fadeInMin,
            // so the fields must stay adjacent and in phase order. The pair of the final phase is
            // used for every pass; with two draws the first result is overwritten and only
            // advances the sequence.
            const float* range = &c.timing.fadeInMin + 2 * (c.phase == P::PhaseFadeOut ? 2 : c.phase);
            d = draws.Between(range[0], range[1]);
        }
        P::Particle p = P::SpawnDefaults();
        // Both marks are set beforehand so that the zeros checked below prove StartLifePhases
        // clears them.
        p.forceMark = 1;
        p.skipLife = 1;
        P::StartLifePhases(p, c.timing);
        EXPECT_EQ(DrawsSince(SpawnSeed), c.draws);
        EXPECT_EQ(p.phase, c.phase);
        EXPECT_EQ(p.phaseTimeLeft, d);
        // The rate is the reciprocal of the drawn time, so a phase of 2 seconds advances by 0.5
        // per second. A time of zero gets rate 0 instead of a division by zero.
        EXPECT_EQ(p.phaseRate, d > 0 ? 1.0f / d : 0.0f);
        EXPECT_EQ(p.forceMark, 0);
        EXPECT_EQ(p.skipLife, 0);
    }
}

TEST(ParticleSpawn, RotationsPackAngleSignAndSpin) {
    // Equal minimum and maximum make the result independent of the draws. The angle takes the top
    // ten bits at 1024 steps a turn: pi gives 512, and 512 << 22 is 0x80000000. Bit 15 is the sign
    // of the spin and the low 15 bits its size at 10430.378 per unit, so -1 gives 0x8000 | 10430.
    // A whole turn gives 1024, whose only set bit is shifted out.
    const struct {
        P::RotationRange range;
        std::uint32_t packed;
    } cases[] = {
        {{3.1415927f, 3.1415927f, -1, -1}, 0x80000000u | 0x8000u | 10430u},
        {{6.2831855f, 6.2831855f, 0.5f, 0.5f}, 5215u}, // a whole turn wraps to angle 0
        {{0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        RandomStateScope seed{SpawnSeed};
        EXPECT_EQ(P::PackRotation(c.range), c.packed);
        // Two draws are spent even on ranges with a single value, so the position in the random
        // stream does not depend on the range contents.
        EXPECT_EQ(DrawsSince(SpawnSeed), 2);
    }
}

TEST(ParticleSpawn, ColoursArePickedAndRetintedWhileBloodIsOff) {
    P::ColorRecord record;
    for (int i = 0; i < 4; ++i) {
        record.minimum[i] = 0x00000000u + static_cast<std::uint32_t>(i);
        record.maximum[i] = 0xFFFFFFFFu;
    }
    struct Case {
        const char* name;
        P::ColorFlags flags;
        int draws;
    };
    const Case cases[] = {
        {"the minimum colours", {}, 0},
        {"one draw per colour", {1, 0}, 4},
        {"one draw for all four", {1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomStateScope seed{SpawnSeed};
        DrawSequence draws{SpawnSeed};
        std::uint32_t want[4];
        float r = 0.0f;
        for (int i = 0; i < 4; ++i) {
            // With oneFactor the number drawn for colour 0 stays in r and blends all four;
            // otherwise each colour gets a fresh one. Without randomPick nothing is drawn.
            if (c.flags.randomPick && (i == 0 || !c.flags.oneFactor))
                r = draws.Next();
            want[i] = c.flags.randomPick ? Engine::FX::BlendColor(record.minimum[i], record.maximum[i], r)
                                         : record.minimum[i];
        }
        std::uint32_t out[4];
        P::PickColors(out, record, c.flags, false);
        EXPECT_EQ(DrawsSince(SpawnSeed), c.draws);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], want[i]) << i;
    }

    // The re-tint keeps alpha and each colour's own lightness; grey stays grey; blood on leaves all.
    P::ColorRecord tinted;
    tinted.minimum[0] = 0x000000FFu; // red in byte 0
    tinted.minimum[1] = 0x803CC80Au; // bytes 10, 200, 60 with alpha 0x80
    tinted.minimum[2] = 0x40808080u; // grey
    tinted.minimum[3] = 0x00000000u;
    P::ColorFlags retint;
    retint.bloodTint = 1;
    std::uint32_t out[4];
    P::PickColors(out, tinted, retint, false);
    // The hue changes while the largest and smallest channel keep their values. Colour 1 goes from
    // bytes 10, 200, 60 to 200, 140, 10, so the sum of 200 and 10, and with it the lightness, is
    // unchanged. Grey has equal channels and thus no hue to turn.
    EXPECT_EQ(out[0], 0x0000AEFFu); // bytes 255, 174, 0
    EXPECT_EQ(out[1], 0x800A8CC8u); // bytes 200, 140, 10
    EXPECT_EQ(out[2], 0x40808080u);
    EXPECT_EQ(out[3], 0u);
    P::PickColors(out, tinted, retint, true);
    EXPECT_EQ(out[0], 0x000000FFu);
    EXPECT_EQ(P::HueChannel(0, 255, 420.0), 255); // 60 degrees after the wrap
}

// Every part of the birth in its order of draws: colours (4), fade-in (1), size and radius (2), phase and
// variant (2), rectangle (2), velocity (1), three rotations (6).
TEST(ParticleSpawn, TheWholeBirthDrawsInItsFixedOrder) {
    WorldBuilder world{1};
    vur::ziz::GameObject& source = world.Object().Get();
    const P::SpawnContext spawn = SpawnContextBuilder{1}
                                      .Shape(1, 2.0f, 3.0f)
                                      .Speed(0, 1.0f, 5.0f)
                                      .Sizes(0.5f, 1.5f, 0.1f, 0.2f)
                                      .Timing({0.5f, 1.0f, 2, 3, 1, 2})
                                      .Rotation(0, 0, 1, -2, 2)
                                      .Rotation(1, 1, 2, 0, 1)
                                      .Rotation(2, 2, 3, -1, 0)
                                      .Colors({1, 2, 3, 4}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000})
                                      // rotation, extra rotations, flutter (random phase), random colours
                                      .Flags(1u << 12 | 1u << 28, 1u << 20 | 1u << 21)
                                      .Build();
    P::EmitterFrame frame;
    frame.origin = {1, 2, 3};
    RandomStateScope seed{SpawnSeed};
    DrawSequence d{SpawnSeed};
    std::uint32_t colors[4];
    // From here to the rotations each statement takes its draws in the order InitializeParticle
    // does. Moving a line, or merging two draws into one expression with unspecified evaluation
    // order, would give other expected values.
    for (int i = 0; i < 4; ++i)
        colors[i] = Engine::FX::BlendColor(spawn.colors.minimum[i], spawn.colors.maximum[i], d.Next());
    const float fadeIn = d.Between(0.5f, 1.0f);
    const float size = d.Between(0.5f, 1.5f);
    const float radius = d.Between(0.1f, 0.2f);
    const float phaseTime = d.Next() * 6.28f;
    // The variant is the low two bits of a raw draw, 0 to 3, and uses up one step like any other
    // draw.
    const int variant = d.Raw() & 3;
    const float x = d.Signed() * 2.0f;
    const float z = d.Signed() * 3.0f;
    const float speed = d.Between(1, 5);
    P::RotationRange ranges[3] = {{0, 1, -2, 2}, {1, 2, 0, 1}, {2, 3, -1, 0}};
    std::uint32_t rotations[3];
    for (int i = 0; i < 3; ++i) {
        // The angle comes before the spin, each in its own statement. The packing is written out
        // here instead of calling PackRotation, so a mistake there cannot hide in the expected
        // value.
        const float angle = d.Between(ranges[i].angleMin, ranges[i].angleMax);
        const float spin = d.Between(ranges[i].spinMin, ranges[i].spinMax) * 10430.378f;
        rotations[i] = (P::WrapToUInt32(angle * 162.97466f) << 22) | (spin < 0 ? 0x8000u : 0u) |
                       (P::WrapToUInt32(std::fabs(spin)) & 0x7FFFu);
    }

    P::Particle p = P::SpawnDefaults();
    P::RotationEntry rotationEntry;
    P::ColorEntry colorEntry;
    P::EmissionContext context;
    context.source = &source;
    P::InitializeParticle(context, p, &rotationEntry, &colorEntry, frame, spawn, {}, true);
    // 4 + 1 + 2 + 2 + 2 + 1 + 6 = 18. The first check counts what the birth consumed and the
    // second what the expected values consumed; they must agree for the comparisons below to line
    // up.
    EXPECT_EQ(DrawsSince(SpawnSeed), 18);
    EXPECT_EQ(d.Taken(), 18);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colorEntry.colors[i], colors[i]) << i;
    EXPECT_EQ(p.phase, P::PhaseFadeIn);
    EXPECT_EQ(p.phaseTimeLeft, fadeIn);
    EXPECT_EQ(p.drawSize, size);
    EXPECT_EQ(p.radius, radius);
    EXPECT_EQ(p.phaseTime, phaseTime);
    EXPECT_EQ(p.variant, variant);
    // The rectangle spreads over x and z around the frame's origin, so y stays at 2. These values
    // pass through further arithmetic and are compared with a float tolerance, unlike the plain
    // draws above.
    EXPECT_FLOAT_EQ(p.position.x, 1 + x);
    EXPECT_FLOAT_EQ(p.position.y, 2);
    EXPECT_FLOAT_EQ(p.position.z, 3 + z);
    EXPECT_FLOAT_EQ(p.velocity.y, -speed);
    // The first rotation lives in the particle itself and the two extra ones in its side entry, so
    // index 0 of the entry is rotation 1.
    EXPECT_EQ(p.rotation, rotations[0]);
    EXPECT_EQ(rotationEntry.rotations[0], rotations[1]);
    EXPECT_EQ(rotationEntry.rotations[1], rotations[2]);
    EXPECT_EQ(p.onBone, 0); // no target
}

TEST(ParticleSpawn, TheMeshNormalVelocityJittersAlwaysInTheFirstGameOnly) {
    WorldBuilder world{1};
    vur::ziz::GameObject& source = world.Object().Get();
    MeshKit mesh = MeshKit::Quad(1.0f);
    struct Case {
        int game;
        float jitter;
        int jitterDraws;
    };
    // Game 0 spends three jitter draws even when the jitter is zero, which matters for every draw
    // that follows. Game 2 spends them only for a non-zero jitter.
    for (const Case& c : {Case{0, 0.0f, 3}, Case{1, 0.0f, 0}, Case{2, 0.0f, 0}, Case{2, 0.25f, 3}}) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " jitter " << c.jitter);
        // Shape kind 1 with no extents: the size, radius and the two placement draws come first.
        const P::SpawnContext spawn =
            SpawnContextBuilder{c.game}.Shape(1, 0).Speed(4, 2, 2, c.jitter, c.jitter).Build();
        RandomStateScope seed{SpawnSeed};
        P::Particle p = P::SpawnDefaults();
        P::InitializeParticle(mesh.ContextFor(source), p, nullptr, nullptr, {}, spawn, {}, true);
        // One life draw, two for size and radius, two for placement, one for speed, then the
        // jitter. No colour or rotation flags are set, which is also why the side entries may be
        // null here.
        EXPECT_EQ(DrawsSince(SpawnSeed), 1 + 2 + 2 + 1 + c.jitterDraws);
        // The jitter range is a single value, so each axis gains exactly that much: with 0.25 the
        // speed of 2 along z becomes 2.25, and x goes from 0 to 0.25.
        EXPECT_FLOAT_EQ(p.velocity.z, 2 + c.jitter);
        EXPECT_FLOAT_EQ(p.velocity.x, c.jitter);
    }
}

TEST(ParticleSpawn, EmitterVelocityAndTheObjectsRotationOnlyInTheLaterGames) {
    WorldBuilder world{1};
    vur::ziz::GameObject& source = world.Object().Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}).Get();
    P::EmissionContext context;
    context.source = &source;
    for (int game : {0, 1}) {
        SCOPED_TRACE(game);
        // Along -row 1 at speed 2, plus (1, 1, 1), then turned by the object.
        const P::SpawnContext spawn =
            SpawnContextBuilder{game}.Shape(6, 0).Speed(0, 2, 2).Flags(0, 1u << 13 | 1u << 14).Build();
        P::Particle p = P::SpawnDefaults();
        P::InitializeParticle(context, p, nullptr, nullptr, {}, spawn, {1, 1, 1}, true);
        // Game 0 keeps the bare (0, -2, 0). In game 1 adding (1, 1, 1) gives (1, -1, 1), and as a
        // row vector times the object's matrix that is (0, 1, 0) + (1, 0, 0) + (0, 0, 1) = (1, 1,
        // 1). Turning first and adding afterwards would give (3, 1, 1) instead.
        const Vec3 want = game == 0 ? Vec3{0, -2, 0} : Vec3{1, 1, 1};
        EXPECT_FLOAT_EQ(p.velocity.x, want.x);
        EXPECT_FLOAT_EQ(p.velocity.y, want.y);
        EXPECT_FLOAT_EQ(p.velocity.z, want.z);
    }
}

TEST(ParticleSpawn, ABoneTargetStoresTheOffsetWrappedToSixteenBits) {
    const P::SpawnContext spawn = SpawnContextBuilder{1}.Shape(6, 0).Offset(-2, 0.5f, 0).Build();
    const Engine::World::TransformValue target = Engine::World::TransformValue::Identity();
    P::EmissionContext context;
    context.target = &target;
    context.targetByte = 7;
    P::Particle p = P::SpawnDefaults();
    P::InitializeParticle(context, p, nullptr, nullptr, {}, spawn, {}, true);
    // The offset is subtracted from the origin, so -2 ends up at +2.
    EXPECT_FLOAT_EQ(p.position.x, 2);
    EXPECT_FLOAT_EQ(p.position.y, -0.5f);
    EXPECT_EQ(p.boneOffset[0], -2); // 65534 in 16 bits
    // Components are scaled by 32767 and cut toward zero: -0.5 gives -16383.5 and is stored as
    // -16383. Only offsets from -1 to 1 survive this; the 2 in x does not, and reads back as a
    // tiny negative number.
    EXPECT_EQ(p.boneOffset[1], -16383);
    EXPECT_EQ(p.boneOffset[2], 0);
    EXPECT_EQ(p.bone, 7);
    EXPECT_EQ(p.onBone, 1);
}

} // namespace
