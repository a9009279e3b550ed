// A segment chain's throws on a real owner with child objects: what planning keeps, resets and holds per
// sub-mode, the rate from the lead's last step, feeding the chain out and reeling it in, and the head's
// motion along each curve.
#include "SegmentChainOwner.h"

#include "support/VectorExpect.h"
#include "world/components/segmentchain/SegmentChainThrowCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

namespace SC = Engine::World::SegmentChain;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::SegmentChainOwner;
using Karnwick::Testing::WorldBuilder;

// The kept rates are per second while the lead's motion is a distance per step, so most expected
// rates below divide by this.
constexpr float Dt = 1.0f / 60.0f;
constexpr std::size_t Lead = 2;

// Several tests call SetUp again between cases to get the lead's last step, the target and the
// counters back. The held flags and the throw's planned fields are not reset there, so a test that
// depends on them clears them itself.
class SegmentChainThrowsTest : public ::testing::Test {
protected:
    // A chain of six segments aimed at its target, the lead having just moved 0.3 along x.
    void SetUp() override {
        SC::Controller& c = chain.Controller();
        chain.AimAtTarget();
        c.leadIndex = static_cast<std::int32_t>(Lead);
        c.segments[Lead].previous = chain.Position(Lead) - Vec3{0.3f, 0.0f, 0.0f};
        // Progress and elapsed time start away from zero so that a plan which resets them can be
        // told from one that leaves them alone.
        c.progress = 0.5f;
        c.elapsed = 2.0f;
    }
    std::size_t HeldCount() {
        std::size_t held = 0;
        for (const SC::Segment& segment : chain.Controller().segments)
            held += segment.held;
        return held;
    }

    // The chain is constructed from the world, and members are initialised in the order of their
    // declaration, so the world must stay first.
    WorldBuilder world{2};
    SegmentChainOwner chain{world, 6};
};

TEST_F(SegmentChainThrowsTest, PlanningBySubMode) {
    const Vec3 target = chain.Target().worldTransform.matrix.Translation();
    const float lastStep = 0.3f;
    const float distance = Engine::Math::Length3(target - chain.Position(Lead));
    // The rate is the lead's speed as a fraction of the throw per second: the last step of 0.3
    // divided by the distance and by the step time. The acceleration term uses this same product
    // squared.
    const float t = distance * Dt;
    const struct {
        std::uint32_t subMode;
        std::uint32_t planned; // sub-mode after planning
        bool plans;
        std::size_t held; // segments held afterwards
    } cases[] = {
        {3, 3, false, 0},                  // the lead flies free, pushed outward
        {9, 9, false, 0},                  // reeling in
        {8, 0, true, 6},                   // the straight line, every segment held
        {0, 0, true, 6},  {6, 6, true, 0}, // the head stays; nothing held
        {5, 5, true, 1},                   // only the lead
    };
    for (const auto& c : cases) {
        SetUp();
        SC::Controller& controller = chain.Controller();
        for (SC::Segment& segment : controller.segments)
            segment.held = 0;
        // Known values go in before planning, so that the sub-modes which plan nothing can be
        // shown to leave the start and the rate as they were.
        controller.throwStart = {};
        controller.progressRate = 0.05f;
        controller.progressAcceleration = 0.0f;
        controller.subMode = c.subMode;
        controller.PlanThrow(0, Dt);
        SCOPED_TRACE(c.subMode);
        EXPECT_EQ(controller.subMode, c.planned);
        EXPECT_EQ(controller.progress, 0.0f);
        EXPECT_EQ(controller.elapsed, 0.0f);
        EXPECT_EQ(HeldCount(), c.held);
        // Sub-modes 3 and 9 still reset progress and elapsed time, as checked above, but take
        // neither a start, an end nor a rate from the lead and the target.
        if (!c.plans) {
            ExpectNear(controller.throwStart, {}, "nothing planned");
            EXPECT_EQ(controller.progressRate, 0.05f);
            continue;
        }
        ExpectNear(controller.throwStart, chain.Position(Lead));
        ExpectNear(controller.throwEnd, target);
        ExpectNear(controller.throwControlPoint, chain.Owner().worldTransform.matrix.Translation(),
                   "the anchor until a curve needs a control point");
        EXPECT_NEAR(controller.progressRate, lastStep / t, 1e-3f);
        // The end speed is taken as 0.02 per step more than the last step, 0.32 against 0.3, and
        // half the difference of the squares becomes the acceleration.
        EXPECT_NEAR(controller.progressAcceleration,
                    ((lastStep + 0.02f) * (lastStep + 0.02f) - lastStep * lastStep) / (t * t) * 0.5f, 1e-2f);
        // Sub-mode 6 plans a throw without holding the lead. The others that get this far hold at
        // least that segment.
        EXPECT_EQ(controller.segments[Lead].held, c.subMode != 6 ? 1 : 0);
    }
}

