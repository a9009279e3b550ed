// Kind 45, the keyed curve: its section, the curve values, the step with the rules of each game, the
// ramp phase advance, the time scale and the payload's lifecycle.
#include "world/components/motion/KeyedCurve.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "resources/Requests.h"
#include "support/ModifierChainWriter.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/motion/AxisRotation.h"
#include "world/components/motion/MotionTestValues.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/Payloads.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

namespace C = Engine::World::Components;
namespace S = Karnwick::Testing::ModifierSections;
using Curve = C::KeyedCurve;
using Engine::World::StepParameters;
using Engine::World::TransformValue;
using Karnwick::Testing::ExpectSamePlacement;
using Karnwick::Testing::Placement;
using Karnwick::Testing::SameMatrix;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

using Karnwick::Testing::Motion::Inf;
using Karnwick::Testing::Motion::NaN;
using Karnwick::Testing::Motion::Pi;
using Karnwick::Testing::Motion::Step;

// Makes an enabled ramp channel: a is the start value, b the end value, c the delay, d the length
// of the ramp and e the period after which it repeats. The phase f keeps its default, so a test
// that needs another one sets it afterwards.
Curve::Channel Ramp(float a, float b, float c, float d, float e, bool triangle = false) {
    Curve::Channel ch;
    ch.enabled = 1;
    ch.type = Curve::Ramp;
    ch.a = a;
    ch.b = b;
    ch.c = c;
    ch.d = d;
    ch.e = e;
    ch.pingpong = triangle ? 1 : 0;
    return ch;
}

// A channel that gives the value for any short step: a ramp from the value to itself, past its end.
Curve::Channel Constant(float value) {
    // The ramp has no length, so phase 1 is already past its end and the value is held. The period
    // of 1000 is far longer than the steps used with it; this matters because a step longer than
    // the period evaluates to 0.
    Curve::Channel ch = Ramp(value, value, 0.0f, 0.0f, 1000.0f);
    ch.f = 1.0f;
    return ch;
}

TEST(KeyedCurveValues, RampsHoldOrSwingThroughTheirPeriod) {
    const struct {
        bool triangle;
        float delay, phase, expected;
    } cases[] = {
        {false, 1.0f, 0.0f, 2.0f},   // the phase 0 is re-derived from itself
        {false, 1.0f, 0.5f, 2.0f},   // within the delay
        {false, 1.0f, 1.5f, 8.0f},   // the delay holds the start but does not shift the ramp
        {false, 1.0f, 2.5f, 10.0f},  // past the ramp: held at the end
        {false, 1.0f, 5.0f, 6.0f},   // reduced by the period to 1
        {false, 1.0f, -1.0f, 10.0f}, // wrapped to 3
        {true, 0.0f, 0.5f, 6.0f},    {true, 0.0f, 1.5f, 6.0f},
        {true, 0.0f, 1.0f, 10.0f},   {true, 0.0f, 3.0f, 2.0f},
    };
    for (const auto& c : cases) {
        Curve p;
        p.channels[3] = Ramp(2.0f, 10.0f, c.delay, 2.0f, 4.0f, c.triangle);
        // Set after Ramp, which builds a fresh channel and would discard a phase set earlier.
        p.channels[3].f = c.phase;
        EXPECT_FLOAT_EQ(Curve::Evaluate(p, 3, 1.0f / 60, Step(1.0f / 60)), c.expected)
            << (c.triangle ? "triangle" : "hold") << " at " << c.phase;
    }
    // The result is a plain 0, not the start value 2, so a caller cannot take it for a point on
    // the ramp.
    Curve p;
    p.channels[0] = Ramp(2.0f, 10.0f, 0.0f, 2.0f, 4.0f);
    EXPECT_EQ(Curve::Evaluate(p, 0, 5.0f, Step(5.0f)), 0.0f) << "a step longer than the period";
    // With a period of 0 there is nothing to reduce the phase by, and the start value comes back
    // instead of the result of a division by zero.
    p.channels[0].e = 0.0f;
    EXPECT_EQ(Curve::Evaluate(p, 0, 0.0f, Step(1.0f)), 2.0f) << "no period: the start";
}

