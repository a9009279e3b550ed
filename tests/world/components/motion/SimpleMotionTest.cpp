// The simple motion kinds stepped on their own: the parent attachment (13), the handle bindings (38, 43),
// the oscillation (42) and the noise scale factors (26) with the end of the modifier pass.
#include "world/components/motion/SimpleMotion.h"
#include "core/math/FastTrig.h"
#include "core/math/Matrix4.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/motion/AxisRotation.h"
#include "world/components/motion/MotionTestValues.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

namespace C = Engine::World::Components;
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

// The comparison follows float rules and not bit patterns: -0.0 in place of 0 counts as equal,
// while a NaN counts as different. MatricesEqual must stay the exact opposite of MatricesDiffer in
// each case.
TEST(MotionMatrices, AnyDifferingOrNaNFloatMakesTwoMatricesDiffer) {
    const auto base = Engine::Math::Transform::Value::Identity();
    const struct {
        int row, column;
        float value;
        bool differ;
    } cases[] = {{0, 0, 1.0f, false}, {3, 2, 0.5f, true}, {1, 3, -0.0f, false}, {2, 1, NaN, true}};
    for (const auto& c : cases) {
        auto other = base;
        other.m[c.row][c.column] = c.value;
        EXPECT_EQ(Engine::Math::MatricesDiffer(base.m, other.m), c.differ) << c.row << "," << c.column;
        EXPECT_EQ(Engine::Math::MatricesEqual(base.m, other.m), !c.differ);
    }
    // Passing the same matrix twice rules out a shortcut that compares addresses or raw bytes,
    // since either would call the two equal.
    auto nan = base;
    nan.m[0][0] = NaN;
    EXPECT_TRUE(Engine::Math::MatricesDiffer(nan.m, nan.m)) << "a NaN differs even from itself";
}

// Kind 42 with one axis about z of amplitude 0.5.
C::Oscillation ZOscillation(float speed, std::uint32_t mode = 0) {
    // In mode 0 the phase grows with the step length; in mode 1 it is worked out from the clock.
    // The other two axes keep their defaults, so the turn expected by the tests is about z alone.
    C::Oscillation p;
    p.mode = mode;
    p.axes[2].on = 1;
    p.axes[2].amplitude = 0.5f;
    p.axes[2].speed = speed;
    return p;
}

TEST(Oscillation, TheFirstStepCapturesTheBaseAndASpeedTwoAxisAdvancesPiPerSecond) {
    WorldBuilder world(0);
    GameObject& o = world.Object(0x2000).Get();
    // The base has its own turn and position, so the order of composition shows. The swing is
    // applied before the base, which turns the object in place and leaves it at (4, 5, 6).
    o.worldTransform = Placement({1, 0, 0}, 0.3f, {4, 5, 6});
    const TransformValue base = o.worldTransform;
    const struct {
        float speed;
        float phaseAfterHalfSecond; // NaN: the axis never runs
    } cases[] = {{2.0f, Pi / 2}, {1.0f, Pi / 4}, {0.0f, NaN}, {-1.0f, NaN}};
    for (const auto& c : cases) {
        // Each case starts from the same base with a fresh payload. Otherwise the first step would
        // capture the turn left by the case before.
        o.worldTransform = base;
        C::Oscillation p = ZOscillation(c.speed);
        C::StepOscillation(p, o, Step(0.25f));
        EXPECT_EQ(p.started, 1);
        EXPECT_TRUE(SameMatrix(o.worldTransform, base)) << "capture only, speed " << c.speed;
        // Two steps of 0.25 s follow the capture, and the phase grows by speed * pi/2 per second.
        // Speed 2 therefore reaches pi/2 and speed 1 reaches pi/4.
        C::StepOscillation(p, o, Step(0.25f));
        C::StepOscillation(p, o, Step(0.25f));
        // NaN marks the speeds that must not run, and it needs isnan because it never equals
        // itself. For speeds 0 and -1 the phase stays at 0, and with a sine of 0 the object stays
        // on its base.
        if (std::isnan(c.phaseAfterHalfSecond)) {
            EXPECT_EQ(p.axes[2].phase, 0.0f);
            ExpectSamePlacement(o.worldTransform, base);
            continue;
        }
        EXPECT_NEAR(p.axes[2].phase, c.phaseAfterHalfSecond, 1e-5f) << "speed " << c.speed;
        TransformValue turn;
        // The angle is the sine of the phase times the amplitude: 0.5 at phase pi/2, about 0.354
        // at pi/4. Using the same FastSin as the fast trigonometry library keeps its approximation
        // error out of the comparison.
        turn.matrix = C::AxisRotation(2, Engine::Math::FastSin(p.axes[2].phase) * 0.5f);
        turn.flags.hasRotation = 1;
        ExpectSamePlacement(o.worldTransform, Engine::World::Compose(turn, base));
    }
}