TEST_F(SegmentChainThrowsTest, CurvesRunAtTheLeadsLastStepPerStepAndFallBackToTheLine) {
    SC::Controller& c = chain.Controller();
    // The quadratic curve bends the last step toward the target.
    c.subMode = 2;
    c.PlanThrow(0, Dt);
    EXPECT_EQ(c.subMode, 2u);
    // On a curve the rate is the lead's speed itself, 0.3 x 60 = 18, and is not divided by the
    // distance as it is for the straight line.
    EXPECT_NEAR(c.progressRate, 0.3f / Dt, 1e-2f);
    const auto control = SC::QuadraticControlPoint(c.throwStart, c.throwPrevious, c.throwEnd);
    ASSERT_TRUE(control);
    ExpectNear(c.throwControlPoint, *control);

    // The apex curve around the anchor; with the anchor on the line of the throw it cannot be made.
    SetUp();
    c.subMode = 1;
    // Options 0x3 would keep both the rate and the acceleration on a straight throw. The curve
    // sets its rate all the same.
    c.PlanThrow(0x3, Dt);
    EXPECT_EQ(c.subMode, 1u);
    EXPECT_NEAR(c.progressRate, 0.3f / Dt, 1e-2f) << "even when the options keep the rate";
    ExpectNear(SC::TangentCurvePoint(c.throwStart, c.throwTangent, c.throwSecondTangent, 1.0f), c.throwEnd,
               "", 1e-3f);

    SetUp();
    // The chain hangs straight down from the anchor, so a target below the lead puts all three
    // points on one line. The apex tangents then fail, and planning turns to the straight line,
    // which holds the whole chain.
    SegmentChainOwner::Place(chain.Target(), chain.Position(Lead) + Vec3{0.0f, 0.0f, -3.0f});
    c.subMode = 1;
    c.PlanThrow(0, Dt);
    EXPECT_EQ(c.subMode, 0u) << "anchor, lead and target on one vertical line";
    EXPECT_EQ(HeldCount(), 6u);
}

TEST_F(SegmentChainThrowsTest, PlanningWithoutATargetOrLeadPlansNothing) {
    SC::Controller& c = chain.Controller();
    c.target.reset();
    c.subMode = 0;
    c.PlanThrow(0, Dt);
    // Progress is reset before the target is looked up, so it reads 0 even though no throw was
    // planned.
    EXPECT_EQ(c.progress, 0.0f);
    ExpectNear(c.throwStart, {});
    EXPECT_EQ(HeldCount(), 0u);
    SetUp();
    // Six segments have the indices 0 to 5, so 6 is the first value out of range.
    c.leadIndex = 6;
    c.PlanThrow(0, Dt);
    ExpectNear(c.throwStart, {});
}

TEST_F(SegmentChainThrowsTest, TheRateOptionsKeepRateOrAcceleration) {
    SC::Controller& c = chain.Controller();
    // Bit 1 of the options keeps the acceleration and bit 2 keeps the rate. For a distance of 2,
    // start speed 1 and end speed 3 per step, the rate is 1 / (2 / 60) = 30 and the acceleration
    // (9 - 1) / (4 / 3600) / 2 = 3600. A distance of zero or infinity leaves both values as they
    // were.
    const struct {
        std::uint32_t options;
        float distance;
        float rate, acceleration;
    } cases[] = {
        {0, 2.0f, 1.0f / (2.0f * Dt), (9.0f - 1.0f) / (4.0f * Dt * Dt) * 0.5f},
        {1, 2.0f, 1.0f / (2.0f * Dt), -1.0f},
        {2, 2.0f, -1.0f, (9.0f - 1.0f) / (4.0f * Dt * Dt) * 0.5f},
        {3, 2.0f, -1.0f, -1.0f},
        {0, 0.0f, -1.0f, -1.0f}, // nothing to cover
        {0, INFINITY, -1.0f, -1.0f},
    };
    for (const auto& k : cases) {
        // Both fields start at -1, a value none of the computed results has, so a field that was
        // kept is easy to recognise.
        c.progressRate = c.progressAcceleration = -1.0f;
        c.SetThrowRate(k.distance, 1.0f, 3.0f, Dt, k.options);
        EXPECT_NEAR(c.progressRate, k.rate, 1e-2f) << k.options << " " << k.distance;
        EXPECT_NEAR(c.progressAcceleration, k.acceleration, 1.0f) << k.options << " " << k.distance;
    }
}