// In clock mode the phase is computed from the time handed to the step and written back to f, so
// whatever f held before does not matter. A drawn ramp picks its start, end and delay from three
// ranges.
TEST(KeyedCurveValues, ClockModeRampsTakeTheirPhaseFromTheClockAndDrawnRampsDrawWithinTheirRanges) {
    Curve p;
    p.clockMode = 1;
    p.channels[1] = Ramp(0.0f, 4.0f, 0.0f, 4.0f, 4.0f);
    EXPECT_FLOAT_EQ(Curve::Evaluate(p, 1, 0.1f, Step(0.1f, 9.0f)), 1.0f); // 9 mod 4 = 1
    EXPECT_FLOAT_EQ(p.channels[1].f, 1.0f);

    // A reference into the curve, so the draws made by Evaluate can be read from it afterwards.
    Curve::Channel& drawn = p.channels[2];
    drawn = Ramp(0.0f, 0.0f, 0.0f, 1.0f, 2.0f);
    // Has to follow the assignment from Ramp, which sets the type to a plain ramp.
    drawn.type = Curve::DrawnRamp;
    // One minimum and maximum each for a, b and c, in that order. The start and end are 0 before
    // the call, outside their ranges, so the checks on them fail if nothing is drawn.
    const float ranges[3][2] = {{5.0f, 6.0f}, {20.0f, 30.0f}, {0.0f, 0.5f}};
    std::copy(&ranges[0][0], &ranges[0][0] + 6, &drawn.ranges[0][0]);
    Curve::Evaluate(p, 2, 0.1f, Step(0.1f, 13.25f));
    EXPECT_GE(drawn.a, 5.0f);
    EXPECT_LE(drawn.a, 6.0f);
    EXPECT_GE(drawn.b, 20.0f);
    EXPECT_LE(drawn.b, 30.0f);
    EXPECT_GE(drawn.c, 0.0f);
    EXPECT_LE(drawn.c, 0.5f);
}

// RebindKeyedCurve derives the speed d from the period b and the pingpong byte. Evaluate then
// advances the phase e by the step and returns the amplitude a times the sine of that phase.
TEST(KeyedCurveValues, SinesRunAtTheSpeedOfTheirPeriodAndGiveZeroForAStepAboveIt) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    Curve p;
    Curve::Channel& full = p.channels[0];
    full.enabled = 1;
    full.type = Curve::Sine;
    full.a = 3.0f;
    full.b = 2.0f;
    full.pingpong = 1;
    // Copied before the rebinding, so the two channels differ in the pingpong byte alone and the
    // different speeds, 0.5 and 1, come from it.
    p.channels[1] = full;
    p.channels[1].pingpong = 0;
    C::RebindKeyedCurve(p, o);
    EXPECT_FLOAT_EQ(full.d, 0.5f) << "a full period of 2 s";
    EXPECT_FLOAT_EQ(p.channels[1].d, 1.0f);

    // Half a second at 0.5 cycles per second is a quarter cycle, where the sine is 1 and the value
    // is the amplitude 3. The next call adds 1.5 s to the same phase, which completes the cycle at
    // 0.
    EXPECT_NEAR(Curve::Evaluate(p, 0, 0.5f, Step(0.5f)), 3.0f, 1e-5f); // a quarter of the cycle
    EXPECT_NEAR(Curve::Evaluate(p, 0, 1.5f, Step(1.5f)), 0.0f, 1e-5f); // the whole cycle
    // The phase is a running sum in radians: after 0.5 s and 1.5 s it stands at a full turn and
    // has not been folded back to 0.
    EXPECT_NEAR(full.e, 2.0f * Pi, 1e-5f);
    // Without pingpong the period of 2 s covers half a turn. One second is then a quarter turn,
    // which gives the peak of 3.
    EXPECT_NEAR(Curve::Evaluate(p, 1, 1.0f, Step(1.0f)), 3.0f, 1e-5f); // half the period: a quarter turn

    // Remembered to show that the refused step of 2.5 s, longer than the period of 2 s, does not
    // move the phase.
    const float phase = full.e;
    EXPECT_EQ(Curve::Evaluate(p, 0, 2.5f, Step(2.5f)), 0.0f);
    EXPECT_EQ(full.e, phase) << "a step above the period leaves the phase";
    full.d = 0.0f;
    EXPECT_EQ(Curve::Evaluate(p, 0, 0.1f, Step(0.1f)), 0.0f) << "no speed";
}

// Channel 6 has minimum 1 and maximum 2. The factor of 50 would carry the noise far outside them,
// so the limits have to be applied to the finished value.
TEST(KeyedCurveValues, NoiseStaysBetweenItsMinimumAndMaximum) {
    Curve p;
    p.channels[6].enabled = 1;
    p.channels[6].type = Curve::Noise;
    p.channels[6].a = 1.0f;
    p.channels[6].b = 2.0f;
    p.channels[6].c = 50.0f; // a factor that overshoots
    p.channels[6].d = 3.0f;
    // The infinite clock is the hard case. Comparisons with NaN are false, so the two checks also
    // fail if the noise turns into NaN.
    for (float clock : {0.0f, 0.3f, 7.7f, 1e6f, Inf}) {
        const float v = Curve::Evaluate(p, 6, 1.0f / 60, Step(1.0f / 60, clock));
        EXPECT_GE(v, 1.0f) << clock;
        EXPECT_LE(v, 2.0f) << clock;
    }
}

