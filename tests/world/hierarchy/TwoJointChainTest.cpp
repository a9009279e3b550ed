/*
 * Tests a solver that bends a chain of two segments while its end stays in place, and the
 * conversion of a transform into another object's space. The solver is called on the end and
 * reaches the middle and the root through the parent links. It works on local transforms and
 * leaves the stored world transforms as they were, so the tests read the new pose through
 * GlobalMatrix.
 */
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

namespace {

using Engine::World::Compose;
using Engine::World::Inverse;
using Engine::World::TransformValue;
using Karnwick::Testing::ExpectSamePlacement;
using Karnwick::Testing::Placement;
using Karnwick::Testing::SameMatrix;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

// A leg: the root joint at the origin below a top object, an upper segment of 2 along y to the middle
// joint, a lower segment of 3 along z to the end, so that the end stands sqrt(13) from the root.
struct Leg {
    WorldBuilder builder;
    GameObject& top = builder.Object(0x1000).Get();
    GameObject& root = builder.Object(0x1000).Parent(top).Get();
    GameObject& middle = builder.Object(0x1000 | 0x10000).Parent(root).Get();
    GameObject& end = builder.Object(0x1000 | 0x10000).Parent(middle).Get();

    Leg() {
        top.worldTransform = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
        root.localTransform = TransformValue::Identity();
        middle.initialTransform = middle.localTransform = Placement({0, 0, 1}, 0.0f, {0, 2, 0});
        end.initialTransform = end.localTransform = Placement({0, 0, 1}, 0.0f, {0, 0, 3});
    }
};

Engine::Math::Vec3 Position(const TransformValue& value) {
    return value.matrix.Translation();
}

// The foot is at (0, 2, 3), sqrt(13) from the root. Lengths 2 and 3 put the knee 4 / sqrt(13) =
// 1.109 along that line and 6 / sqrt(13) = 1.664 to its side. One side is the starting knee (0, 2,
// 0); the other, towards the root's z axis, is (0, -0.769, 1.846), which the solver picks.
TEST(TwoJointChain, TheJointsBendWhileTheEndKeepsItsPlace) {
    Leg leg;
    const TransformValue endBefore = leg.end.GlobalMatrix();
    const TransformValue worlds[] = {leg.root.worldTransform, leg.middle.worldTransform,
                                     leg.end.worldTransform};
    ASSERT_TRUE(leg.end.SolveTwoJointChain());

    ExpectSamePlacement(leg.end.GlobalMatrix(), endBefore, 1e-4f);
    const Engine::Math::Vec3 knee = Position(leg.middle.GlobalMatrix());
    const Engine::Math::Vec3 foot = Position(endBefore);
    EXPECT_NEAR(Engine::Math::Length3(knee), 2.0f, 1e-4f) << "the upper segment keeps its length";
    EXPECT_NEAR(Engine::Math::Length3(foot - knee), 3.0f, 1e-4f) << "the lower segment keeps its length";
    EXPECT_NEAR(knee.x, 0.0f, 1e-5f);
    EXPECT_NEAR(knee.y, -0.7692f, 1e-3f) << "bent towards the root's third axis";
    EXPECT_NEAR(knee.z, 1.8462f, 1e-3f);
    // The root's frame now looks at the knee.
    const Engine::Math::Vec3 rootAxis = leg.root.GlobalMatrix().matrix.Axis(2);
    // The knee is 2 from the origin, so half of it is a unit vector and a dot product of 1 means
    // the same direction.
    EXPECT_NEAR(Engine::Math::Dot(rootAxis, knee * 0.5f), 1.0f, 1e-4f);
    EXPECT_TRUE(SameMatrix(leg.root.worldTransform, worlds[0])) << "world transforms are not written";
    EXPECT_TRUE(SameMatrix(leg.middle.worldTransform, worlds[1]));
    EXPECT_TRUE(SameMatrix(leg.end.worldTransform, worlds[2]));
}

TEST(TwoJointChain, ARootWithoutParentKeepsItsLocalTransform) {
    Leg leg;
    leg.root.flagWord &= ~0x400000u;
    leg.root.localTransform = Placement({1, 0, 0}, 0.3f, {0, 0, 0});
    const TransformValue before = leg.root.localTransform;
    // Taken after the root is turned, because that turn has already moved the end.
    const TransformValue endBefore = leg.end.GlobalMatrix();
    ASSERT_TRUE(leg.end.SolveTwoJointChain());
    EXPECT_TRUE(SameMatrix(leg.root.localTransform, before));
    ExpectSamePlacement(leg.end.GlobalMatrix(), endBefore, 1e-4f);
}

TEST(TwoJointChain, AnIncompleteChainChangesNothing) {
    const struct {
        const char* name;
        void (*breakChain)(Leg&);
    } cases[] = {
        {"end not attached", [](Leg& l) { l.end.flagWord &= ~0x400000u; }},
        {"middle without parent", [](Leg& l) { l.middle.attachParent = nullptr; }},
        {"no root", [](Leg& l) { l.middle.parent = nullptr; }},
    };
    for (const auto& test : cases) {
        // A fresh leg for each case, since breaking a link spoils it for the next one.
        Leg leg;
        test.breakChain(leg);
        // Copied after the break, so that a difference can come only from the solver.
        const TransformValue locals[] = {leg.root.localTransform, leg.middle.localTransform,
                                         leg.end.localTransform};
        EXPECT_FALSE(leg.end.SolveTwoJointChain()) << test.name;
        EXPECT_TRUE(SameMatrix(leg.root.localTransform, locals[0])) << test.name;
        EXPECT_TRUE(SameMatrix(leg.middle.localTransform, locals[1])) << test.name;
        EXPECT_TRUE(SameMatrix(leg.end.localTransform, locals[2])) << test.name;
    }
}

TEST(TwoJointChain, TransformsAreExpressedRelativeToAnObject) {
    Leg leg;
    const TransformValue m = Placement({0, 1, 0}, 0.9f, {5, 6, 7});
    leg.middle.localTransform = Placement({1, 0, 0}, 0.4f, {0, 2, 0});
    leg.top.worldTransform = Placement({0, 0, 1}, 1.3f, {1, 1, 1}, 2.0f);
    TransformValue out;
    GameObject::RelativeTransform(nullptr, m, out);
    EXPECT_TRUE(SameMatrix(out, m));
    // The middle has a parent, so its local transform alone is inverted; the top's turn, scale and
    // offset, set above, do not enter the result.
    GameObject::RelativeTransform(&leg.middle, m, out);
    ExpectSamePlacement(out, Compose(m, Inverse(leg.middle.localTransform)));
    // The top has no parent, so its world transform counts. The check composes the result back
    // onto it and expects m again.
    GameObject::RelativeTransform(&leg.top, m, out);
    ExpectSamePlacement(Compose(out, leg.top.worldTransform), m, 1e-3f);
}

} // namespace
