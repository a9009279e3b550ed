// Binding tether points to bones and objects, re-binding and anchoring.
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace {

namespace C = Engine::World::Components;
using namespace Karnwick::Testing;
using vur::ziz::GameObject;

// Builds a row of points on bones 0 to count - 1, the first one pinned, with a link between
// neighbours.
TetherSection Chain(std::uint32_t count) {
    TetherSection s;
    for (std::uint32_t i = 0; i < count; ++i)
        s.points.push_back({i == 0 ? 1u : 0u, i});
    // Written as i + 1 < count because count - 1 would wrap around for an unsigned count of 0.
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        s.links.push_back({i, i + 1, 1.0f});
    return s;
}

TEST(TetherBinding, WithoutContextOrBoneObjectsThePointsAreTheOwnersBones) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 3}, {0, 0, 2}, {0, 0, 1}});
    C::Tether& t = AddTether(owner, Chain(3));
    ASSERT_TRUE(C::TetherPointsResolved(t));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.points[i].objectMode, 0);
        EXPECT_EQ(t.points[i].active, 1);
        // The point holds the address of the translation row in the bone's matrix, not a copy, so
        // moving the point moves the bone.
        EXPECT_EQ(C::TetherPointPosition(t.points[i]), &owner.childTransforms[i].matrix.m[3][0]);
        // The previous position starts where the bone is, at heights 3, 2 and 1, so the points
        // begin without velocity.
        EXPECT_FLOAT_EQ(t.points[i].previous.z, 3.0f - static_cast<float>(i));
    }
    C::ObjectRefList listed;
    C::SyncTetherPoints(t, listed);
    // Points on the owner's own bones have no separate object to synchronise.
    EXPECT_TRUE(listed.empty());
}

TEST(TetherBinding, ABoneBeyondTheListLeavesThePointInactiveAndTheStepIdle) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 3}, {0, 0, 2}});
    C::Tether& t = AddTether(owner, Chain(3));
    // The tether counts as bound although point 2 asks for a third bone and the owner has two.
    // Callers must look at the resolved check, not at bound alone.
    EXPECT_EQ(t.bound, 1);
    EXPECT_EQ(t.points[2].active, 0);
    EXPECT_FALSE(C::TetherPointsResolved(t));
    // One unresolved point idles the whole tether: the valid bone 1 stays at height 2 and no step
    // length is recorded.
    C::UpdateTether(t, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(owner.childTransforms[1].matrix.m[3][2], 2.0f);
    EXPECT_FLOAT_EQ(t.lastStep, 0.0f);
}

TEST(TetherBinding, BoneObjectsMakeObjectModeAndAreListedForSync) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Get();
    GameObject& a = world.Object().At(1, 0, 0).Get();
    GameObject& b = world.Object().At(2, 0, 0).Get();
    // Child objects on the owner, one per point index, take the place of its bone transforms.
    owner.childObjects = {&a, &b};
    C::Tether& t = AddTether(owner, Chain(2));
    ASSERT_TRUE(C::TetherPointsResolved(t));
    EXPECT_EQ(t.points[1].objectMode, 1);
    // In object mode the address leads into the object's world transform, so the object itself is
    // moved.
    EXPECT_EQ(C::TetherPointPosition(t.points[1]), &b.worldTransform.matrix.m[3][0]);
    C::ObjectRefList listed;
    C::SyncTetherPoints(t, listed);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].get(), &a);
    EXPECT_EQ(listed[1].get(), &b);
    C::ObjectRefList dependencies;
    C::CollectTetherDependencies(t, dependencies);
    // The list may hold more than the two bone objects, so the size is checked as a minimum and
    // then the place of b.
    ASSERT_GE(dependencies.size(), 2u);
    EXPECT_EQ(dependencies[1].get(), &b);
}

TEST(TetherBinding, ANamedContextThatIsNotLiveLeavesEverythingUnbound) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 3}, {0, 0, 2}});
    C::Tether& t = AddTether(owner, Chain(2));
    GameObject stranger; // never registered
    // The modifier added last is the one AddTether has just put on the owner.
    C::Modifier* m = owner.modifiers.back();
    m->context = &stranger;
    // The points were set up on the owner's bones when the tether was added. Binding again with a
    // context that is not live must undo that and not fall back to the bones.
    C::BindTetherPoints(t, *m);
    EXPECT_EQ(t.bound, 0);
    EXPECT_EQ(t.points[0].active, 0);
    EXPECT_FALSE(C::TetherPointsResolved(t));
    // The stranger is destroyed before the world, so the modifier must not keep its address.
    m->context = nullptr;
}