// An object with a curve whose base is turned a quarter about z and placed at (1, 2, 3), standing
// somewhere else.
struct CurveObject {
    // The world is built first, then the object taken from it, and the body runs last, so both can
    // be placed here. The curve is not attached to the object by a modifier; the tests pass the
    // two to StepKeyedCurve themselves.
    explicit CurveObject(int game) : world(game) {
        curve.base = Placement({0, 0, 1}, Pi / 2, {1, 2, 3});
        object.worldTransform = Placement({1, 0, 0}, 0.3f, {7, 8, 9});
    }
    WorldBuilder world;
    GameObject& object = world.Object(0x2000).Get();
    Curve curve;
};

// Channels 0 to 2 are rotation, 3 to 5 translation and 6 to 8 scale, each in the order x, y, z.
// One y channel of 3 shows the difference between the games: the first adds it to the base along
// the world axis, the third applies it in the base's own turned frame.
TEST(KeyedCurveStep, TranslationChannelsFollowTheRulesOfEachGame) {
    for (int game : {0, 2}) {
        CurveObject c(game);
        c.curve.translationOn = 1;
        c.curve.channels[4] = Constant(3.0f);
        C::StepKeyedCurve(c.curve, c.object, Step(1.0f / 60));
        const Engine::Math::Vec3 t = c.object.worldTransform.matrix.Translation();
        if (game == 0) {
            EXPECT_EQ(t.x, 7.0f) << "a disabled channel leaves its coordinate";
            // The base's y of 2 plus the channel's 3. The object's own y of 8 plays no part, while
            // x and z keep the 7 and 9 it had.
            EXPECT_EQ(t.y, 5.0f);
            EXPECT_EQ(t.z, 9.0f);
            EXPECT_NEAR(c.object.worldTransform.matrix.m[1][1], std::cos(0.3f), 1e-6f) << "not reset";
        } else {
            // A quarter turn about z takes (0, 3, 0) to (-3, 0, 0), and adding the base position
            // (1, 2, 3) gives (-2, 2, 3).
            EXPECT_NEAR(t.x, -2.0f, 1e-5f) << "(0, 3, 0) turned by the base";
            EXPECT_NEAR(t.y, 2.0f, 1e-5f);
            EXPECT_NEAR(t.z, 3.0f, 1e-5f);
            EXPECT_NEAR(c.object.worldTransform.matrix.m[0][1], 1.0f, 1e-6f) << "reset to the base";
        }
        EXPECT_EQ(c.object.worldTransform.flags.hasTranslation, 1);
    }
}

// The rotation comes from the channels and the base, but the position stays the object's own (7,
// 8, 9), not the base's (1, 2, 3).
TEST(KeyedCurveStep, RotationChannelsTurnTheBaseAndKeepTheTranslation) {
    CurveObject c(1);
    c.curve.rotationOn = 1;
    c.curve.channels[0] = Constant(0.25f);
    c.curve.channels[2] = Constant(-0.5f);
    C::StepKeyedCurve(c.curve, c.object, Step(1.0f / 60));
    TransformValue expected;
    // The z turn stands to the left of the x turn, and the base comes after both. Rotations about
    // different axes do not commute, so another order would give another matrix. The y channel is
    // disabled and adds no factor.
    expected.matrix =
        Engine::Math::Transform::Product(C::AxisRotation(2, -0.5f), C::RotationOnly,
                                         C::AxisRotation(0, 0.25f), C::RotationOnly, expected.flags);
    expected = Engine::World::Compose(expected, c.curve.base);
    expected.matrix.SetTranslation({7, 8, 9});
    ExpectSamePlacement(c.object.worldTransform, expected, 1e-5f);
    EXPECT_EQ(c.object.worldTransform.flags.hasRotation, 1);
}

