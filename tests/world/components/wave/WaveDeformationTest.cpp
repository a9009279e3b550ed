// Wave deformers: the section, parameter noise, fixed-tick stepping, the speed response, the wave added
// to positions and the per-draw application over vertex ranges.
#include "world/components/wave/WaveDeformation.h"

#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "support/WaveTrailKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace W = Engine::FX::WaveDeformation;
using Engine::Math::FastSin;
using Engine::Math::Vec3;

constexpr float Pi = std::numbers::pi_v<float>;

// A read's outcome together with how far the cursor moved, so a test can check the section's
// length as well as its fields.
struct ReadResult {
    bool ok;
    std::size_t consumed;
};

// ReadSection moves the cursor it is given, so the distance from the start of the buffer is the
// number of bytes it took. The end pointer passed along is the exact end of the vector, which lets
// the tests cut a section short simply by passing fewer bytes.
ReadResult Read(W::Deformer& d, const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t* at = bytes.data();
    const bool ok = W::ReadSection(d, at, bytes.data() + bytes.size());
    return {ok, static_cast<std::size_t>(at - bytes.data())};
}

// The reader takes the game from the global application state and not from an argument, so each
// case sets gameIndex before reading and the test puts the old value back afterwards. The section
// is built for the same game, as both sides have to agree on which fields are present.
TEST(WaveSection, FieldsFollowTheVersionTheFlagsAndTheGame) {
    struct Case {
        int game;
        std::uint32_t version, flags;
        // Bytes the reader must consume. From version 26 each of the three parameters takes four
        // floats instead of one, which adds 3 x 3 x 4 = 36 bytes: 28 becomes 64. The speed limit
        // adds 4 more for 68, and smoothing another 4 for 72. Versions 20 and 25 both take 28
        // bytes, though just the latter yields a range id.
        std::size_t size;
        // Decoded from the flags. For example 0x18 has bits 3 and 4 set, giving cross 1 and weight
        // mode 1 with no axis, while 0x71 has bits 0, 4, 5 and 6 set, giving axis 1, weight mode 2
        // and the animated mark.
        std::uint32_t axis, cross, weight;
        std::uint8_t animated;
        std::int32_t rangeId;
        float speedLimit, smoothing;
    } cases[] = {
        {1, 20, 0x5, 28, 1, 0, 0, 0, -1, 0.0f, 1.0f}, // bit 0 wins over bit 2; no range id before 25
        {1, 25, 0x2, 28, 2, 0, 0, 0, 7, 0.0f, 1.0f},  // one float per parameter, range id used
        {1, 26, 0x4, 64, 3, 0, 0, 0, 7, 0.0f, 1.0f},  // four floats per parameter
        {1, 26, 0x18, 64, 0, 1, 1, 0, 7, 0.0f, 1.0f}, // cross, weight by alpha, axis off
        {1, 26, 0x71, 64, 1, 0, 2, 1, 7, 0.0f, 1.0f}, // inverted weight, animated
        {1, 28, 0x1, 64, 1, 0, 0, 0, 7, 0.0f, 1.0f},  // speed response never read outside the third game
        {2, 27, 0x1, 68, 1, 0, 0, 0, 7, 3.0f, 1.0f},  // speed limit only
        {2, 28, 0x1, 72, 1, 0, 0, 0, 7, 3.0f, 0.25f}, // and smoothing
    };
    const int savedGame = Engine::Core::App().gameIndex;
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        WaveSectionSpec spec;
        spec.version = c.version;
        spec.flags = c.flags;
        spec.phase = 1.5f;
        spec.parameters = {{{0.5f, 0.75f, 2, 3}, {4, 5, 6, 7}, {0.2f, 0.3f, 1, 1}}};
        spec.rangeId = 7;
        // The spec carries 3.0 and 0.25 in each case, so a row that expects 0.0 and 1.0 checks
        // that the deformer keeps its defaults when the version or the game has no such field. The
        // same goes for the range id, where -1 is the value left in place.
        spec.speedLimit = 3.0f;
        spec.smoothing = 0.25f;
        W::Deformer d;
        const ReadResult r = Read(d, WaveSection(spec, c.game));
        ASSERT_TRUE(r.ok) << c.version;
        EXPECT_EQ(r.consumed, c.size) << c.version;
        EXPECT_EQ(d.axisMode, c.axis) << c.version;
        EXPECT_EQ(d.cross, c.cross) << c.version;
        EXPECT_EQ(d.weightMode, c.weight) << c.version;
        EXPECT_EQ(d.animated, c.animated) << c.version;
        EXPECT_EQ(d.vertexRangeId, c.rangeId) << c.version;
        EXPECT_EQ(d.speedLimit, c.speedLimit) << c.version;
        EXPECT_EQ(d.smoothing, c.smoothing) << c.version;
        EXPECT_EQ(d.phase, 1.5f);
        // A single float fills both bounds, which makes the parameter constant, and the noise
        // values become 1. The 0.75 and 0.3 given as maxima must therefore not show up here.
        if (c.version < 26) {
            EXPECT_EQ(d.amplitudeParameter.minimum, 0.5f);
            EXPECT_EQ(d.amplitudeParameter.maximum, 0.5f);
            EXPECT_EQ(d.amplitudeParameter.noiseAmplitude, 1.0f);
            EXPECT_EQ(d.amplitudeParameter.noiseFrequency, 1.0f);
            EXPECT_EQ(d.speedParameter.maximum, 0.2f);
        } else {
            EXPECT_EQ(d.amplitudeParameter.maximum, 0.75f);
            EXPECT_EQ(d.frequencyParameter.noiseFrequency, 7.0f);
        }
    }
    Engine::Core::App().gameIndex = savedGame;
}

