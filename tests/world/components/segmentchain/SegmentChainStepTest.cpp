// Stepping segment chains: the per-object entry, the free step's parts, fading and replay.
#include "support/CollisionBuilders.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace S = Engine::World::SegmentChain;
using Engine::Math::Vec3;
using namespace Karnwick::Testing;

// Builds a section from nothing but its segment entries and leaves the other settings at their
// defaults. The tests lean on those defaults: a rest length of 1.5 and a minimum of 1.0, with the
// chain hanging down from an anchor at z = 10, so that segment 1 starts at z = 8.5, segment 2 at
// 7.0 and segment 3 at 5.5.
SegmentChainSection Chain(std::uint32_t segments) {
    SegmentChainSection s;
    s.entries = SegmentEntries(segments);
    return s;
}

float Distance(const Vec3& a, const Vec3& b) {
    return Engine::Math::Length3(a - b);
}

TEST(SegmentChainStep, ModeZeroOnlyClearsTheHitMaskAfterTheFirstSetUp) {
    CurrentChainScope scope;
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(3));
    S::Controller& chain = kit.Chain();
    // This puts segment 2 far more than a rest length from segment 1. Had the step moved segments
    // or solved lengths, it would have been drawn back, so finding it still at x = 3 shows that
    // neither ran.
    kit.Place(2, {3.0f, 0.0f, 0.0f});
    chain.hitMask = 0x5;
    chain.state.trailOn = 1;
    kit.Step();
    EXPECT_EQ(S::CurrentChain(), &chain);
    EXPECT_EQ(chain.hitMask, 0u);
    EXPECT_EQ(chain.state.rewindRegistered, 1);
    EXPECT_EQ(chain.state.boundByStep, 1);
    const Vec3 p = kit.Position(2);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(kit.Owner().bounds.working[0], 0.0f); // bounds untouched
}

TEST(SegmentChainStep, HeldModifiersAndNonFiniteStepsDoNothing) {
    CurrentChainScope scope;
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(3));
    // A known null start lets the later checks tell whether a step got far enough to register the
    // chain as the current one.
    S::SetCurrentChain(nullptr);
    kit.Record().flags |= Engine::World::Components::ModifierHeld;
    kit.Step();
    EXPECT_EQ(S::CurrentChain(), nullptr);
    // With the held flag gone, the non-finite step length is the one thing left that can stop the
    // second step.
    kit.Record().flags = 0;
    kit.Step(std::nanf(""));
    EXPECT_EQ(S::CurrentChain(), nullptr);
    EXPECT_EQ(kit.Chain().state.rewindRegistered, 0);
}

// Calls Integrate directly, without a step around it, so no length solving pulls the segments
// together again and the raw displacements can be read from x. Segment 0 moves here as well,
// because it is SolveLengths that puts the root back on the anchor.
TEST(SegmentChainStep, DragWeightsFallBy022PerIntegratedSegment) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(7));
    S::Controller& chain = kit.Chain();
    chain.gravity = {};
    chain.drag = {1.0f, 0.0f, 0.0f};
    chain.Integrate(1.0f / 60.0f);
    // Each value is 1 - 0.22 i, since the weight drops by 0.22 after every segment. It is not
    // clamped at zero: the sixth segment gets 1 - 5 x 0.22 = -0.1 and so moves against the drag.
    const float expected[] = {1.0f, 0.78f, 0.56f, 0.34f, 0.12f, -0.1f, -0.32f};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(kit.Position(i).x, expected[i], 1e-5f) << "segment " << i;
    // Integrating uses up the velocity reset. From the next call on, the difference between a
    // segment's position and its previous one counts as velocity.
    EXPECT_EQ(chain.state.velocityReset, 0);
}