// A scale that is 1 on all three axes, within a small tolerance, counts as none, and so does one
// that is 0 on all three. A single 0 beside two ones is a real scale and is kept.
TEST(KeyedCurveStep, ScaleChannelsNearOneOrZeroLeaveTheObjectWithoutScale) {
    const struct {
        float x, y, z;
        bool scaled;
    } cases[] = {
        {1, 1, 1, false}, {0, 0, 0, false}, {1.00009f, 0.99995f, 1, false}, {2, 1, 1, true}, {0, 1, 1, true}};
    for (const auto& s : cases) {
        CurveObject c(1);
        c.curve.scaleOn = 1;
        c.curve.channels[6] = Constant(s.x);
        c.curve.channels[7] = Constant(s.y);
        c.curve.channels[8] = Constant(s.z);
        C::StepKeyedCurve(c.curve, c.object, Step(1.0f / 60));
        EXPECT_EQ(c.object.worldTransform.flags.hasScale, s.scaled ? 1 : 0) << s.x << " " << s.y;
        // The x scale is stored in the last column of the first matrix row, and that cell holds 0
        // when the object has no scale.
        EXPECT_EQ(c.object.worldTransform.matrix.m[0][3], s.scaled ? s.x : 0.0f);
    }
}

// The same rewinding step is run under two world keys. Under the first the object keeps its
// transform exactly; under the other the curve is applied as usual.
TEST(KeyedCurveStep, TheThirdGameLeavesCurvesAloneWhileRewindingInItsOneWorld) {
    for (std::uint32_t worldKey : {0xDE0030F5u, 0x12345678u}) {
        CurveObject c(2);
        c.curve.translationOn = 1;
        c.curve.channels[3] = Ramp(0.0f, 10.0f, 0.0f, 4.0f, 4.0f);
        // Halfway along a ramp from 0 to 10 over 4 gives 5. StepKeyedCurve does not move the phase
        // itself: a shift of 1/60 would change the value by about 0.04, well beyond the tolerance.
        // AdvanceKeyedCurveChannels does that separately.
        c.curve.channels[3].f = 2.0f;
        StepParameters step = Step(1.0f / 60);
        step.rewinding = 1;
        step.rewindRate = 1.0f;
        step.signedDelta = -1.0f / 60;
        step.playerWorldKey = worldKey;
        const TransformValue before = c.object.worldTransform;
        C::StepKeyedCurve(c.curve, c.object, step);
        if (worldKey == 0xDE0030F5u) {
            EXPECT_TRUE(SameMatrix(c.object.worldTransform, before));
        } else {
            EXPECT_NEAR(c.object.worldTransform.matrix.m[3][0], 1.0f, 1e-5f) << "reset to the base";
            // The base turns (5, 0, 0) into (0, 5, 0) and adds its own (1, 2, 3), hence x 1 and y
            // 7.
            EXPECT_NEAR(c.object.worldTransform.matrix.m[3][1], 7.0f, 1e-5f)
                << "(5, 0, 0) turned by the base";
        }
    }
}

TEST(KeyedCurveStep, UnusableTimesAndSuspendedObjectsAreLeftAlone) {
    // Each row spoils one input: a zero or NaN delta, an infinite time, a NaN clock, or an object
    // that is excluded.
    const struct {
        float delta, time, clock;
        bool suspended;
    } cases[] = {{0.0f, 1, 1, false},
                 {NaN, 1, 1, false},
                 {1.0f / 60, Inf, 1, false},
                 {1.0f / 60, 1, NaN, false},
                 {1.0f / 60, 1, 1, true}};
    for (const auto& s : cases) {
        CurveObject c(2);
        c.curve.scaleOn = 1;
        // A constant scale of 2 would visibly change the matrix, so an unchanged transform means
        // that the step really was refused.
        c.curve.channels[6] = Constant(2.0f);
        c.object.state.excluded = s.suspended ? 1 : 0;
        StepParameters step = Step(s.delta, s.time);
        step.clockSeconds = s.clock;
        const TransformValue before = c.object.worldTransform;
        C::StepKeyedCurve(c.curve, c.object, step);
        EXPECT_TRUE(SameMatrix(c.object.worldTransform, before));
    }
}

// The base is taken from the followed object on each step in which its handle holds one. Until
// then the curve keeps the base it had.
TEST(KeyedCurveStep, AFollowedObjectGivesTheBaseOnceItIsLive) {
    CurveObject c(0);
    GameObject& leader = c.world.Object(0x2000).At(20, 0, 0).Get();
    c.curve.follow = 1;
    c.curve.accumulate = 1;
    c.curve.offset[1] = 0.5f;
    // A handle whose object pointer is still null stands for something requested but not yet
    // loaded.
    c.curve.followed = std::make_shared<Engine::Resource::References::Handle>();
    const TransformValue captured = c.curve.base;
    C::StepKeyedCurve(c.curve, c.object, Step(1.0f / 60));
    EXPECT_TRUE(SameMatrix(c.curve.base, captured)) << "the followed object never loaded";

    c.curve.followed->object = &leader;
    C::StepKeyedCurve(c.curve, c.object, Step(1.0f / 60));
    // The leader stands at (20, 0, 0), and the offset adds 0.5 to y.
    EXPECT_EQ(c.curve.base.matrix.m[3][0], 20.0f);
    EXPECT_EQ(c.curve.base.matrix.m[3][1], 0.5f);
    // The base is rebuilt from the leader and not from its previous value; otherwise the offset
    // would pile up and y would reach 1 after this step.
    C::StepKeyedCurve(c.curve, c.object, Step(1.0f / 60));
    EXPECT_EQ(c.curve.base.matrix.m[3][1], 0.5f) << "taken again, not added twice";
}