// A failed read must be all or nothing. The whole section is 72 bytes, and even at 71, where
// nearly all of it is present, neither the phase nor the range id set beforehand may change.
TEST(WaveSection, AShortSectionFailsAndKeepsTheDeformer) {
    const int savedGame = Engine::Core::App().gameIndex;
    Engine::Core::App().gameIndex = 2;
    WaveSectionSpec spec;
    spec.version = 28;
    const std::vector<std::uint8_t> whole = WaveSection(spec, 2);
    for (std::size_t size : {std::size_t{0}, std::size_t{11}, std::size_t{60}, whole.size() - 1}) {
        W::Deformer d;
        d.phase = 2.0f;
        d.vertexRangeId = 4;
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_FALSE(Read(d, cut).ok) << size;
        EXPECT_EQ(d.phase, 2.0f);
        EXPECT_EQ(d.vertexRangeId, 4);
    }
    // No float checks: a NaN phase is taken as it is.
    spec.phase = NAN;
    W::Deformer d;
    EXPECT_TRUE(Read(d, WaveSection(spec, 2)).ok);
    // NaN compares unequal to itself, so an equality check could not confirm that the value came
    // through.
    EXPECT_TRUE(std::isnan(d.phase));
    Engine::Core::App().gameIndex = savedGame;
}

// Equal bounds give exactly that value at any time, and a minimum above the maximum gives the
// minimum: bounds 2 and 1 yield 2. Between proper bounds the value moves with time but never
// leaves them.
TEST(WaveParameter, EvaluationStaysWithinItsBoundsAndTheMinimumWins) {
    const W::Parameter constant{0.5f, 0.5f, 1.0f, 1.0f};
    const W::Parameter ranged{1.0f, 3.0f, 1.0f, 0.7f};
    const W::Parameter reversed{2.0f, 1.0f, 1.0f, 1.0f};
    bool varied = false;
    for (double t = 0.0; t < 20.0; t += 0.37) {
        EXPECT_EQ(W::EvaluateParameter(constant, t, 77.33), 0.5f);
        EXPECT_EQ(W::EvaluateParameter(reversed, t, 0.0), 2.0f);
        const float v = W::EvaluateParameter(ranged, t, 177.66);
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 3.0f);
        // A result stuck at 2, the middle of the range, would satisfy both bounds, so at least one
        // of the 55 samples has to stray from it by more than 0.01.
        varied = varied || std::fabs(v - 2.0f) > 0.01f;
    }
    EXPECT_TRUE(varied);
}