TEST(SegmentChainStep, LengthWindowLeavesJointsBetweenMinimumAndRestAlone) {
    struct Case {
        const char* name;
        std::uint8_t window;
        float start;
        float expected;
    };
    // With the window on, a joint is corrected to the nearer limit when it lies outside 1.0 to
    // 1.5: 0.5 grows to 1.0, 2.0 shrinks to 1.5, and 1.2 stays. With the window off, the rest
    // length is the single goal, so the same 1.2 is stretched to 1.5.
    const Case cases[] = {
        {"inside the window", 1, 1.2f, 1.2f},
        {"shorter than the minimum", 1, 0.5f, 1.0f},
        {"longer than the rest length", 1, 2.0f, 1.5f},
        {"no window", 0, 1.2f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(2);
        SegmentChainKit kit(world, Chain(2));
        S::Controller& chain = kit.Chain();
        chain.lengthWindow = c.window;
        // The root sits at z = 10, so this height makes the joint exactly c.start long.
        kit.Place(1, {0.0f, 0.0f, 10.0f - c.start});
        chain.SolveLengths();
        EXPECT_NEAR(Distance(kit.Position(0), kit.Position(1)), c.expected, 1e-5f);
        EXPECT_FLOAT_EQ(kit.Position(0).z, 10.0f); // the root stays on the anchor
    }
}

TEST(SegmentChainStep, ParkedTrailingSegmentsAreLeftAlone) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(5));
    S::Controller& chain = kit.Chain();
    chain.mode = S::ModeFree;
    kit.Step(); // the first set-up binds, which clears the segment flags
    chain.segments[3].parked = 1;
    chain.segments[4].parked = 1;
    // Both segments go well away from where the chain hangs. Any integration, length solving or
    // root-to-tip correction that reached them would change these coordinates within the five
    // steps.
    kit.Place(3, {4.0f, 0.0f, 0.0f});
    kit.Place(4, {5.0f, 0.0f, 0.0f});
    // The rotation is kept for comparison because a free step also orients segments. A parked
    // segment must keep its rows as well as its position.
    const auto rows3 = kit.Child(3).worldTransform.matrix;
    for (int i = 0; i < 5; ++i)
        kit.Step();
    EXPECT_FLOAT_EQ(kit.Position(3).x, 4.0f);
    EXPECT_FLOAT_EQ(kit.Position(4).x, 5.0f);
    EXPECT_FLOAT_EQ(kit.Position(4).z, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(kit.Child(3).worldTransform.matrix.m[r][k], rows3.m[r][k]);
    // The chain in front of them swings and keeps its lengths.
    EXPECT_LT(kit.Position(2).z, 10.0f);
    EXPECT_NEAR(Distance(kit.Position(1), kit.Position(2)), 1.5f, 1e-3f);
}

TEST(SegmentChainStep, FreeStepHangsTheChainFromTheAnchorAndOrientsIt) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(4));
    S::Controller& chain = kit.Chain();
    chain.mode = S::ModeFree;
    // Moving the last segment sideways at its resting height tilts the chain, so the steps have
    // both a swing and a stretched joint to settle.
    kit.Place(3, {1.0f, 0.0f, 10.0f - 4.5f});
    for (int i = 0; i < 30; ++i)
        kit.Step();
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(Distance(kit.Position(i - 1), kit.Position(i)), 1.5f, 1e-2f) << i;
    EXPECT_FLOAT_EQ(kit.Position(0).z, 10.0f);
    // Each segment's third row points along the chain.
    const Vec3 along = Engine::Math::Normalize3(kit.Position(2) - kit.Position(0));
    // Segment 1 is compared with the direction from segment 0 to segment 2, its neighbours on both
    // sides, rather than with a single joint. A dot product near 1 also fixes the sign: the row
    // points away from the anchor, not back to it.
    const Vec3 row = kit.Child(1).worldTransform.matrix.Axis(2);
    EXPECT_NEAR(Engine::Math::Dot(along, row), 1.0f, 1e-4f);
    EXPECT_EQ(kit.Child(1).worldTransform.flags.hasRotation, 1);
    // The owner's boxes enclose the chain.
    EXPECT_LE(kit.Owner().bounds.working[2], kit.Position(3).z - 10.0f);
}

