/*
 * Runs whole node steps through NodeKit and checks how nodes age, change and leave their lists.
 * Tests place nodes by type in AutoList or ExplicitList, set the fields of the matching effect,
 * step the kit and read the same node again. Some effects end by setting Suspended on their node,
 * while an expired lifetime takes the node out of its lists. References returned by Place must not
 * be used once a step has removed the node. The geometry relies on the kit's default camera, which
 * sits at the origin and looks along negative y.
 */
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;
using vur::ziz::AutoList;
using vur::ziz::ExplicitList;

constexpr float Dt = 1.0f / 60.0f;

TEST(RenderNodeStep, ANodeInTwoListsAgesOnceAndLeavesBothWhenItsTimeIsUp) {
    NodeKit kit;
    Node& shared = kit.Place(AutoList, 3, Node::Active, 1.0f);
    kit.List(ExplicitList).push_back(kit.List(AutoList).back());
    kit.Place(ExplicitList, 3, 0, 0.01f); // not Active: its time still runs out
    kit.StepWorld(0.25f);
    // One step takes 0.25 off once; ageing per list entry would leave 0.5.
    EXPECT_FLOAT_EQ(shared.lifetime, 0.75f);
    ASSERT_EQ(kit.List(ExplicitList).size(), 1u);
    EXPECT_EQ(kit.List(ExplicitList)[0].get(), &shared);

    // Less than one Dt is left, so the next step removes the node from both lists. The reference
    // is not used after that.
    shared.lifetime = 0.01f;
    kit.StepWorld(Dt);
    EXPECT_TRUE(kit.List(AutoList).empty());
    EXPECT_TRUE(kit.List(ExplicitList).empty());
}

TEST(RenderNodeStep, AStageRunsOnceAndOnlyForAUsableStep) {
    NodeKit kit;
    Node& node = kit.Place(AutoList, 3, Node::Active, 1.0f);
    Engine::Core::RenderManagerPass pass;
    pass.frameDelta = 0.5f;
    // The empty shared_ptr passes no ownership, so the pass does not delete the kit's world.
    pass.worlds.worlds.emplace_back(std::shared_ptr<void>(), &kit.World());
    Node::UpdateWorlds(pass, false);
    // The first call sets done, and the second then changes nothing: the lifetime drops from 1.0
    // to 0.5 and not to 0.
    Node::UpdateWorlds(pass, false);
    EXPECT_TRUE(pass.done);
    EXPECT_FLOAT_EQ(node.lifetime, 0.5f);
    // Zero, negative, NaN and infinite steps are ignored as a whole. An infinite one would
    // otherwise expire every timed node, and a NaN would spoil the lifetime for good.
    for (float dt : {0.0f, -1.0f, NAN, INFINITY})
        kit.StepWorld(dt);
    EXPECT_FLOAT_EQ(node.lifetime, 0.5f);

    // Suspended with the removal bit goes in the next step; suspended alone stays.
    node.flags |= Node::Suspended;
    kit.StepWorld(Dt);
    EXPECT_EQ(kit.List(AutoList).size(), 1u);
    node.flags |= Node::RemoveWhenSuspended;
    kit.StepWorld(Dt);
    EXPECT_TRUE(kit.List(AutoList).empty());
}