TEST(TetherBinding, RebindingSortsPairedPointsByHeightAndPinsTheTop) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 1}, {0, 0, 3}, {0, 0, 2}, {0, 0, 0}});
    TetherSection s;
    // The last value names the partner: 0 goes with 3, and 1 with 2. The bone heights are 1, 3, 2
    // and 0.
    s.points = {{2u, 0u, 0, 0, 3u}, {2u, 1u, 0, 0, 2u}, {2u, 2u, 0, 0, 1u}, {2u, 3u, 0, 0, 0u}};
    C::Tether& t = AddTether(owner, s);
    ASSERT_TRUE(C::TetherPointsResolved(t));
    // Sorted from lowest to highest: point 3 at 0, point 0 at 1, point 2 at 2, point 1 at 3. The
    // last entry is therefore the top point.
    EXPECT_EQ(t.pairedList, (std::vector<std::uint32_t>{3, 0, 2, 1}));
    EXPECT_EQ(t.topIndex, 1u);
    EXPECT_EQ(t.points[1].pinned, 1);
    EXPECT_EQ(t.points[2].pinned, 1); // the top point's partner
    // The top point is pinned and loses its paired state, while its partner is pinned along with
    // it.
    EXPECT_EQ(t.points[1].paired, 0);
    EXPECT_FLOAT_EQ(t.points[2].restHeight, 2.0f);
    EXPECT_EQ(t.hasPairedPoints, 1);
    EXPECT_FLOAT_EQ(t.stepSmoothing, 0.5f);
}

TEST(TetherBinding, FirstGameRebindingBuildsNoPairedListAndNeverAnchors) {
    WorldBuilder world(0);
    GameObject& owner = world.Object(0x2000).Get();
    GameObject& anchor = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 1}, {0, 0, 2}});
    TetherSection s;
    // Point 0 is set up as a paired point with partner 1, so the empty list below does not come
    // from a lack of candidates.
    s.points = {{2u, 0u, 0, 0, 1u}, {0u, 1u}};
    C::Tether& t = AddTether(owner, s);
    // The anchor is live, so a rebinding that anchored the owner would set the Attached flag.
    t.anchor = Engine::World::Objects::SharedFromPointer(&anchor);
    C::RebindTether(t, *owner.modifiers.back());
    EXPECT_TRUE(t.pairedList.empty());
    EXPECT_EQ(owner.flagWord & vur::ziz::ObjectFlags::Attached, 0u);
}

TEST(TetherBinding, ScriptAnchoredRebindingDetachesEvenWithALiveAnchor) {
    WorldBuilder world(2);
    GameObject& owner = world.Object(0x2000).Get();
    GameObject& anchor = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 1}, {0, 0, 2}});
    C::Tether& t = AddTether(owner, Chain(2));
    t.anchor = Engine::World::Objects::SharedFromPointer(&anchor);
    C::AnchorTetherOwner(t);
    // Asserted first, because the detaching below proves nothing unless the owner was attached.
    ASSERT_NE(owner.flagWord & vur::ziz::ObjectFlags::Attached, 0u);
    EXPECT_EQ(t.noParentCarry, 1);
    // This flag turns the next rebinding into a detach. The rebinding consumes it and also drops
    // the anchor reference, so a later one does not attach the owner again.
    t.scriptAnchored = 1;
    C::RebindTether(t, *owner.modifiers.back());
    EXPECT_EQ(owner.flagWord & vur::ziz::ObjectFlags::Attached, 0u);
    EXPECT_EQ(t.scriptAnchored, 0);
    EXPECT_EQ(t.noParentCarry, 0);
    EXPECT_FALSE(t.anchor);
}

} // namespace

namespace {

TEST(TetherBinding, RebindingPutsASkinnedOwnersBonesBackToTheSkeletonsRest) {
    // The second run sets the ChildObjects flag, and then the bone transforms must stay as they
    // were given.
    for (bool ownBones : {true, false}) {
        SCOPED_TRACE(ownBones);
        WorldBuilder world(1);
        GameObject& owner = world.Object(0x2000 | 0x1000 | 0x4000).Get();
        owner.hierarchyFlag = 1;
        if (!ownBones)
            owner.flagWord |= vur::ziz::ObjectFlags::ChildObjects;
        GiveBones(owner, {{0, 0, 3}, {0, 0, 2}, {0, 0, 1}});
        Engine::Resource::MeshRecord mesh;
        mesh.bones = std::make_unique<Engine::Resource::BoneTable>();
        mesh.bones->bones.resize(2); // fewer than the owner's bones
        // The table holds inverse rest transforms: a translation of x = 1 puts the bone at x = -1,
        // and z = -4 puts the next one at z = 4.
        mesh.bones->bones[0].transform.SetTranslation({1, 2, 3});
        mesh.bones->bones[1].transform.SetTranslation({0, 0, -4});
        ASSERT_NE(owner.visual, nullptr);
        owner.visual->graphicTree = &mesh;
        AddTether(owner, Chain(3));
        EXPECT_FLOAT_EQ(owner.childTransforms[0].matrix.m[3][0], ownBones ? -1.0f : 0.0f);
        EXPECT_FLOAT_EQ(owner.childTransforms[1].matrix.m[3][2], ownBones ? 4.0f : 2.0f);
        // Bone 2 has no entry in the table, so it keeps its height in both runs.
        EXPECT_FLOAT_EQ(owner.childTransforms[2].matrix.m[3][2], 1.0f);
        // The mesh is a local that is destroyed before the world, so the visual must let go of it
        // here.
        owner.visual->graphicTree = nullptr;
    }
}

} // namespace