// The level is an integer and gains the whole part of rate / 60 per step. The fraction is dropped
// every time and not carried over, which is why a slow rate has no effect however many steps run.
TEST(SegmentChainStep, FadeRaisesTheLevelByTheTruncatedRate) {
    struct Case {
        const char* name;
        float rate;
        int steps;
        std::uint16_t start;
        std::uint16_t level;
        std::uint8_t on;
    };
    // 59.9 / 60 truncates to 0, so 120 steps leave the level at 7. 120 / 60 gives 2, and ten steps
    // reach 20. From 252 the level goes to 254 and would then be 256; it is kept at 255, and both
    // the trail and its fading are switched off.
    const Case cases[] = {
        {"a rate below 60 never changes the level", 59.9f, 120, 7, 7, 1},
        {"120 per second adds 2 per step", 120.0f, 10, 0, 20, 1},
        {"past 255 the trail goes off at 255", 120.0f, 3, 252, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentChainScope scope;
        WorldBuilder world(2);
        SegmentChainKit kit(world, Chain(3));
        S::Controller& chain = kit.Chain();
        chain.mode = S::ModeHold;
        chain.trailWanted = 1;
        chain.state.trailOn = 1;
        chain.state.trailFading = 1;
        chain.fadeRate = c.rate;
        chain.fadeLevel = c.start;
        for (int i = 0; i < c.steps; ++i)
            kit.Step();
        EXPECT_EQ(chain.fadeLevel, c.level);
        EXPECT_EQ(chain.state.trailOn, c.on);
        EXPECT_EQ(chain.state.trailFading, c.on);
        // Replaying steps never fade.
        const std::uint16_t before = chain.fadeLevel;
        // The second case carries most of this check, since it is still fading by 2 per live step:
        // a replayed step that faded would leave 22 instead of 20.
        kit.Step(SegmentStepSeconds, true);
        EXPECT_EQ(chain.fadeLevel, before);
    }
}

// The replayed flag separates the first replaying step, which runs like a live one and sets it,
// from the later ones, which only solve. The next live step clears it, so another replay would
// start with a full step again.
TEST(SegmentChainStep, ReplayRunsOnceThenOnlySolvesAndThenResetsTheTrail) {
    CurrentChainScope scope;
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(3));
    S::Controller& chain = kit.Chain();
    chain.mode = S::ModeFree;
    kit.Step();
    kit.Step(SegmentStepSeconds, true);
    EXPECT_EQ(chain.state.replayed, 1);
    // Later replayed steps keep the lengths but add no motion: the recorder places the objects.
    kit.Place(2, {0.0f, 0.0f, 7.0f - 0.3f});
    // A previous position this far off would throw the segment a long way if the step integrated
    // it. Afterwards previous equals the solved position, so no velocity is left over for the next
    // live step.
    chain.segments[2].previous = {5.0f, 5.0f, 5.0f};
    kit.Step(SegmentStepSeconds, true);
    EXPECT_NEAR(Distance(kit.Position(1), kit.Position(2)), 1.5f, 1e-2f);
    EXPECT_FLOAT_EQ(chain.segments[2].previous.x, kit.Position(2).x);
    EXPECT_FLOAT_EQ(chain.segments[2].previous.z, kit.Position(2).z);
    // One live step after the replay is enough to end it.
    kit.Step();
    EXPECT_EQ(chain.state.replayed, 0);
}