// Each call puts the held segments on the anchor and then lets go of at most the outermost one,
// here segment 2. Its previous position becomes the place of segment 3, the neighbour it follows
// out.
TEST_F(SegmentChainThrowsTest, FeedingOutReleasesTheLastHeldSegmentOnceStretched) {
    SC::Controller& c = chain.Controller();
    const Vec3 anchor = chain.Owner().worldTransform.matrix.Translation();
    c.segments[1].held = c.segments[2].held = 1;
    const Vec3 third = chain.Position(3);
    c.FeedOut();
    ExpectNear(chain.Position(1), anchor);
    ExpectNear(chain.Position(2), anchor);
    EXPECT_EQ(c.segments[1].held, 1);
    EXPECT_EQ(c.segments[2].held, 0) << "4.5 from segment 3, more than the rest length";
    ExpectNear(c.segments[2].previous, third);

    // A feed stop keeps the chain in.
    c.segments[2].held = 1;
    // The stop is set on segment 3, the first free one, and it prevents the release of the held
    // segment before it even though the joint is still stretched.
    c.segments[3].feedStop = 1;
    c.FeedOut();
    EXPECT_EQ(c.segments[2].held, 1);
}

// Uses its own chain because the fixture's has six segments. With two, the call returns before it
// even moves the held segment to the anchor.
TEST(SegmentChainThrowsShortTest, FeedingOutTwoSegmentsDoesNothing) {
    WorldBuilder world(2);
    SegmentChainOwner pair(world, 2);
    pair.Controller().segments[1].held = 1;
    const Vec3 before = pair.Position(1);
    pair.Controller().FeedOut();
    ExpectNear(pair.Position(1), before);
    EXPECT_EQ(pair.Controller().segments[1].held, 1);
}

// One call takes in one more segment: the first free one becomes held on the anchor, and each one
// behind it moves to the place its predecessor had.
TEST_F(SegmentChainThrowsTest, ReelingInShiftsTheChainTowardTheAnchorUntilAllIsIn) {
    SC::Controller& c = chain.Controller();
    const Vec3 anchor = chain.Owner().worldTransform.matrix.Translation();
    c.segments[1].held = 1;
    // The positions are copied first because the call overwrites them, and the expected place of
    // segment k is the old place of segment k - 1.
    std::vector<Vec3> before;
    for (std::size_t i = 0; i < 6; ++i)
        before.push_back(chain.Position(i));
    c.ReelIn();
    ExpectNear(chain.Position(1), anchor);
    EXPECT_EQ(c.segments[2].held, 1);
    ExpectNear(chain.Position(2), anchor, "takes the place of segment 1");
    for (std::size_t k = 3; k < 6; ++k)
        ExpectNear(chain.Position(k), before[k - 1], "one place in");
    // Progress stays as it was while free segments remain, so it can serve as the sign that
    // reeling in is finished.
    EXPECT_EQ(c.progress, 0.5f);

    // The root is not marked as held, yet the next call reports completion, so the count starts at
    // segment 1.
    for (std::size_t i = 1; i < 6; ++i)
        c.segments[i].held = 1;
    c.ReelIn();
    EXPECT_EQ(c.progress, 1.0f);
}