class WaveObjects : public ::testing::Test {
protected:
    WorldBuilder world{1};

    // Adds a modifier of kind 1 to a new object and returns the object with the modifier's own
    // payload, not a copy. Tests set fields through the second pointer and then call functions
    // that get the object alone, which find the same deformer through its modifier list.
    std::pair<vur::ziz::GameObject*, W::Deformer*> Deforming() {
        vur::ziz::GameObject& o = world.Object().Get();
        C::Modifier& m = AddKindModifier(o, 1);
        return {&o, C::PayloadAs<W::Deformer>(m)};
    }
};

// Time is collected in the accumulator and spent in ticks of 1/30 s, each of which moves the phase
// by the speed. What is left over waits for the next step, so the phase does not depend on how the
// time was divided.
TEST_F(WaveObjects, AStepAdvancesWholeTicksAndKeepsTheRest) {
    auto [o, d] = Deforming();
    d->speed = 0.5f;
    // 0.05 s is one and a half ticks: one is run and half a tick, 1/60 s, stays behind.
    W::StepDeformers(o, 0.05, 1.0);
    EXPECT_NEAR(d->accumulator, 1.0 / 60.0, 1e-12);
    EXPECT_NEAR(d->phase, 0.5f, 1e-6f); // one tick: 1/30 x 30 x speed
    // The 1/60 s kept from before plus this 1/60 s make one full tick, taking the phase from 0.5
    // to 1.0. The remainder is compared exactly, because a tiny rounding residue would carry into
    // later steps.
    W::StepDeformers(o, 1.0 / 60.0, 1.05);
    EXPECT_EQ(d->accumulator, 0.0); // the rest becomes exactly 0
    EXPECT_NEAR(d->phase, 1.0f, 1e-6f);
    // A backward step runs ticks backwards.
    W::StepDeformers(o, -1.0 / 30.0, 1.0);
    EXPECT_NEAR(d->phase, 0.5f, 1e-6f);
    // The phase wraps once into [0, 2 pi].
    d->phase = 2.0f * Pi - 0.1f;
    W::StepDeformers(o, 1.0 / 30.0, 2.0);
    // 2 pi - 0.1 plus one tick of 0.5 is 2 pi + 0.4, which wraps to 0.4.
    EXPECT_NEAR(d->phase, 0.4f, 1e-5f);
}

// A zero or non-finite step, a non-finite time, an excluded object or a modifier with a state bit
// set must each leave both the phase and the accumulator alone. A NaN let into the accumulator
// would stay there, since adding to NaN gives NaN again.
TEST_F(WaveObjects, StepsThatMustNotAdvanceLeaveTheDeformer) {
    auto [o, d] = Deforming();
    C::Modifier& m = *o->modifiers.front();
    struct Case {
        double dt, t;
        // Goes to the object's excluded state, whereas the flags below go to the modifier, so the
        // two ways of stopping a step are tried separately.
        std::uint8_t suspended;
        std::uint32_t flags;
    } cases[] = {{0.0, 1.0, 0, 0},
                 {NAN, 1.0, 0, 0},
                 {INFINITY, 1.0, 0, 0},
                 {0.1, NAN, 0, 0},
                 {0.1, 1.0, 1, 0},
                 {0.1, 1.0, 0, C::ModifierActive},
                 {0.1, 1.0, 0, C::ModifierSuspended}};
    for (const Case& c : cases) {
        o->state.excluded = c.suspended;
        m.flags = c.flags;
        W::StepDeformers(o, c.dt, c.t);
        EXPECT_EQ(d->phase, 0.0f) << c.dt;
        EXPECT_EQ(d->accumulator, 0.0) << c.dt;
    }
    o->state.excluded = 0;
    m.flags = 0;
}