TEST(SegmentChainStep, CastsStopFallingSegmentsOnCollisionParts) {
    WorldBuilder world(2);
    SegmentChainSection section = Chain(3);
    // The window runs from 0 to 10, and the joints here stay far below 10. No length correction
    // can therefore move a segment after its cast, and the final heights come from the collision
    // alone.
    section.restLength = 10.0f; // the length window leaves every joint alone
    section.minimumLength = 0.0f;
    section.lengthWindow = 1;
    SegmentChainKit kit(world, section);
    vur::ziz::GameObject& slab = world.Object(ShownObject)
                                     .At(0.0f, 0.0f, 6.0f)
                                     .State(EnabledState)
                                     .Box({-1.0f, -1.0f, -2.0f}, {1.0f, 1.0f, 0.0f});
    // The object sits at z = 6 and the sphere's centre 1 below that, at z = 5, so a radius of 1
    // puts its top level with the top of the box.
    GiveParts(slab, {&SpherePart({0.0f, 0.0f, -1.0f}, 1.0f)}); // its top at z = 6
    world.World().AddObject(&slab, true);
    S::Controller& chain = kit.Chain();
    // Binding has to come before the set-up below. It clears the segment flags and would otherwise
    // happen inside the step under test. The mode is still zero here, so nothing moves.
    kit.Step(); // binds
    chain.mode = S::ModeFree;
    chain.state.collisions = 1;
    // Without this the step would ignore the previous positions given below, and segment 2 would
    // not have the speed to reach the slab.
    chain.state.velocityReset = 0;
    kit.Place(1, {0.0f, 0.0f, 8.5f});
    kit.Place(2, {0.0f, 0.0f, 7.0f});
    chain.segments[1].previous = {0.0f, 0.0f, 8.5f};
    // Segment 2 fell from 8.5 to 7.0, so its next position would be near 5.5, below the surface at
    // 6. Segment 1 has equal current and previous positions and stays well above the slab.
    chain.segments[2].previous = {0.0f, 0.0f, 8.5f}; // falling 1.5 per step
    kit.Step();
    // The mask holds one bit per segment index. Bit 2 alone is set, since segment 1 hits nothing.
    EXPECT_EQ(chain.hitMask, 1u << 2);
    EXPECT_EQ(chain.segments[2].hitObject.get(), &slab);
    // The segment rests 0.001 above the contact at z = 6, while its previous position is put on
    // the contact itself.
    EXPECT_NEAR(kit.Position(2).z, 6.001f, 1e-4f);
    EXPECT_NEAR(chain.segments[2].previous.z, 6.0f, 1e-4f);
    // The stored normal is not of unit length. It is already scaled to the 0.001 offset that lifts
    // the segment off the surface: 6 + 0.001 = 6.001.
    EXPECT_NEAR(chain.segments[2].hitNormal.z, 0.001f, 1e-6f);
}

// A step in hold mode leaves the children attached to the owner. The first step in free mode
// detaches them and records it in state.detached, and ReattachSegments restores the attachment and
// clears the flag.
TEST(SegmentChainStep, DetachingHappensOnceInMovingModes) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(3));
    S::Controller& chain = kit.Chain();
    vur::ziz::GameObject& child = kit.Child(1);
    // The attachment is spread over the flag word and two pointers, so the test sets all three to
    // make the child look properly attached.
    child.flagWord |= vur::ziz::ObjectFlags::Attached;
    child.parent = &kit.Owner();
    child.attachParent = &kit.Owner();
    chain.mode = S::ModeHold;
    kit.Step();
    EXPECT_EQ(child.attachParent, &kit.Owner());
    chain.mode = S::ModeFree;
    kit.Step();
    EXPECT_EQ(child.attachParent, nullptr);
    EXPECT_EQ(chain.state.detached, 1);
    chain.ReattachSegments();
    EXPECT_EQ(child.attachParent, &kit.Owner());
    EXPECT_EQ(chain.state.detached, 0);
}

TEST(SegmentChainStep, RetractPullsTheChainInAndHoldsIt) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(4));
    S::Controller& chain = kit.Chain();
    chain.mode = S::ModeRetract;
    chain.progress = 0.0f;
    chain.progressRate = 120.0f; // two metres per step: more than a joint the solver restores
    // The limit of 20 steps keeps a chain that never finishes from looping for ever; the check on
    // progress below then fails instead.
    for (int i = 0; i < 20 && chain.progress < 1.0f; ++i)
        kit.Step();
    EXPECT_FLOAT_EQ(chain.progress, 1.0f);
    // Segment 0 is left out because it is the point the others are pulled to. Finished means that
    // each remaining segment is held and lies on it.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(chain.segments[i].held, 1) << i;
        EXPECT_NEAR(Distance(kit.Position(i), kit.Position(0)), 0.0f, 1e-4f) << i;
    }
}

} // namespace