TEST_F(SegmentChainThrowsTest, TheHeadFollowsTheCurveOfItsSubMode) {
    SC::Controller& c = chain.Controller();
    SC::Segment& head = c.segments[Lead];
    const Vec3 start{0, 0, 0};
    const Vec3 end{4, 0, 0};
    const Vec3 a{0, 0, 6};
    const Vec3 b{0, 0, -6};
    const Vec3 control{2, 0, 3};
    const Vec3 targetAt = chain.Target().worldTransform.matrix.Translation();
    constexpr float Step = 0.1f;
    // With no acceleration, one call advances progress by 0.5 x 0.1 = 0.05, and the head is placed
    // at the curve point for the new progress, not for the old one.
    constexpr float T = 0.05f; // rate 0.5 for 0.1 s
    // An arbitrary place off every curve, so that the sub-modes which leave the head alone can be
    // told from those which place it.
    const Vec3 holding{1, 1, 1};
    const struct {
        std::uint32_t subMode;
        Vec3 expected;
        float progress;
    } cases[] = {
        {0, start + (end - start) * T, T},
        {8, start + (end - start) * T, T},
        {1, SC::TangentCurvePoint(start, a, b, T), T},
        {2, SC::QuadraticCurvePoint(start, control, end, T), T},
        {4, SC::HermiteCurvePoint(start, a, end, b, T), T},
        {5, targetAt, 0.0f},
        {6, holding, 0.0f},
        {9, holding, 0.0f},
        // Flight time 0.5 (the rate), lift from the acceleration under gravity z.
        {11, start + a * Step + Vec3{0, 0, 0.5f * 2.0f * -25.0f * Step * Step}, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.subMode);
        c.subMode = k.subMode;
        c.throwStart = start;
        c.throwEnd = end;
        c.throwTangent = a;
        c.throwSecondTangent = b;
        c.throwControlPoint = control;
        c.progress = 0.0f;
        c.elapsed = 0.0f;
        c.progressRate = 0.5f;
        // The acceleration must be zero for the curves, or progress would end above 0.05. Sub-mode
        // 11 uses it as a factor on gravity instead: 0.6 up from the tangent and 0.5 x 2 x 25 x
        // 0.01 = 0.25 down leave the head at z = 0.35.
        c.progressAcceleration = k.subMode == 11 ? 2.0f : 0.0f;
        SegmentChainOwner::Place(chain.Child(Lead), holding);
        head.previous = {};
        float w = 1.0f;
        c.MoveHead(head, Step, w);
        ExpectNear(chain.Position(Lead), k.expected, "", 1e-4f);
        EXPECT_NEAR(c.progress, k.progress, 1e-6f);
        // Sub-mode 9 does not place the head, and 11 treats the previous position differently, so
        // neither is held to this rule.
        if (k.subMode != 9 && k.subMode != 11)
            ExpectNear(head.previous, holding, "the previous position is where the head was");
        // The weight passed in falls by 0.22 when the head is integrated. Staying at 1 shows that
        // the head was placed directly.
        EXPECT_EQ(w, 1.0f) << "no Verlet step";
    }
    // The long throw lands at its flight time.
    c.subMode = 11;
    // 0.45 + 0.1 passes the flight time of 0.5, so the elapsed time is cut back to exactly 0.5 and
    // progress jumps to 1.
    c.elapsed = 0.45f;
    c.progressRate = 0.5f;
    float w = 1.0f;
    c.MoveHead(head, Step, w);
    EXPECT_EQ(c.elapsed, 0.5f);
    EXPECT_EQ(c.progress, 1.0f);
}

// The head is integrated first, and then the length of that step is laid off along the straight
// line toward the end. Progress stays 0 until the end is reached or the head has stopped, and then
// becomes 1 at once.
TEST_F(SegmentChainThrowsTest, APushedHeadFliesFreeUntilItPassesTheEnd) {
    SC::Controller& c = chain.Controller();
    SC::Segment& head = c.segments[Lead];
    c.subMode = 3;
    c.throwEnd = {10, 0, 0};
    c.headForceScale = 10.0f;
    c.progress = 0.0f;
    const struct {
        Vec3 previous, position, force;
        Vec3 expected;
        float progress;
    } cases[] = {
        // A step of 1 along x: the head keeps to the line from its previous position to the end.
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0f},
        // The force, scaled by 10 over dt^2 = 0.01, lifts it off the line; the line takes it back.
        {{0, 0, 0}, {1, 0, 0}, {0, 10, 0}, {1.0f + std::sqrt(2.0f), 0, 0}, 0.0f},
        // A step past the end lands on it.
        {{0, 0, 0}, {6, 0, 0}, {0, 0, 0}, {10, 0, 0}, 1.0f},
        // No motion: arrived.
        {{3, 0, 0}, {3, 0, 0}, {0, 0, 0}, {10, 0, 0}, 1.0f},
    };
    // In the second case the force moves the head by 10 x 10 x 0.01 = 1 along y, so the free step
    // would go from (1, 0, 0) to (2, 1, 0), a length of sqrt(2). In the third a step of 6 from x =
    // 6 would reach 12 and is cut off at 10.
    for (const auto& k : cases) {
        c.progress = 0.0f;
        head.previous = k.previous;
        SegmentChainOwner::Place(chain.Child(Lead), k.position);
        head.force = k.force;
        float w = 1.0f;
        c.MoveHead(head, 0.1f, w);
        ExpectNear(chain.Position(Lead), k.expected, "", 1e-4f);
        EXPECT_EQ(c.progress, k.progress);
        EXPECT_FLOAT_EQ(w, 0.78f) << "one Verlet step";
    }
}