// All channels are off, so the child gets the bare base as its local transform. Its world position
// is that combined with the parent: y 2 locally and 100 + 2 = 102 in the world.
TEST(KeyedCurveStep, AThirdGameCurveWithTheHierarchyFlagIsRelativeToItsParent) {
    CurveObject c(2);
    GameObject& parent = c.world.Object(0x1000).At(0, 100, 0).Get();
    GameObject& child = c.world.Object(0x1000 | 0x2000).Parent(parent).Get();
    // Replaces the turned base of CurveObject with an unturned one, so the parent's and the
    // child's positions simply add up.
    c.curve.base = Placement({0, 0, 1}, 0.0f, {1, 2, 3});
    C::StepKeyedCurve(c.curve, child, Step(1.0f / 60));
    EXPECT_EQ(child.worldTransform.matrix.m[3][1], 102.0f);
    EXPECT_EQ(child.localTransform.matrix.m[3][1], 2.0f);
}

// TimeFor multiplies the step by one object's scaleFactor. An initialised parent wins over the
// child, and with neither initialised the step comes back as it is. A null object or an unusable
// step gives 0.
TEST(KeyedCurveTime, TheStepIsScaledByTheRateThatGovernsTheObject) {
    for (int game : {1, 2}) {
        WorldBuilder world(game);
        GameObject& parent = world.Object(0x1000 | 0x2).Get();
        GameObject& child = world.Object(0x1000).Parent(parent).Get();
        // Different factors show whose rate was used: a step of 0.5 becomes 1.5 by the parent's
        // and 1 by the child's.
        parent.scaleFactor = 3.0f;
        child.scaleFactor = 2.0f;
        EXPECT_EQ(Curve::TimeFor(nullptr, 1.0f), 0.0f);
        for (float step : {0.0f, Inf, NaN})
            EXPECT_EQ(Curve::TimeFor(&child, step), 0.0f) << step;
        EXPECT_EQ(Curve::TimeFor(&child, 0.5f), 0.5f) << "nobody initialised";
        child.animation.aiEnabled = 1;
        // In the third game the child's own factor is not applied here although the child is
        // initialised, so the step stays 0.5. The second game doubles it to 1.
        EXPECT_EQ(Curve::TimeFor(&child, 0.5f), game == 2 ? 0.5f : 1.0f) << "own rate in game " << game;
        parent.animation.aiEnabled = 1;
        EXPECT_EQ(Curve::TimeFor(&child, 0.5f), 1.5f) << "the parent's rate in game " << game;
        // 1e38 times 1e3 is beyond the range of a float. The infinite product is answered with 0,
        // so it cannot reach the curve's phases.
        parent.scaleFactor = 1e38f;
        EXPECT_EQ(Curve::TimeFor(&child, 1e3f), 0.0f) << "a result that is not finite";
        // Parent links that form a cycle end the third game's walk.
        parent.flagWord &= ~0x2u;
        // The child already hangs from the parent, so this link closes the loop. The third game
        // then gives the unscaled step, while the second still applies the parent's factor.
        parent.attachParent = &child;
        parent.flagWord |= 0x400000;
        parent.hierarchyFlag = 1;
        EXPECT_EQ(Curve::TimeFor(&child, 0.5f), game == 2 ? 0.5f : 1e38f * 0.5f);
        // The loop is opened again before the world is destroyed at the end of this turn.
        parent.attachParent = nullptr;
        parent.flagWord &= ~0x400000u;
    }
    EXPECT_EQ(Curve::GlobalTime(), 0.0f) << "no world session";
}

