// The follow chain: binding its members from the owner's bone-object list, and the step's turning and
// length rules.
#include "world/components/followchain/ObjectGroup.h"
#include "support/TransformFixtures.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// Exercises a chain of objects in which each member follows the one before it. Members places
// objects in the world, lists them as the owner's children and fills the group's indices;
// ResetObjectGroup then binds them and records the rest lengths, and UpdateObjectGroup moves them,
// so a reset has to come before an update. The ready flag tells whether the binding succeeded. The
// last test takes the members from a context object's part list and goes through the general
// modifier rebinding instead.
std::size_t MemberCount(C::ObjectGroup& group) {
    std::pmr::vector<std::shared_ptr<GameObject>> members;
    C::CollectObjectGroupObjects(group, members);
    return members.size();
}

// Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN; the
// clamp prevents that.
float Angle(const Vec3& a, const Vec3& b) {
    const float c = Engine::Math::Dot(Engine::Math::Normalize3(a), Engine::Math::Normalize3(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

class FollowChains : public ::testing::Test {
protected:
    // Members from the owner's bone-object list, at the positions.
    void Members(std::initializer_list<Vec3> positions) {
        for (const Vec3& p : positions) {
            GameObject& member = world_.Object(0).At(p.x, p.y, p.z).Enter().Get();
            member.worldTransform.flags.hasTranslation = 1;
            // The index is taken before the push, so entry k names child k and the group's order
            // matches the order of the positions.
            group_.indices[owner_.childObjects.size()] =
                static_cast<std::uint32_t>(owner_.childObjects.size());
            owner_.childObjects.push_back(&member);
        }
        group_.count = static_cast<std::uint32_t>(positions.size());
    }
    Vec3 At(std::size_t k) const { return owner_.childObjects[k]->worldTransform.matrix.Translation(); }

    WorldBuilder world_{1};
    // Initialised from world_, so it must stay declared after it.
    GameObject& owner_ = world_.Object(0x2000).Enter().Get();
    C::Modifier modifier_;
    C::ObjectGroup group_;
};

TEST_F(FollowChains, EachFurtherSegmentTurnsByTheRatePlusItsStepNeverBelowZero) {
    Members({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0.5f}, {2, 2, 1}});
    group_.turnRate = 1.0f;
    group_.turnRateStep = -0.4f;
    C::ResetObjectGroup(group_, owner_, modifier_);
    ASSERT_EQ(group_.ready, 1);
    std::vector<Vec3> before;
    for (std::size_t k = 0; k < 5; ++k)
        before.push_back(At(k));
    C::UpdateObjectGroup(group_, 1.0f);

    const float expected[] = {1.0f, 0.6f, 0.2f, 0.0f};
    for (std::size_t k = 1; k < 5; ++k) {
        // The turn from the segment as it stood (from the moved leader to the old position) towards the
        // previous segment's direction.
        const Vec3 from = before[k] - At(k - 1);
        // The first segment has no previous one to follow and turns towards +Z.
        const Vec3 towards = k == 1 ? Vec3{0, 0, 1} : At(k - 1) - At(k - 2);
        const Vec3 now = At(k) - At(k - 1);
        // The ratio is the share of the full angle that was actually turned: 1 means the segment
        // lines up with its target, 0 that it kept its direction.
        EXPECT_NEAR(Angle(from, now) / Angle(from, towards), expected[k - 1], 1e-3f) << "segment " << k;
        EXPECT_NEAR(Engine::Math::Length3(now), group_.restLengths[k - 1], 1e-5f) << "length rate 0";
        // The member faces along its segment (third axis).
        ExpectNear(owner_.childObjects[k]->worldTransform.matrix.Axis(2), Engine::Math::Normalize3(now),
                   "faces", 1e-4f);
    }
}

TEST_F(FollowChains, AFullLengthRateKeepsTheStretchedLength) {
    Members({{0, 0, 0}, {0, 0, -1}});
    group_.lengthRate = 2.0f;
    C::ResetObjectGroup(group_, owner_, modifier_);
    owner_.childObjects[1]->worldTransform.matrix.SetTranslation({0, 0, -3});
    // Rate 2 over 0.5 s makes a factor of 1, so the segment keeps its present length of 3 instead
    // of returning to the rest length of 1.
    C::UpdateObjectGroup(group_, 0.5f);
    EXPECT_NEAR(Engine::Math::Length3(At(1)), 3.0f, 1e-5f);
}

// The first two members share a position, so their segment has length zero and cannot be
// normalised. The member keeps its matrix, and no NaN may pass on to the third member, whose turn
// depends on that segment.
TEST_F(FollowChains, ASegmentWithoutDirectionLeavesItsMemberUnchanged) {
    Members({{0, 0, 0}, {0, 0, 0}, {0, 0, -1}});
    group_.turnRate = 0.0f;
    C::ResetObjectGroup(group_, owner_, modifier_);
    ASSERT_EQ(group_.ready, 1);
    const auto second = owner_.childObjects[1]->worldTransform;
    C::UpdateObjectGroup(group_, 0.1f);
    EXPECT_TRUE(SameMatrix(owner_.childObjects[1]->worldTransform, second));
    for (const auto& row : owner_.childObjects[2]->worldTransform.matrix.m)
        for (float f : row)
            EXPECT_TRUE(std::isfinite(f));
}

// A failed reset clears ready and leaves no members bound, and a later reset with valid data
// recovers. Index 7 is out of range because the owner has two children.
TEST_F(FollowChains, ResetNeedsTwoLiveMembersInRange) {
    Members({{0, 0, 0}, {1, 0, 0}});
    group_.count = 1;
    C::ResetObjectGroup(group_, owner_, modifier_);
    EXPECT_EQ(group_.ready, 0) << "one member";
    group_.count = 2;
    group_.indices[1] = 7;
    C::ResetObjectGroup(group_, owner_, modifier_);
    EXPECT_EQ(group_.ready, 0) << "index out of range";
    EXPECT_EQ(MemberCount(group_), 0u);
    group_.indices[1] = 1;
    C::ResetObjectGroup(group_, owner_, modifier_);
    EXPECT_EQ(group_.ready, 1);
    EXPECT_FLOAT_EQ(group_.restLengths[0], 1.0f);
    EXPECT_EQ(MemberCount(group_), 2u);
    // A context object that is not live stops the reset.
    GameObject& gone = world_.Object(0).Enter().Get();
    // The object still exists in memory, but leaving the registry is enough to make it count as
    // gone.
    Engine::World::Objects::Unregister(&gone);
    modifier_.context = &gone;
    C::ResetObjectGroup(group_, owner_, modifier_);
    EXPECT_EQ(group_.ready, 0);
}

// The context's children are used in place of the owner's. They are listed as b, a and the indices
// are 1, 0, so the first member is a.
TEST_F(FollowChains, RebindingTakesTheMembersFromTheContextObjectsChildren) {
    GameObject& context = world_.Object(0x2000).Enter().Get();
    GameObject& a = world_.Object(0).At(0, 0, 0).Enter().Get();
    GameObject& b = world_.Object(0).At(0, 3, 4).Enter().Get();
    context.animation.partList.parts = {&b, &a};
    C::Modifier* m = C::NewModifier();
    owner_.modifiers.push_back(m);
    m->kind = 14;
    m->owner = &owner_;
    ASSERT_TRUE(C::CreatePayload(&owner_, m));
    auto& group = *C::PayloadAs<C::ObjectGroup>(*m);
    group.count = 2;
    group.indices[0] = 1;
    group.indices[1] = 0;
    m->context = &context;
    C::RebindModifier(&owner_, m);
    EXPECT_EQ(group.ready, 1);
    EXPECT_EQ(group.members[0].get(), &a);
    // The members are (0, 3, 4) apart, and the root of 9 + 16 is 5.
    EXPECT_FLOAT_EQ(group.restLengths[0], 5.0f);
    context.animation.partList.parts.clear();
}

} // namespace