namespace {

TEST(SegmentChainMotions, PoseLaysTheChainAlongTheAnchorsFrameByTheBendFraction) {
    struct Case {
        const char* name;
        float amount;
        float endX;
        float endZ;
    };
    // An anchor with the identity rotation: segment 0's third row becomes the anchor's first (+x).
    const Case cases[] = {
        // Joint spacing 0.98 rest + 0.02 |g|: 1.5, 1.5371, 1.5786.
        {"full bend lays the chain out along +x", 1.0f, 4.6157f, 10.0f},
        {"no bend leaves the joints' directions", 0.0f, 0.0f, 5.5f},
    };
    // In the bend along +x, |g| is the distance from the new place of one segment to the old place
    // of the next. Segment 1 lands at x = 1.5. Segment 2 was at z = 7, so |g| = sqrt(1.5^2 + 3^2)
    // = 3.354 and the joint is 1.47 + 0.067 = 1.5371. The three joints add up to 4.6157. Without a
    // bend each |g| is 1.5, which gives back the rest length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(2);
        SegmentChainKit kit(world, Chain(4));
        S::Controller& chain = kit.Chain();
        chain.mode = S::ModePose;
        chain.straightenAmount = c.amount;
        kit.Step();
        EXPECT_NEAR(kit.Position(3).x, c.endX, 1e-3f);
        EXPECT_NEAR(kit.Position(3).z, c.endZ, 1e-3f);
        EXPECT_NEAR(kit.Position(3).y, 0.0f, 1e-5f);
        // The previous position keeps the place the segment had before it was laid out, in both
        // cases, rather than following it to the new one.
        EXPECT_NEAR(chain.segments[3].previous.z, 10.0f - 4.5f, 1e-4f);
    }
}

TEST(SegmentChainMotions, SnapshotBlendGoesFromThePoseBeforeTheFreeStepToTheOneAfter) {
    struct Case {
        const char* name;
        std::uint8_t uniform;
        float progress;
        float weight;
        bool moved;
    };
    // Progress and weight are given opposite values in the first two cases, so reading the wrong
    // one would swap the results. With uniform set, progress decides for the whole chain and the
    // weight is ignored; without it, each segment's own weight decides.
    const Case cases[] = {
        {"uniform at 0 keeps the pose before", 1, 0.0f, 1.0f, false},
        {"uniform at 1 takes the pose after", 1, 1.0f, 0.0f, true},
        {"per-segment weight 1 takes the pose after", 0, 0.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(2);
        SegmentChainKit kit(world, Chain(3));
        S::Controller& chain = kit.Chain();
        kit.Step(); // binds
        chain.mode = S::ModeSnapshotBlend;
        chain.uniformBlend = c.uniform;
        chain.progress = c.progress;
        chain.segments[2].weight = c.weight;
        kit.Place(2, {1.0f, 0.0f, 7.0f}); // off the vertical, so that the free step swings it
        kit.Step();
        // Three segments give four snapshots, one more than there are segments. Entry i belongs to
        // segment i, which the checks below rely on, so the sizes are asserted before anything is
        // indexed.
        ASSERT_EQ(chain.snapshotA.size(), 4u);
        ASSERT_EQ(chain.snapshotB.size(), 4u);
        const Vec3 p = kit.Position(2);
        if (c.moved) {
            EXPECT_FLOAT_EQ(p.x, chain.snapshotB[2].matrix.m[3][0]);
            EXPECT_LT(p.x, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(p.x, 1.0f);
            EXPECT_FLOAT_EQ(p.z, 7.0f);
        }
    }
}

} // namespace

namespace {

// Compares the same moving head in two modes so that the difference is the push alone. The head is
// segment 2 at z = 7 with the anchor at 10: 6^2 / 3^2 = 4, times -3 gives -12, and dt^2 = 1 / 3600
// turns that into -0.0033 for the step.
TEST(SegmentChainMotions, ThrowSubModeThreePushesTheFreeHeadOutward) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        float pushZ; // v^2 / l^2 x (head - anchor) x dt^2, with v = 6, l = 3
    };
    const Case cases[] = {
        {"free mode: no push", S::ModeFree, 0.0f},
        {"throw sub-mode 3: the outward push", S::ModeThrow, -12.0f / 3600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(2);
        SegmentChainKit kit(world, Chain(4));
        S::Controller& chain = kit.Chain();
        kit.Step(); // binds
        // Clears the reset so that the previous position set below counts as velocity.
        chain.state.velocityReset = 0;
        chain.mode = c.mode;
        chain.subMode = 3;
        chain.leadIndex = 2;
        chain.gravity = {};
        // With no solver passes and no gravity, nothing alters the integrated positions. The push
        // is a few thousandths, and one length correction would hide it.
        chain.solverIterations = 0;
        // 0.1 per step at 60 steps per second is the speed v = 6 that the push is computed from.
        chain.segments[2].previous = kit.Position(2) - Vec3{0.1f, 0.0f, 0.0f};
        kit.Step();
        EXPECT_NEAR(kit.Position(2).x, 0.1f, 1e-5f);
        EXPECT_NEAR(kit.Position(2).z, 7.0f + c.pushZ, 1e-5f);
        EXPECT_NEAR(kit.Position(3).z, 5.5f, 1e-5f); // the segment after the head has no velocity
    }
}

} // namespace