TEST_F(SegmentChainThrowsTest, AFinishedThrowGoesOnAsAFreeSegmentWhenAsked) {
    SC::Controller& c = chain.Controller();
    SC::Segment& head = c.segments[Lead];
    c.subMode = 2;
    c.progress = 1.0f;
    // The flag matters once progress has reached 1: the head then moves by its own last step, 1
    // along x, and uses up weight like an ordinary segment.
    c.state.throwFinishByVerlet = 1;
    head.previous = {0, 0, 0};
    SegmentChainOwner::Place(chain.Child(Lead), {1, 0, 0});
    float w = 1.0f;
    c.MoveHead(head, 0.1f, w);
    ExpectNear(chain.Position(Lead), {2, 0, 0}, "carried on by its own velocity");
    EXPECT_FLOAT_EQ(w, 0.78f);
    // Without the flag the curve keeps the head at its end.
    c.state.throwFinishByVerlet = 0;
    c.throwStart = {};
    // With the control point on the end, the quadratic curve at progress 1 gives the end exactly,
    // whatever velocity the head had.
    c.throwEnd = c.throwControlPoint = {5, 0, 0};
    c.MoveHead(head, 0.1f, w);
    ExpectNear(chain.Position(Lead), {5, 0, 0});
}

// The split index is the first held segment, and blending starts one after it, so the split
// segment itself is held but not blended. A negative index holds nothing and blends the whole
// chain. The cases run on one controller without a reset, so the set-up must also clear flags left
// by the case before: the second has to unblend segments 0 to 2.
TEST_F(SegmentChainThrowsTest, TheAnimatedSetUpSplitsHeldAndBlendedSegments) {
    SC::Controller& c = chain.Controller();
    const struct {
        std::int32_t split;
        std::uint8_t held[6];
        std::uint8_t blended[6];
    } cases[] = {
        {-1, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},
        {2, {0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1}},
        {0, {1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}},
    };
    for (const auto& k : cases) {
        c.splitIndex = k.split;
        c.SetUpAnimated(Dt);
        SCOPED_TRACE(k.split);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(c.segments[i].held, k.held[i]) << i;
            EXPECT_EQ(c.segments[i].blended, k.blended[i]) << i;
        }
        // Six segments need seven snapshots, the extra one for the owner, which the animated step
        // blends along with the chain.
        EXPECT_EQ(c.snapshotA.size(), 7u);
        EXPECT_EQ(c.snapshotB.size(), 7u);
        EXPECT_EQ(c.progress, 0.0f);
        EXPECT_EQ(c.elapsed, 0.0f);
        ExpectNear(c.throwStart, chain.Position(5));
        EXPECT_EQ(chain.Owner().animation.hold, 1);
    }
}

TEST_F(SegmentChainThrowsTest, AStepMovesAPlannedHeadAlongItsLine) {
    Karnwick::Testing::CurrentChainScope current;
    SC::Controller& c = chain.Controller();
    // Otherwise the first step would bind the chain, which clears the segment flags and with them
    // the holds that planning is about to set.
    c.state.boundByStep = 1; // as the mode function leaves it
    c.subMode = 8;
    c.PlanThrow(0, Dt);
    ASSERT_EQ(c.subMode, 0u);
    c.mode = SC::ModeThrow;
    // Replaces the planned rate with a round one: 6 per second is a tenth of the throw per step,
    // so the two steps must end at 0.1 and 0.2 of the line.
    c.progressRate = 6.0f;
    c.progressAcceleration = 0.0f;
    const Vec3 start = c.throwStart;
    const Vec3 end = c.throwEnd;
    chain.Step(Dt);
    EXPECT_NEAR(c.progress, 0.1f, 1e-5f);
    ExpectNear(chain.Position(Lead), start + (end - start) * 0.1f, "", 1e-4f);
    chain.Step(Dt);
    ExpectNear(chain.Position(Lead), start + (end - start) * 0.2f, "", 1e-4f);
}

} // namespace