TEST(RenderNodeStep, JaggedBeamPointCountsRoundToBalancedSubdivisions) {
    struct Case {
        std::int32_t asked;
        std::size_t kept;
    };
    // In these cases the count plus one goes to the nearest power of two, halfway upwards: 10 + 1
    // = 11 becomes 8 and keeps 7 points, while 11 + 1 = 12 becomes 16 and keeps 15. 16383 is 2^14
    // - 1. Zero and negative counts leave no points.
    for (const Case c : {Case{15, 15}, Case{10, 7}, Case{11, 15}, Case{20000, 16383}, Case{2, 3}, Case{1, 1},
                         Case{0, 0}, Case{-5, 0}}) {
        NodeKit kit;
        Node& beam = kit.Place(AutoList, 2);
        beam.curvedBeam.pointCount = c.asked;
        kit.Step(Dt);
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(beam.curvedBeam.points.size(), c.kept);
        EXPECT_EQ(beam.curvedBeam.pointCount, static_cast<std::int32_t>(c.kept));
        for (std::size_t i = 0; i < beam.curvedBeam.points.size(); ++i) {
            const auto& p = beam.curvedBeam.points[i];
            // Points are spaced evenly and leave out both ends: three points lie at 0.25, 0.5 and
            // 0.75.
            ASSERT_FLOAT_EQ(p.z, static_cast<float>(i + 1) / static_cast<float>(c.kept + 1));
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            ASSERT_GE(p.y, 0.0f);
        }
    }
}

TEST(RenderNodeStep, AJaggedBeamAgesTwicePerStepAndIsSuspendedPastItsDuration) {
    NodeKit kit;
    Node& beam = kit.Place(AutoList, 2);
    beam.curvedBeam.duration = 1.0f;
    for (int step = 1; step <= 4; ++step) {
        kit.Step(0.125f);
        EXPECT_FLOAT_EQ(beam.curvedBeam.age, 0.25f * static_cast<float>(step));
        // The fourth step brings the age to exactly 1.0. Reaching the duration does not suspend
        // the beam; it has to be passed.
        EXPECT_FALSE(beam.flags & Node::Suspended);
    }
    // Shrinking keeps every s-th point: 15 to 7 keeps the odd ones.
    const float kept = beam.curvedBeam.points[3].z;
    beam.curvedBeam.pointCount = 7;
    // Raised for this step because the age becomes 1.25, which would suspend the beam under the
    // old duration of 1.
    beam.curvedBeam.duration = 10.0f;
    kit.Step(0.125f);
    ASSERT_EQ(beam.curvedBeam.points.size(), 7u);
    // Old index 3 of 15 and new index 1 of 7 are the same point: 4/16 = 2/8 = 0.25. The age
    // survives the resize and is 1.5 after the next step.
    EXPECT_FLOAT_EQ(beam.curvedBeam.points[1].z, kept);
    beam.curvedBeam.duration = 1.0f;
    kit.Step(0.125f);
    EXPECT_TRUE(beam.flags & Node::Suspended);
    const float age = beam.curvedBeam.age;
    kit.Step(0.125f);
    EXPECT_EQ(beam.curvedBeam.age, age); // a suspended node is no longer advanced
}

// A flare whose base lies just behind the camera and whose glow lies 10 units in front of it.
Node& VisibleFlare(NodeKit& kit, std::uint8_t type, vur::ziz::GameObject& owner, float lifetime) {
    Node& n = kit.Place(AutoList, type, Node::Active, lifetime, &owner);
    // Type 4 keeps its data in flare, and other types passed here use layeredFlare. The cast gives
    // both branches one type, so f refers to the node's own field.
    vur::ziz::FlareCommon& f = type == 4 ? static_cast<vur::ziz::FlareCommon&>(n.flare) : n.layeredFlare;
    f.position = {0.0f, 1.0f, 0.0f};
    // Equal positions keep the first step from seeing a jump.
    f.lastPosition = f.position;
    // 1 - 11 puts the glow at y = -10, in front of the camera, while the base stays at y = 1
    // behind it.
    f.offset = {0.0f, -11.0f, 0.0f};
    return n;
}