TEST(Oscillation, InClockModeTheAngleDependsOnlyOnTheClock) {
    WorldBuilder world(1);
    GameObject& a = world.Object(0x2000).Get();
    GameObject& b = world.Object(0x2000).Get();
    C::Oscillation pa = ZOscillation(2.0f, 1), pb = ZOscillation(2.0f, 1);
    C::StepOscillation(pa, a, Step(1.0f / 60, 0.0f));
    C::StepOscillation(pb, b, Step(1.0f / 60, 0.0f));
    // One object takes five short steps up to clock 0.5 and the other a single long step to the
    // same clock. Their step lengths add up differently, so equal matrices show that the step
    // length does not enter the angle.
    for (int i = 1; i <= 5; ++i)
        C::StepOscillation(pa, a, Step(1.0f / 60, 0.1f * i));
    C::StepOscillation(pb, b, Step(0.5f, 0.5f));
    EXPECT_TRUE(SameMatrix(a.worldTransform, b.worldTransform));
    // The phase is the clock plus 1, times pi/2, times the speed. At clock 0.5 and speed 2 that is
    // 1.5 * pi, about 4.712.
    EXPECT_NEAR(pb.axes[2].phase, (0.5f + 1.0f) * Pi / 2 * 2.0f, 1e-5f);

    // Played back at a rate of 0 or with a clock that is not finite, nothing moves.
    const TransformValue before = b.worldTransform;
    // The clock has moved from 0.5 to 0.7, so a normal step would turn the object. That it stays
    // put is down to the playback rate alone.
    StepParameters rewinding = Step(0.5f, 0.7f);
    rewinding.rewinding = 1;
    for (float rate : {0.0f, NaN}) {
        rewinding.rewindRate = rate;
        C::StepOscillation(pb, b, rewinding);
        EXPECT_TRUE(SameMatrix(b.worldTransform, before));
    }
    C::StepOscillation(pb, b, Step(0.5f, Inf));
    EXPECT_TRUE(SameMatrix(b.worldTransform, before));
}

TEST(Oscillation, ZeroOrNonFiniteStepsAndSuspendedObjectsAreLeftAlone) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    C::Oscillation p = ZOscillation(2.0f);
    // A refused step must not set started either. If it did, the base capture would be used up by
    // a step that had no usable length.
    for (float delta : {0.0f, Inf, NaN}) {
        C::StepOscillation(p, o, Step(delta));
        EXPECT_EQ(p.started, 0) << delta;
    }
    // The step of 0.1 s is a good one, so the excluded state is the one thing that can hold the
    // oscillation back here.
    o.state.excluded = 1;
    C::StepOscillation(p, o, Step(0.1f));
    EXPECT_EQ(p.started, 0);
}

// Kind 26 with equal minimum and maximum, so the noise does not matter.
C::ScaleFactors FixedScale(float x, float y, float z) {
    C::ScaleFactors p;
    const float v[3] = {x, y, z};
    for (int k = 0; k < 3; ++k)
        p.minimum[k] = p.maximum[k] = v[k];
    return p;
}