namespace {

// Half-way between a translation of (0, 0, 0) and one of (2, 0, 4) lies (1, 0, 2), which is what
// the owner and the blended segment must reach.
TEST(SegmentChainMotions, AnimatedModeBlendsOwnerAndBlendedSegmentsBetweenTheSnapshots) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Chain(3));
    S::Controller& chain = kit.Chain();
    kit.Step(); // binds
    chain.mode = S::ModeAnimated;
    chain.progress = 0.25f;
    chain.progressRate = 15.0f; // t = 0.25 + 0.25
    chain.gravity = {};
    // Segment 2 alone is marked. Segment 1 keeps its place even though the root moves away from
    // it, so this mode does not draw unmarked segments after the owner.
    chain.segments[2].blended = 1;
    Engine::World::TransformValue a;
    Engine::World::TransformValue b;
    b.matrix.SetTranslation({2.0f, 0.0f, 4.0f});
    // Both snapshots need one entry more than the chain has segments, four for three; otherwise
    // the blend is skipped, as the last part shows.
    chain.snapshotA.assign(4, a);
    chain.snapshotB.assign(4, b);
    const Vec3 unblended = kit.Position(1);
    kit.Step();
    EXPECT_NEAR(kit.Owner().worldTransform.matrix.m[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(kit.Owner().worldTransform.matrix.m[3][2], 2.0f, 1e-5f);
    EXPECT_NEAR(kit.Position(0).x, 1.0f, 1e-5f); // segment 0 takes the anchor's (the owner's) matrix
    EXPECT_NEAR(kit.Position(2).x, 1.0f, 1e-5f);
    EXPECT_NEAR(kit.Position(2).z, 2.0f, 1e-5f);
    EXPECT_NEAR(kit.Position(1).x, unblended.x, 1e-5f);
    EXPECT_NEAR(kit.Position(1).z, unblended.z, 1e-5f);
    // Snapshots of another size blend nothing.
    chain.snapshotB.pop_back();
    // A blend would carry the owner back to an x between 0 and 2, so finding it still at 5 shows
    // that the mismatched sizes stopped it.
    kit.Owner().worldTransform.matrix.SetTranslation({5.0f, 0.0f, 0.0f});
    kit.Step();
    EXPECT_FLOAT_EQ(kit.Owner().worldTransform.matrix.m[3][0], 5.0f);
}

} // namespace