// The session flag, the frame delta and the installed recorder are global, so each is saved first
// and put back at the end. Only EXPECT checks are used, so a failing one does not skip the
// restoring lines.
TEST(KeyedCurveTime, TheGlobalTimeRunsBackWhileTheRecorderPlaysBack) {
    auto& session = Engine::World::Session();
    const bool wasInitialised = session.initialised;
    float& frameDelta = Engine::Core::Clock::Data().gameFrameDelta;
    const float savedDelta = frameDelta;
    auto recorder = std::make_unique<Engine::World::Rewind::Clock>();
    recorder->playbackStepMicros = 25000;
    // Taken before the pointer is moved into Install. The move hands over ownership but leaves the
    // object where it is, so the test can go on changing the installed recorder.
    Engine::World::Rewind::Clock& clock = *recorder;
    auto saved = Engine::World::Rewind::Install(std::move(recorder));
    session.initialised = true;
    frameDelta = 0.02f;
    // Modes 3, 4 and 5 give the recorder's step of 25000 microseconds as -0.025 s. The other modes
    // listed give the frame delta of 0.02 s.
    const struct {
        int mode;
        float expected;
    } cases[] = {{0, 0.02f}, {1, 0.02f}, {3, -0.025f}, {4, -0.025f}, {5, -0.025f}, {6, 0.02f}};
    for (const auto& c : cases) {
        clock.state = c.mode;
        EXPECT_FLOAT_EQ(Curve::GlobalTime(), c.expected) << "mode " << c.mode;
    }
    // A step that is already negative must not turn into a forward one: the sign comes from the
    // mode and the size from the magnitude.
    clock.playbackStepMicros = -25000;
    clock.state = 3;
    EXPECT_FLOAT_EQ(Curve::GlobalTime(), -0.025f) << "the magnitude of the step";
    // Puts the earlier recorder back. Install hands back the one it replaces, and as that result
    // is dropped here, the test's recorder is destroyed and the clock reference must not be used
    // any more.
    Engine::World::Rewind::Install(std::move(saved));
    session.initialised = wasInitialised;
    frameDelta = savedDelta;
}

// One curve holds a plain ramp, a drawn ramp, a ramp at the largest float, a disabled ramp and a
// sine. The phases of enabled ramps move by the signed delta; the disabled ramp and the sine stay
// at 0.
TEST(KeyedCurveTime, TheRampPhaseAdvanceMovesOnlyRampsAndOnlyToFiniteValues) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    Curve p;
    p.channels[0] = Ramp(0, 1, 0, 1, 2);
    p.channels[0].f = 0.25f;
    p.channels[1] = Ramp(0, 1, 0, 1, 2);
    p.channels[1].type = Curve::DrawnRamp;
    p.channels[2] = Ramp(0, 1, 0, 1, 2);
    // Adding the largest float to this in the last step overflows to infinity, and the channel
    // must then keep the phase it had.
    p.channels[2].f = std::numeric_limits<float>::max();
    p.channels[3] = Ramp(0, 1, 0, 1, 2);
    p.channels[3].enabled = 0;
    p.channels[4].enabled = 1;
    p.channels[4].type = Curve::Sine;
    StepParameters step = Step(1.0f / 60);
    step.signedDelta = 0.5f;
    C::AdvanceKeyedCurveChannels(p, o, step);
    EXPECT_EQ(p.channels[0].f, 0.75f);
    EXPECT_EQ(p.channels[1].f, 0.5f);
    // The drawn ramp went from 0 to 0.5 in the first step, and this one takes it back to 0.
    step.signedDelta = -0.5f;
    C::AdvanceKeyedCurveChannels(p, o, step);
    EXPECT_EQ(p.channels[1].f, 0.0f) << "a rewind runs the phase back";
    step.signedDelta = std::numeric_limits<float>::max();
    C::AdvanceKeyedCurveChannels(p, o, step);
    EXPECT_EQ(p.channels[2].f, std::numeric_limits<float>::max()) << "an infinite sum is not kept";
    EXPECT_EQ(p.channels[3].f, 0.0f);
    EXPECT_EQ(p.channels[4].e, 0.0f);
}

class KeyedCurveSection : public ::testing::Test {
protected:
    // Reading a section can queue a request for the followed object, and the queue is global, so
    // it is emptied before the next test.
    void TearDown() override { Engine::Resource::Requests::Clear(); }

    // Reads the bytes as the section of a kind-45 modifier of the owner: the result and bytes consumed.
    std::pair<int, std::size_t> Read(C::Modifier& m, const std::vector<std::uint8_t>& bytes,
                                     GameObject& owner) {
        // The cursor moves through the caller's bytes without copying them. Its final distance
        // from the start is the number of bytes consumed, which is the second half of the result.
        C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
        C::SectionContext context{true, false, Engine::Core::CurrentGame(), &owner,
                                  bytes.data() + bytes.size()};
        const int result = C::ReadSection(in, m, context);
        return {result, static_cast<std::size_t>(in.At() - bytes.data())};
    }
};