// The table brackets the tolerance. A value 0.00005 away from 1 or 0.00009 away from 0 counts as
// no scale and is shown as 1, while 1.0002 is far enough from 1 to be kept.
TEST(NoiseScale, ScalesNearOneOrZeroClearTheScaleAndTheEndOfThePassPutsTheOldScaleBack) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    const struct {
        float value;
        float shown; // the modifier scale kept after the pass
        bool scaleFlag;
    } cases[] = {{1.0f, 1.0f, false},     {1.00005f, 1.0f, false}, {0.0f, 1.0f, false},
                 {0.00009f, 1.0f, false}, {2.0f, 2.0f, true},      {1.0002f, 1.0002f, true}};
    for (const auto& c : cases) {
        o.worldTransform = Placement({0, 0, 1}, 0.2f, {1, 2, 3});
        // The pass sets this byte again for each case. Without clearing it first, the check after
        // the pass could succeed on the value left by the previous case.
        o.displayScaleSet = 0;
        C::ScaleFactors p = FixedScale(c.value, c.value, c.value);
        ASSERT_TRUE(C::StepNoiseScale(p, o, Step(1.0f / 60, 3.0f)));
        EXPECT_EQ(o.worldTransform.flags.hasScale, c.scaleFlag ? 1 : 0) << c.value;
        EXPECT_EQ(p.applied, 1);
        // The order matters. The display scale is read while the noise scale is still on the
        // object, and only then is the old scale put back. Swapped, the case with 2 would store
        // the object's own scale of 1.
        C::StoreDisplayScale(o);
        C::RestoreNoiseScaleBase(p, o, true);
        EXPECT_EQ(o.displayScaleSet, 1);
        EXPECT_FLOAT_EQ(o.displayScale[1], c.shown) << c.value;
        EXPECT_EQ(o.worldTransform.flags.hasScale, 0) << "the object had no scale before";
        // An unscaled transform holds 0, not 1, in its scale entries, so taking the scale away
        // must clear the entry as well as the flag.
        EXPECT_EQ(o.worldTransform.matrix.m[0][3], 0.0f);
        EXPECT_EQ(p.applied, 0);
    }
}

TEST(NoiseScale, AScaledObjectGetsItsScaleBackOnlyFromAStepThatApplied) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    o.worldTransform = Placement({0, 1, 0}, 0.4f, {0, 0, 0}, 3.0f);
    C::ScaleFactors p = FixedScale(0.5f, 2.0f, 4.0f);
    // The step saves the scale it replaces, here 3, and then writes its own factors of 0.5, 2 and
    // 4. The fourth entry of the z row is the z scale.
    ASSERT_TRUE(C::StepNoiseScale(p, o, Step(1.0f / 60, 1.0f)));
    EXPECT_FLOAT_EQ(o.worldTransform.matrix.m[2][3], 4.0f);
    EXPECT_FLOAT_EQ(p.previousScale[0], 3.0f);

    // A modifier that is not stepped (switched off) keeps the noise scale in place but forgets it.
    C::RestoreNoiseScaleBase(p, o, false);
    EXPECT_FLOAT_EQ(o.worldTransform.matrix.m[2][3], 4.0f);
    EXPECT_EQ(p.applied, 0);

    // With the noise scale of 4 still in place, this step saves 4 as the previous scale, and the
    // restore below puts 4 back. The original 3 was lost when the step before it was forgotten.
    ASSERT_TRUE(C::StepNoiseScale(p, o, Step(1.0f / 60, 1.0f)));
    C::RestoreNoiseScaleBase(p, o, true);
    EXPECT_FLOAT_EQ(o.worldTransform.matrix.m[2][3], 4.0f) << "the scale it replaced was the noise scale";
}