// Each parameter has equal bounds, so the noise cannot shift the result and the values can be
// compared exactly. The phase reaches 0.25 within the same step, which means the speed is
// evaluated before the tick uses it. The base amplitude is written too, as the speed response
// scales from it.
TEST_F(WaveObjects, AnimatedDeformersTakeTheirValuesFromTheParameters) {
    auto [o, d] = Deforming();
    d->animated = 1;
    d->amplitudeParameter = {2.0f, 2.0f, 1.0f, 1.0f};
    d->frequencyParameter = {3.0f, 3.0f, 1.0f, 1.0f};
    d->speedParameter = {0.25f, 0.25f, 1.0f, 1.0f};
    W::StepDeformers(o, 1.0 / 30.0, 5.0);
    EXPECT_EQ(d->amplitude, 2.0f);
    EXPECT_EQ(d->baseAmplitude, 2.0f);
    EXPECT_EQ(d->frequency, 3.0f);
    EXPECT_NEAR(d->phase, 0.25f, 1e-6f);
}

// The target amplitude is the base amplitude times 1 - speed / limit, with the speed measured from
// the position of the previous call. Smoothing is the share of the way moved towards that target
// per call, so 1 arrives at once. Each call stores its position, which makes the order of the
// calls below matter.
TEST_F(WaveObjects, TheSpeedResponseCalmsAMovingOwner) {
    W::Deformer d;
    d.speedLimit = 2.0f;
    d.smoothing = 1.0f;
    d.baseAmplitude = 1.0f;
    W::ApplySpeedResponse(d, {0.05f, 0, 0}, 0.05); // 1 unit per second: half the limit
    EXPECT_NEAR(d.amplitude, 0.5f, 1e-6f);
    EXPECT_NEAR(d.smoothedAmplitude, 0.5f, 1e-6f);
    W::ApplySpeedResponse(d, {0.05f, 0, 0}, 0.05); // standing still: the full wave
    EXPECT_NEAR(d.amplitude, 1.0f, 1e-6f);
    // A move of 1/15 in 1/30 s is 2 units per second, exactly the limit, so the wave dies out.
    // Without the substitute step length the speed would be a division by zero.
    W::ApplySpeedResponse(d, {0.05f + 1.0f / 15.0f, 0, 0}, 0.0); // a zero step counts as 1/30 s
    EXPECT_NEAR(d.amplitude, 0.0f, 1e-5f);
    d.smoothing = 0.5f;
    // The owner has not moved, so the target is the full 1; from 0 with smoothing 0.5 the
    // amplitude gets to 0.5.
    W::ApplySpeedResponse(d, {0.05f + 1.0f / 15.0f, 0, 0}, 0.05); // halfway to the still value
    EXPECT_NEAR(d.amplitude, 0.5f, 1e-5f);
    // Off without a speed limit, and for a step that is not finite.
    W::Deformer off;
    W::ApplySpeedResponse(off, {5, 0, 0}, 0.05);
    EXPECT_EQ(off.amplitude, 1.0f);
    d.speedLimit = 2.0f;
    const float before = d.amplitude;
    W::ApplySpeedResponse(d, {50, 0, 0}, NAN);
    EXPECT_EQ(d.amplitude, before);
}