TEST_F(KeyedCurveSection, EachVersionAndCurveRecordHasItsSize) {
    // The sizes depend on game and version together: version 3 takes 36 bytes in the third game
    // but 24 in the second. The curve records come on top. A record of the unknown type 9 is read
    // as its 4 bytes alone, giving 8 + 4 = 12.
    const struct {
        int game;
        std::vector<std::uint8_t> bytes;
        std::size_t size;
    } cases[] = {
        {0, S::KeyedCurve(0, 0, 0), 8},
        {1, S::KeyedCurve(1, 1, 0), 8},
        {1, S::KeyedCurve(1, 2, 0), 24},
        {2, S::KeyedCurve(2, 2, 0), 24},
        {2, S::KeyedCurve(2, 3, 0), 36},
        {1, S::KeyedCurve(1, 3, 0), 24},
        {1, S::KeyedCurve(1, 0, 0x3, 0, {}, {S::CurveRamp(0, 1, 0, 1, 2)}), 40},
        {1, S::KeyedCurve(1, 0, 0x20, 0, {}, {S::CurveDrawnRamp({0, 1, 2, 3, 4, 5}, 1, 2)}), 56},
        {1, S::KeyedCurve(1, 0, 0x200, 0, {}, {S::CurveNoise(0, 1, 1, 1)}), 28},
        {1, S::KeyedCurve(1, 0, 0x200, 0, {}, {S::CurveSine(0, 1, 2, 0, true)}), 24},
        {1, S::KeyedCurve(1, 1, 0x200, 0, {}, {S::CurveSine(1, 1, 2, 0, true)}), 28},
        {1, S::KeyedCurve(1, 1, 0x200, 0, {}, {{9, 0, 0, 0}}), 12},
    };
    for (const auto& c : cases) {
        WorldBuilder world(c.game);
        GameObject& owner = world.Object(0x2000).Get();
        C::Modifier& m = *C::NewModifier();
        owner.modifiers.push_back(&m);
        m.kind = 45;
        m.owner = &owner;
        ASSERT_TRUE(C::CreatePayload(&owner, &m));
        // CreatePayload may already have set flags. Clearing them shows that reading the section
        // is what makes the modifier active.
        m.flags = 0;
        // Checks the test's own writer against the table first, so a difference in the consumed
        // size below can be put down to the reader.
        ASSERT_EQ(c.bytes.size(), c.size);
        const auto [result, consumed] = Read(m, c.bytes, owner);
        EXPECT_EQ(result, 0) << c.size;
        EXPECT_EQ(consumed, c.size);
        EXPECT_EQ(m.flags & C::ModifierActive, C::ModifierActive);
        EXPECT_EQ(m.rawBytes.size(), c.size);
    }
}

// The three curve records are handed out in order to the channels chosen by the flag word, here 1,
// 4 and 8. Channel 0 is not chosen and stays disabled.
TEST_F(KeyedCurveSection, TheFieldsLandInThePayloadAndTheFollowedKeyIsQueued) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000 | 0x10000).Get();
    // Turned about y on purpose of the base check below: an offset of (0, 0, 2) turned with the
    // owner would give a z of about 1.76, while a plain addition gives 2.
    owner.initialTransform = Placement({0, 1, 0}, 0.5f, {4, 0, 0});
    C::Modifier& m = *C::NewModifier();
    owner.modifiers.push_back(&m);
    m.kind = 45;
    m.owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, &m));
    const std::uint32_t flags = 0x1 | 0x4 | 0x10 | 0x40 | 0x100 | 0x800 | 0x1000 | 0x4000;
    const auto bytes = S::KeyedCurve(1, 2, flags, 0x00ABCDEF, {0, 0, 2},
                                     {S::CurveSine(2, 1.5f, 3, 0.25f, false),
                                      S::CurveRamp(1, 2, 0.5f, 1, 4, true), S::CurveNoise(0.5f, 1.5f, 1, 2)});
    // The queue is compared with its length before the read, so the test does not depend on its
    // being empty.
    const std::uint32_t queued = Engine::Resource::Requests::Count();
    ASSERT_EQ(Read(m, bytes, owner).first, 0);
    const Curve& p = *C::PayloadAs<Curve>(m);
    EXPECT_EQ(p.clockMode, 1u);
    EXPECT_EQ(p.rotationOn + p.translationOn + p.scaleOn, 3);
    // The follow byte is off, yet the section's key still produces a handle and a request.
    EXPECT_EQ(p.follow, 0);
    EXPECT_EQ(p.accumulate, 1);
    EXPECT_EQ(p.channels[1].type, Curve::Sine);
    EXPECT_EQ(p.channels[1].c, 0.25f);
    EXPECT_EQ(p.channels[0].enabled, 0);
    EXPECT_EQ(p.channels[4].type, Curve::Ramp);
    EXPECT_EQ(p.channels[4].pingpong, 1);
    EXPECT_EQ(p.channels[4].e, 4.0f);
    EXPECT_EQ(p.channels[8].type, Curve::Noise);
    EXPECT_EQ(p.channels[8].d, 2.0f);
    ASSERT_NE(p.followed, nullptr);
    EXPECT_EQ(Engine::Resource::Requests::Count(), queued + 1);
    // The base is the owner's reference transform with the offset added.
    EXPECT_EQ(p.base.matrix.m[3][0], 4.0f);
    EXPECT_EQ(p.base.matrix.m[3][2], 2.0f);
}