TEST(NoiseScale, APositionOutsideTheNoiseRangeChangesNothing) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    o.worldTransform = Placement({0, 1, 0}, 0.4f, {1, 0, 0}, 3.0f);
    const TransformValue before = o.worldTransform;
    const struct {
        float clock, frequency;
    } cases[] = {{Inf, 1.0f}, {NaN, 1.0f}, {1e30f, 1e10f}, {-1e30f, 1e10f}};
    // The last two cases are finite on their own, but 1e30 * 1e10 is 1e40 and the largest float is
    // about 3.4e38. Checking the clock alone would therefore not be enough.
    for (const auto& c : cases) {
        C::ScaleFactors p = FixedScale(2.0f, 2.0f, 2.0f);
        p.frequency[1] = c.frequency;
        // Set beforehand to show that a refused step clears it. Left at 1, it would let a later
        // restore write back a scale that this step never saved.
        p.applied = 1;
        EXPECT_FALSE(C::StepNoiseScale(p, o, Step(1.0f / 60, c.clock))) << c.clock;
        EXPECT_EQ(p.applied, 0);
        EXPECT_TRUE(SameMatrix(o.worldTransform, before));
        EXPECT_EQ(o.worldTransform.flags, before.flags);
    }
}

// A parent at rest and a child below it whose local z axis is tilted by 0.4 about x.
struct Hanging {
    // The world comes before the two references because members are initialised in the order they
    // are declared, and both references are built from it.
    WorldBuilder world{1};
    GameObject& parent = world.Object(0x1000).At(0, 0, 5).Get();
    GameObject& child = world.Object(0x1000).Parent(parent).Get();
    C::AttachmentInfo info;

    Hanging() {
        child.localTransform = TransformValue::Identity();
        // Binding has to come before the tilt. It records the identity's z row, (0, 0, 1), as the
        // rest direction; binding afterwards would make the tilted direction the rest and leave
        // nothing to turn back.
        C::AttachmentInfo::Bind(info, child); // rest direction: the identity's z row
        child.localTransform = Placement({1, 0, 0}, 0.4f, {0, 0, -1});
        child.UpdateAttachmentChain();
    }
};

TEST(ParentAttachment, BindingTakesTheLiveParentAndTheLocalZRow) {
    Hanging h;
    EXPECT_EQ(h.info.parentToken, Engine::World::Objects::TokenOf(&h.parent));
    EXPECT_EQ(h.info.restDirection[2], 1.0f);
    EXPECT_EQ(C::AttachmentInfoParent(h.info).get(), &h.parent);

    GameObject& loose = h.world.Object(0x1000).Get();
    // This starts as a copy of a bound record, so binding it to an object without a parent has to
    // overwrite the old token with 0. An empty record would have passed without any write.
    C::AttachmentInfo other = h.info;
    C::AttachmentInfo::Bind(other, loose);
    EXPECT_EQ(other.parentToken, 0u);
    EXPECT_EQ(C::AttachmentInfoParent(other), nullptr);
}

TEST(ParentAttachment, AStillParentTurnsTheChildBackAtItsRates) {
    const Engine::Math::Vec3 tilted = Placement({1, 0, 0}, 0.4f, {}).matrix.Axis(2);
    const struct {
        float rate;
        Engine::Math::Vec3 z; // the local z axis after one 1/60 s step
    } cases[] = {
        {60.0f, {0, 0, 1}},
        {600.0f, {0, 0, 1}},
        {0.0f, tilted},
        {30.0f, Engine::Math::Normalize3((tilted + Engine::Math::Vec3{0, 0, 1}) * 0.5f)},
    };
    // The rate times the step is the share of the way back covered. Rates 60 and 600 give 1 and
    // 10, both ending exactly at rest, so the share is capped at 1. Rate 30 gives 0.5, the
    // normalised midpoint, which is a tilt of 0.2 instead of 0.4.
    for (const auto& c : cases) {
        Hanging h;
        for (float& r : h.info.rates)
            r = c.rate;
        C::AttachmentInfoUpdate(h.info, h.child, 1.0f / 60);
        const auto& local = h.child.localTransform.matrix;
        EXPECT_NEAR(local.m[2][0], c.z.x, 1e-5f) << c.rate;
        EXPECT_NEAR(local.m[2][1], c.z.y, 1e-5f) << c.rate;
        EXPECT_NEAR(local.m[2][2], c.z.z, 1e-5f) << c.rate;
        // Replacing the z row alone would skew the matrix. The x row has to be rebuilt with it, so
        // the two stay perpendicular.
        EXPECT_NEAR(Engine::Math::Dot(local.Axis(0), local.Axis(2)), 0.0f, 1e-5f);
        EXPECT_EQ(local.m[3][2], -1.0f) << "the position stays";
    }
}