TEST(RenderNodeStep, FlareVisibilityByCase) {
    struct Case {
        const char* name;
        Engine::Math::Vec3 position;
        Engine::Math::Vec3 offset;
        std::uint8_t screenTest;
        std::uint8_t noJumpTest;
        std::uint8_t inView;
        float visibility;
    };
    const Case cases[] = {
        {"base behind, glow in front", {0, 1, 0}, {0, -11, 0}, 1, 0, 1, 1.0f},
        {"glow behind the camera", {0, 1, 0}, {0, 11, 0}, 1, 0, 1, 0.0f},
        {"no screen test, seen from anywhere", {0, 50, 0}, {0, 50, 0}, 0, 0, 1, 1.0f},
        {"owner out of view", {0, 1, 0}, {0, -11, 0}, 1, 0, 0, 0.0f},
        {"offset 0 in front only fades", {0, -10, 0}, {0, 0, 0}, 1, 0, 1, 0.0f},
        {"jump over 0.447", {0.45f, 1, 0}, {0, -11, 0}, 1, 0, 1, 0.0f},
        {"jump with the jump test off", {0.45f, 1, 0}, {0, -11, 0}, 1, 1, 1, 1.0f},
        {"jump under 0.447", {0.44f, 1, 0}, {0, -11, 0}, 1, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeKit kit;
        vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::Image);
        owner.bytes.projectedSize = c.inView;
        Node& n = VisibleFlare(kit, 4, owner, vur::ziz::NeverSeconds);
        // lastPosition stays at (0, 1, 0) from VisibleFlare, so changing position here is what
        // makes the jump: x = 0.45 is over the limit and 0.44 is under it. With the screen test
        // off, even a move of 49 units leaves the flare visible.
        n.flare.position = c.position;
        n.flare.offset = c.offset;
        n.flare.screenTest = c.screenTest;
        n.flare.noJumpTest = c.noJumpTest;
        kit.Step(Dt);
        EXPECT_FLOAT_EQ(n.flare.visibility, c.visibility);
        EXPECT_EQ(n.flare.shown != 0, c.visibility > 0.0f);
    }
}

TEST(RenderNodeStep, AGlowWithFadeOutStaysWhileShownAndGoesWhenItsFadeEnds) {
    NodeKit kit;
    vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::Image);
    owner.bytes.projectedSize = 1;
    // The lifetime of 0.01 is used up by the first step of 0.025, so from then on fadeOut alone
    // keeps the glow in its list.
    Node& glow = VisibleFlare(kit, 4, owner, 0.01f);
    glow.flare.fadeOut = 1;
    glow.flare.fadeTime = 0.05f;
    VisibleFlare(kit, 5, owner, 0.01f);
    kit.Step(0.025f);
    ASSERT_EQ(kit.List(AutoList).size(), 1u); // the type-5 sprite goes at once
    EXPECT_TRUE(glow.flare.fadeOutRequested);
    EXPECT_FLOAT_EQ(glow.flare.visibility, 1.0f);

    glow.flare.offset = {100.0f, -11.0f, 0.0f}; // off screen to the side
    // Each step fades by 0.025 / 0.05 = 0.5, but the first step off screen still shows 1.0. The
    // values are therefore 1.0, 0.5 and then 0, where the node is removed.
    const float expected[] = {1.0f, 0.5f};
    for (float v : expected) {
        kit.Step(0.025f);
        ASSERT_EQ(kit.List(AutoList).size(), 1u);
        EXPECT_FLOAT_EQ(glow.flare.visibility, v);
    }
    kit.Step(0.025f);
    EXPECT_TRUE(kit.List(AutoList).empty());
}

TEST(RenderNodeStep, AFlareWithoutALiveOwnerIsRemoved) {
    NodeKit kit;
    // NeverSeconds rules out an expired lifetime, which leaves the null owner as the reason for
    // removal.
    kit.Place(AutoList, 4, Node::Active, vur::ziz::NeverSeconds, nullptr);
    kit.Step(Dt);
    EXPECT_TRUE(kit.List(AutoList).empty());
}