// Unlike StepDeformers, StepAndCopy advances by the exact time with no ticks, then hands out
// deformers by value.
TEST_F(WaveObjects, CopiesForEmittedParticlesAdvanceOnceAndAreIndependent) {
    auto [o, d] = Deforming();
    d->speed = 0.5f;
    d->amplitudeParameter.minimum = 0.75f;
    std::vector<W::Deformer> copies(3);
    W::StepAndCopy(o, {1, 2, 3}, 0.05, 1.0, copies);
    // The vector went in with three elements and comes back with one, so its contents are replaced
    // and not added to.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NEAR(d->phase, 0.75f, 1e-6f); // 0.05 x 30 x speed, no ticks
    EXPECT_EQ(d->amplitude, 0.75f);
    EXPECT_EQ(copies[0].phase, d->phase);
    // Changing the object's deformer after the copy must not reach the copy, whose phase stays at
    // 0.75.
    d->phase = 0.0f;
    EXPECT_NEAR(copies[0].phase, 0.75f, 1e-6f);
    // A zero step still copies, without advancing.
    W::StepAndCopy(o, {1, 2, 3}, 0.0, 1.0, copies);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].phase, 0.0f);
}

// Rebinding sets the running values back to the parameters' minima and clears the accumulator and
// the previous position, but leaves the phase, so the wave goes on from where it stood.
TEST_F(WaveObjects, RebindingRestoresTheMinimaAndKeepsThePhase) {
    auto [o, d] = Deforming();
    d->amplitudeParameter = {0.3f, 0.9f, 1, 1};
    d->frequencyParameter = {2.0f, 4.0f, 1, 1};
    d->speedParameter = {0.2f, 0.4f, 1, 1};
    d->phase = 1.25f;
    // 0.6 lies strictly between the bounds 0.3 and 0.9, so a value that was not reset cannot pass
    // for either of them.
    d->amplitude = d->smoothedAmplitude = d->baseAmplitude = 0.6f;
    d->accumulator = 0.01;
    d->previousPosition = {1, 2, 3};
    C::RebindModifier(o, o->modifiers.front());
    EXPECT_EQ(d->amplitude, 0.3f);
    EXPECT_EQ(d->smoothedAmplitude, 0.3f);
    EXPECT_EQ(d->baseAmplitude, 0.3f);
    EXPECT_EQ(d->frequency, 2.0f);
    EXPECT_EQ(d->speed, 0.2f);
    EXPECT_EQ(d->accumulator, 0.0);
    EXPECT_EQ(d->previousPosition.x, 0.0f);
    EXPECT_EQ(d->phase, 1.25f);
}

// Builds a deformer from its axis, frequency, amplitude and phase and leaves the rest at the
// defaults; tests that need cross waves, a weight mode or a range id set them on top.
W::Deformer Plain(std::uint32_t axis, float f, float a, float ph) {
    W::Deformer d;
    d.axisMode = axis;
    d.frequency = f;
    d.amplitude = a;
    d.phase = ph;
    return d;
}