// A section is taken whole or not at all. The same modifier is used for all the bad inputs, so
// damage done by one would also show in the next.
TEST_F(KeyedCurveSection, CutShortOrNonFiniteSectionsFailAndLeaveThePayload) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Get();
    C::Modifier& m = *C::NewModifier();
    owner.modifiers.push_back(&m);
    m.kind = 45;
    m.owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, &m));
    // A marker in a channel that the good section does not use. It has to survive each failed
    // read.
    C::PayloadAs<Curve>(m)->channels[6] = Constant(7.0f);
    const auto good = S::KeyedCurve(1, 2, 0x3, 0, {}, {S::CurveRamp(0, 1, 0, 1, 2)});
    // The first two are the good section less its last byte and cut off after 6 bytes. The others
    // have full length but carry an infinite ramp end, a NaN offset and a NaN in a sine.
    std::vector<std::vector<std::uint8_t>> bad = {
        {good.begin(), good.end() - 1},
        {good.begin(), good.begin() + 6},
        S::KeyedCurve(1, 2, 0x3, 0, {}, {S::CurveRamp(0, Inf, 0, 1, 2)}),
        S::KeyedCurve(1, 2, 0x3, 0, {NaN, 0, 0}, {S::CurveRamp(0, 1, 0, 1, 2)}),
        S::KeyedCurve(1, 0, 0x200, 0, {}, {S::CurveSine(0, 1, NaN, 0, true)}),
    };
    for (const auto& bytes : bad) {
        EXPECT_LT(Read(m, bytes, owner).first, 0) << bytes.size();
        const Curve& p = *C::PayloadAs<Curve>(m);
        EXPECT_EQ(p.channels[6].a, 7.0f);
        // The cut ramp was meant for channel 0. It must not be left enabled with half of its
        // values.
        EXPECT_EQ(p.channels[0].enabled, 0);
    }
}

// In this first-game world the base is the owner's world transform at the moment the payload is
// created. ReleasePayload writes the owner's placement back, so the curve leaves no trace.
TEST(KeyedCurveLifecycle, TheBaseIsTheOwnersAndReleasingPutsTheOwnerBack) {
    WorldBuilder world(0);
    GameObject& owner = world.Object(0x2000).Get();
    owner.worldTransform = Placement({0, 0, 1}, 0.4f, {1, 1, 1});
    C::Modifier& m = *C::NewModifier();
    owner.modifiers.push_back(&m);
    m.kind = 45;
    m.owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, &m));
    Curve& p = *C::PayloadAs<Curve>(m);
    EXPECT_TRUE(SameMatrix(p.base, owner.worldTransform));

    p.scaleOn = 1;
    p.channels[6] = Constant(3.0f);
    C::StepKeyedCurve(p, owner, Step(1.0f / 60));
    // Makes sure that the curve really has scaled the owner; without that, the checks after the
    // release would pass with nothing undone.
    ASSERT_EQ(owner.worldTransform.flags.hasScale, 1);

    const auto handle = std::make_shared<Engine::Resource::References::Handle>();
    // The payload's share makes the use count 2, so a count of 1 after the release shows that the
    // payload was destroyed and not merely unlinked.
    p.followed = handle;
    // Ends the life of the payload, so the reference p must not be used beyond this point.
    C::ReleasePayload(&owner, &m, 0.0f);
    EXPECT_EQ(m.payload, nullptr);
    EXPECT_EQ(handle.use_count(), 1) << "the handle share went with the payload";
    EXPECT_EQ(owner.worldTransform.flags.hasScale, 0);
    ExpectSamePlacement(owner.worldTransform, Placement({0, 0, 1}, 0.4f, {1, 1, 1}));
}

} // namespace