TEST(RenderNodeStep, RayBurstSectorsFollowTheSampleMask) {
    struct Case {
        const char* name;
        std::uint32_t mask;
        std::uint8_t facingTest;
        Engine::Math::Vec3 position;
        float sector;
        std::uint8_t hidden;
    };
    // Bit 8 of the mask is the centre sample and bits 0 to 7 are the ring. A blocked centre alone
    // halves every sector.
    const Case cases[] = {
        {"nothing blocked", 0x000, 0, {0, -10, 0}, 1.0f, 0},
        {"centre blocked", 0x100, 0, {0, -10, 0}, 0.5f, 0},
        {"all blocked", 0x1FF, 0, {0, -10, 0}, 0.0f, 0},
        {"facing test in front", 0x000, 1, {0, -10, 0}, 0.0f, 0},
        {"facing test behind", 0x000, 1, {0, 10, 0}, 0.3f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeKit kit;
        Node& n = kit.Place(AutoList, 18);
        n.rayBurst.sampleMask = c.mask;
        n.rayBurst.facingTest = c.facingTest;
        n.rayBurst.position = c.position;
        n.rayBurst.lastPosition = c.position;
        n.rayBurst.transitionTime = 0.0f; // move straight to the targets
        for (float& s : n.rayBurst.sectors)
            s = 0.3f;
        kit.Step(Dt);
        EXPECT_EQ(n.rayBurst.hidden, c.hidden);
        for (float s : n.rayBurst.sectors)
            EXPECT_FLOAT_EQ(s, c.sector);
    }
    // One blocked ring sample lowers its own sector to a half and its neighbours to three quarters.
    NodeKit kit;
    Node& n = kit.Place(AutoList, 18);
    n.rayBurst.facingTest = 0;
    n.rayBurst.sampleMask = 0x001;
    n.rayBurst.transitionTime = 0.0f;
    kit.Step(Dt);
    EXPECT_FLOAT_EQ(n.rayBurst.sectors[0], 0.5f);
    EXPECT_FLOAT_EQ(n.rayBurst.sectors[1], 0.75f);
    // The ring wraps around, so sector 7 is a neighbour of sector 0. Sector 4 lies opposite and
    // keeps its full value.
    EXPECT_FLOAT_EQ(n.rayBurst.sectors[7], 0.75f);
    EXPECT_FLOAT_EQ(n.rayBurst.sectors[4], 1.0f);
}

TEST(RenderNodeStep, ASlotFlashPeaksAt255AndEndsAfterASecond) {
    NodeKit kit;
    Node& panel = kit.Place(ExplicitList, 24);
    Node::SetSlot(panel.slotPanel, 0, 1, 0, 0, 0, 1, 1, -1, -1);
    vur::ziz::NodeSlot& slot = *panel.slotPanel.slots[0];
    slot.flashActive = 1;
    double peak = 0.0;
    int steps = 0;
    // The flash clears flashActive itself when it ends; the bound of 200 stops the loop if it does
    // not.
    while (slot.flashActive && steps < 200) {
        kit.Step(Dt);
        peak = std::max(peak, slot.level);
        ++steps;
        if (steps == 15)
            EXPECT_NEAR(slot.level, 15 * Dt * 510.0, 1e-3);
    }
    // The level rises by 510 per second, giving 127.5 after 15 steps and 255 after half a second,
    // then falls again until the flash ends at step 60.
    EXPECT_NEAR(peak, 255.0, 1e-3); // at progress 0.5, up to the float step
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(slot.level, 0.0);
}

TEST(RenderNodeStep, SpriteParticlesMoveInWholeSixtiethsAndCarryTheRest) {
    NodeKit kit;
    Node& n = kit.Place(AutoList, 6);
    n.billboards.damping = 0.5f;
    n.billboards.items.push_back({{0, 0, 0}, {60.0f, 0, 0}, 0.0f, 0.0f, 0});
    // One substep brings the age to 1.99 + 0.0167 = 2.0067, past the 2 s that a sprite lasts.
    n.billboards.items.push_back({{0, 0, 0}, {0, 0, 0}, 1.99f, 0.0f, 0}); // ages out on the first substep
    kit.Step(0.01f);
    // 0.01 s is shorter than a sixtieth, so nothing moves and the whole step is carried over.
    EXPECT_DOUBLE_EQ(n.billboards.stepCarry, static_cast<double>(0.01f));
    EXPECT_EQ(n.billboards.items.size(), 2u);
    EXPECT_EQ(n.billboards.items[0].position.x, 0.0f);
    kit.Step(0.01f); // 0.02 s: one substep, 0.0033 s carried
    ASSERT_EQ(n.billboards.items.size(), 1u);
    EXPECT_FLOAT_EQ(n.billboards.items[0].position.x, 1.0f);
    // The move comes before the damping: 60 / 60 = 1 unit at the old speed, then 60 * 0.5 = 30.
    // Damping first would give a position of 0.5.
    EXPECT_FLOAT_EQ(n.billboards.items[0].velocity.x, 30.0f);
    EXPECT_NEAR(n.billboards.stepCarry, 0.02 - 1.0 / 60.0, 1e-6);
    // Size grows with age over the 2 s, from 0.5 towards 2.0, and is about 0.5125 after one
    // substep.
    EXPECT_FLOAT_EQ(n.billboards.items[0].size, 0.5f + 1.5f * 0.016666668f / 2.0f);
}

TEST(RenderNodeStep, GlyphsAndSegmentsRunOutOfTime) {
    NodeKit kit;
    Node& glyphs = kit.Place(AutoList, 19);
    glyphs.screenQuads.time = 0.02f;
    Node& empty = kit.Place(AutoList, 19);
    empty.screenQuads.time = 0.02f;
    glyphs.screenQuads.glyphs.resize(2);
    Node& segment = kit.Place(AutoList, 8);
    segment.segment.worldPoint = {0, -5, 0};
    segment.segment.timeLeft = 0.02f;
    kit.Step(Dt);
    EXPECT_FALSE(glyphs.flags & Node::Suspended);
    EXPECT_TRUE(segment.segment.captured);
    // The first step captures the point without enabling the segment; a second step is needed for
    // that, as the next test shows.
    EXPECT_FALSE(segment.segment.enabled);
    EXPECT_FLOAT_EQ(segment.segment.viewPoint.z, 5.0f);
    // Two steps of 0.0167 exceed the 0.02 s given to the glyphs and to the segment, while one
    // leaves about 0.0033.
    kit.Step(Dt);
    EXPECT_TRUE(glyphs.flags & Node::Suspended);
    EXPECT_FALSE(empty.flags & Node::Suspended); // no glyphs: its time stands still
    EXPECT_FLOAT_EQ(empty.screenQuads.time, 0.02f);
    EXPECT_TRUE(segment.flags & Node::Suspended);
}

TEST(RenderNodeStep, ACameraRelativeSegmentEndsWhereItsPointWouldBeHadItMovedWithTheCamera) {
    NodeKit kit;
    Node& segment = kit.Place(AutoList, 8);
    segment.segment.worldPoint = {0, -5, 0};
    // This step captures the point with the camera still at the origin, so the camera's later move
    // can be measured against it.
    kit.Step(Dt);
    Engine::Math::Transform::Value moved = Engine::Math::Transform::Value::Identity();
    moved.SetTranslation({3, 0, 0});
    kit.Step(Dt, false, moved);
    EXPECT_TRUE(segment.segment.enabled);
    EXPECT_FLOAT_EQ(segment.segment.pointA.y, -5.0f);
    // pointA keeps the captured world point, and pointB is that point shifted by the camera's
    // move: (0, -5, 0) + (3, 0, 0) = (3, -5, 0).
    EXPECT_FLOAT_EQ(segment.segment.pointB.x, 3.0f);
    EXPECT_FLOAT_EQ(segment.segment.pointB.y, -5.0f);
    EXPECT_FLOAT_EQ(segment.segment.viewPoint.x, 3.0f); // seen from x = 3, the point lies to the left
}

} // namespace