// The coordinate along the chosen axis drives the wave and stays put, while the other two are
// displaced, the later one a quarter turn ahead. For axis 3 the angle is 3 x 2 + 0.3 = 6.3.
// Expected values use FastSin, because the standard sine could differ by more than the comparison
// allows.
TEST(WaveApply, EachFormMovesTheComponentsItNames) {
    struct Case {
        const char* name;
        W::Deformer d;
        Vec3 expected;
    } cases[] = {
        {"axis 1", Plain(1, 1, 1, 0), {1, 2 + FastSin(1), 3 + FastSin(1 + Pi / 2)}},
        {"axis 2", Plain(2, 1, 1, 0), {1 + FastSin(2), 2, 3 + FastSin(2 + Pi / 2)}},
        {"axis 3 with phase",
         Plain(3, 2, 0.5f, 0.3f),
         {1 + FastSin(6.3f) * 0.5f, 2 + FastSin(6.3f + Pi / 2) * 0.5f, 3}},
        {"off", Plain(0, 1, 1, 0), {1, 2, 3}},
    };
    for (Case& c : cases) {
        std::vector<float> p{1, 2, 3};
        W::Apply(c.d, nullptr, 0, 1, p);
        EXPECT_FLOAT_EQ(p[0], c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(p[1], c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(p[2], c.expected.z) << c.name;
    }
    // Cross waves: along the axis for modes 1 and 2, a standing wave on Z for mode 3.
    W::Deformer cross = Plain(2, 1, 1, 0.5f);
    cross.cross = 1;
    std::vector<float> p{1, 2, 3};
    W::Apply(cross, nullptr, 0, 1, p);
    // With cross set, the axis coordinate itself moves by the sum of two waves driven by the other
    // two: 3 + 0.5 and 1 + 0.5.
    EXPECT_FLOAT_EQ(p[1], 2 + FastSin(3.5f) + FastSin(1.5f));
    cross.axisMode = 3;
    p = {1, 2, 3};
    W::Apply(cross, nullptr, 0, 1, p);
    // Here the phase scales the whole wave instead of shifting it, so the crests stay in place.
    // The phase of 0.5 matters, since sin(0) would flatten the result and prove nothing.
    EXPECT_FLOAT_EQ(p[2], 3 + (FastSin(2) + FastSin(1)) * (2 * FastSin(0.5f)));
    EXPECT_FLOAT_EQ(p[0], 1);
}

// Weight mode 1 scales the wave by alpha / 256 and mode 2 by one minus that, so alpha 255 gives
// 255/256 and 1/256. Both vertices sit at the origin, which leaves the phase as the whole angle.
TEST(WaveApply, VertexAlphaWeightsTheWaveOnlyWithAColourPerVertex) {
    WaveMesh mesh({{0, 0, 0}, {0, 0, 0}}, 255);
    W::Deformer d = Plain(1, 1, 2, Pi / 2); // sin(ph) = 1
    struct Case {
        std::uint32_t mode;
        // One colour for two vertices is not a colour per vertex, so the third case gets the full
        // amplitude of 2 although mode 2 is set.
        std::size_t colours;
        float expected;
    } cases[] = {{1, 2, 2 * 255.0f / 256.0f}, {2, 2, 2 / 256.0f}, {2, 1, 2}, {0, 2, 2}};
    for (const Case& c : cases) {
        mesh.mesh.colours.resize(c.colours, 0xFF000000u);
        d.weightMode = c.mode;
        std::vector<float> p(6, 0.0f);
        W::Apply(d, &mesh.mesh, 0, 2, p);
        EXPECT_NEAR(p[1], FastSin(Pi / 2) * c.expected, 1e-6f) << c.mode << " " << c.colours;
        EXPECT_NEAR(p[4], FastSin(Pi / 2) * c.expected, 1e-6f) << c.mode << " " << c.colours;
    }
}

// The range starts at vertex 1 and claims to end at 50 while the buffer holds two vertices. Vertex
// 0 lies before the start and stays still, vertex 1 moves, and the loop must not run past the
// buffer.
TEST(WaveApply, AnEndBeyondThePositionsStopsAtTheirEnd) {
    std::vector<float> p(6, 0.0f);
    W::Apply(Plain(1, 1, 1, Pi / 2), nullptr, 1, 50, p);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_NE(p[4], 0.0f);
}

TEST_F(WaveObjects, ApplyingToAMeshCopiesOnceAndWavesEachDeformersRange) {
    vur::ziz::GameObject& o = world.Object().Get();
    WaveMesh mesh = WaveGrid(4, 2); // 8 vertices
    mesh.starts = {0, 3, 6};
    // Each entry pairs a range id with an index into starts. Id 20 maps to index 1, so vertices 3
    // up to but not including 6; id 30 maps to the last start, which has no successor and runs to
    // the vertex count, 8. An unknown id such as 99, or -1, waves the whole mesh.
    mesh.entries = {{10, 0}, {20, 1}, {30, 2}};
    const std::vector<float> source = mesh.mesh.positions;
    struct Case {
        std::int32_t id;
        std::uint32_t first, end;
    } cases[] = {{20, 3, 6}, {30, 6, 8}, {99, 0, 8}, {-1, 0, 8}};
    for (const Case& c : cases) {
        o.modifiers.clear();
        C::Modifier& m = AddKindModifier(o, 1);
        *C::PayloadAs<W::Deformer>(m) = Plain(1, 1, 1, Pi / 2);
        C::PayloadAs<W::Deformer>(m)->vertexRangeId = c.id;
        // The filler of -7 shows that vertices outside the range are copied from the source too,
        // not just skipped.
        std::vector<float> out(source.size(), -7.0f);
        ASSERT_TRUE(W::ApplyToMesh(&o, &mesh.mesh, source.data(), 8, mesh.Ranges(), out.data(), nullptr));
        for (std::uint32_t v = 0; v < 8; ++v) {
            const bool moved = v >= c.first && v < c.end;
            EXPECT_EQ(out[3 * v + 1] != source[3 * v + 1], moved) << c.id << " vertex " << v;
            EXPECT_EQ(out[3 * v], source[3 * v]);
        }
        EXPECT_EQ(mesh.mesh.positions, source); // the mesh itself never changes
        C::DestroyModifierRecord(&m);
    }
    // The record added in the last pass has been destroyed, so its entry must not stay in the
    // object's list. Earlier passes are covered by the clear at the top of the loop.
    o.modifiers.clear();
}

TEST_F(WaveObjects, SwitchedOffDeformersFillNothingAndSnapshotsReplaceTheObjects) {
    auto [o, d] = Deforming();
    *d = Plain(1, 1, 1, Pi / 2);
    o->modifiers.front()->flags |= C::ModifierActive; // any state group bit switches the wave off
    const std::vector<float> source{0, 0, 0};
    std::vector<float> out(3, -7.0f);
    // False means the output was not written, not even with a plain copy, so a caller has to go on
    // using the source positions.
    EXPECT_FALSE(W::ApplyToMesh(o, nullptr, source.data(), 1, {}, out.data(), nullptr));
    EXPECT_EQ(out[0], -7.0f);
    // A snapshot's deformers apply in order, whatever the object's own say.
    W::Snapshot snapshot;
    snapshot.deformers = {Plain(1, 1, 1, Pi / 2), Plain(1, 1, 2, Pi / 2)};
    ASSERT_TRUE(W::ApplyToMesh(o, nullptr, source.data(), 1, {}, out.data(), &snapshot));
    // Both deformers are driven by X, which stays 0, so they see the same angle and their
    // amplitudes add up: 1 + 2 = 3.
    EXPECT_NEAR(out[1], 3 * FastSin(Pi / 2), 1e-6f);
    const W::Snapshot empty;
    EXPECT_FALSE(W::ApplyToMesh(o, nullptr, source.data(), 1, {}, out.data(), &empty));
}

TEST_F(WaveObjects, TheSectionReaderFillsTheModifiersDeformerAndKeepsItsBytes) {
    auto [o, d] = Deforming();
    C::Modifier& m = *o->modifiers.front();
    WaveSectionSpec spec;
    spec.flags = 0x2;
    spec.phase = 0.5f;
    const std::vector<std::uint8_t> bytes = WaveSection(spec, 1);
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    C::SectionContext context{true, false, 1, o, bytes.data() + bytes.size()};
    // The general reader is handed the modifier and returns 0 on success. It fills the payload
    // that the modifier already has, so the pointer taken earlier sees the new values, and it
    // stores the section's bytes unchanged in rawBytes.
    EXPECT_EQ(C::ReadSection(in, m, context), 0);
    EXPECT_EQ(in.At(), bytes.data() + bytes.size());
    EXPECT_EQ(d->axisMode, 2u);
    EXPECT_EQ(d->phase, 0.5f);
    EXPECT_EQ(m.rawBytes, bytes);
    EXPECT_TRUE(W::HasDeformer(o));
}

} // namespace