TEST(ParentAttachment, NothingMovesWithoutALiveParentOrAUsableStep) {
    for (float seconds : {0.0f, Inf, NaN, 1.0f / 60}) {
        Hanging h;
        h.info.rates[0] = h.info.rates[1] = h.info.rates[2] = 60.0f;
        // The first three passes have a live parent and an unusable step; the last has a good step
        // and a bad token. Each pass therefore tests one reason for doing nothing. The exact
        // comparison holds because both sides are the same constant expression.
        if (seconds == 1.0f / 60)
            h.info.parentToken += 4000; // a token that names nothing
        const TransformValue before = h.child.localTransform;
        C::AttachmentInfoUpdate(h.info, h.child, seconds);
        EXPECT_TRUE(SameMatrix(h.child.localTransform, before)) << seconds;
    }
}

TEST(HandleBinding, KindThirtyEightTakesTheRotationAndKindFortyThreeThePosition) {
    WorldBuilder world(1);
    GameObject& target = world.Object(0x1000).Get();
    target.worldTransform = Placement({0, 0, 1}, 0.7f, {9, 8, 7}, 2.0f);
    GameObject& o = world.Object(0x1000).Get();
    const TransformValue start = Placement({1, 0, 0}, 0.2f, {1, 2, 3});

    C::HandleBinding binding;
    binding.handle = std::make_shared<Engine::Resource::References::Handle>();
    // The handle exists but has no object yet. The update must take this as nothing to follow and
    // leave the transform as it was.
    o.worldTransform = start;
    C::UpdateHandleBinding(binding, o);
    EXPECT_TRUE(SameMatrix(o.worldTransform, start)) << "the bound object is not loaded yet";

    binding.handle->object = &target;
    // Variant 1 copies the position alone. The y entry of the second row keeps the object's own
    // cos 0.2, about 0.98, where the target's would be cos 0.7, about 0.76.
    binding.variant = 1;
    C::UpdateHandleBinding(binding, o);
    EXPECT_EQ(o.worldTransform.matrix.Translation().x, 9.0f);
    EXPECT_EQ(o.worldTransform.matrix.m[1][1], start.matrix.m[1][1]);
    EXPECT_EQ(o.worldTransform.flags, start.flags);

    o.worldTransform = start;
    // Cleared by hand to show that the binding sets the flag itself when it copies a rotation. The
    // target's scale of 2 is not taken along, so the scale entries stay at 0.
    o.worldTransform.flags.hasRotation = 0;
    binding.variant = 0;
    C::UpdateHandleBinding(binding, o);
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(o.worldTransform.matrix.m[row][k], target.worldTransform.matrix.m[row][k]);
    EXPECT_EQ(o.worldTransform.matrix.m[0][3], 0.0f) << "the scale entries stay";
    EXPECT_EQ(o.worldTransform.matrix.Translation().z, 3.0f);
    EXPECT_EQ(o.worldTransform.flags.hasRotation, 1);

    // The binding still has variant 0, so following the target would replace the turn about x with
    // its turn about z. An unchanged matrix shows that the update noticed the target was
    // unregistered.
    Engine::World::Objects::Unregister(&target);
    o.worldTransform = start;
    C::UpdateHandleBinding(binding, o);
    EXPECT_TRUE(SameMatrix(o.worldTransform, start)) << "a bound object that went away";
}

} // namespace
