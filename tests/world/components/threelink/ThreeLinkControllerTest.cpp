// The three-link reach solve on an attached chain: reaching, clamping, straightening and the failures that
// leave the objects where they were.
#include "world/components/threelink/ThreeLinkController.h"
#include "support/PendulumSections.h"
#include "support/TransformFixtures.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/threelink/ThreeLinkFromAnimation.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// base (not attached) <- root at the origin <- middle at (1, 0, 0) <- end at (2, 0, 0).
class ThreeLinks : public ::testing::Test {
protected:
    // The chain's first object is the unattached base, so the three links start at index 1.
    GameObject& Root() { return *chain_[1]; }
    GameObject& Middle() { return *chain_[2]; }
    GameObject& End() { return *chain_[3]; }

    void MoveEnd(const Vec3& to) {
        // The world position is set first and the local one derived from it. With a stale local
        // transform, a later refresh of the chain would put the end back.
        End().worldTransform.matrix.SetTranslation(to);
        End().UpdateLocalFromWorld();
    }
    // Turns an object's axes and keeps its children where they are in the world.
    void Turn(GameObject& object, const Vec3 (&rows)[3]) {
        for (int i = 0; i < 3; ++i)
            object.worldTransform.matrix.SetAxis(i, rows[i]);
        object.worldTransform.flags.hasRotation = 1;
        object.UpdateLocalFromWorld();
        // A child's local transform is relative to its parent's axes, so turning the parent makes
        // it wrong until it is derived again from the unchanged world one.
        if (&object == &Middle())
            End().UpdateLocalFromWorld();
        if (&object == &Root()) {
            Middle().UpdateLocalFromWorld();
            End().UpdateLocalFromWorld();
        }
    }
    static Vec3 At(GameObject& object) { return object.worldTransform.matrix.Translation(); }

    // Must stay above chain_, which is built from it during initialisation.
    WorldBuilder world_{1};
    std::vector<GameObject*> chain_ = AttachedChain(world_, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
};

TEST_F(ThreeLinks, TargetsWithinBeyondAndAtFullReach) {
    struct Case {
        const char* name;
        Vec3 end;
        Vec3 endAfter;
        Vec3 joint;
    };
    // With both lengths 1 and the end at 2h = 1.414, the joint lies above the middle of the line
    // at h = 0.707, and its height is sqrt(1 - 0.5) = 0.707.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"bent", {2 * h, 0, 0}, {2 * h, 0, 0}, {h, h, 0}},
        {"beyond reach: onto the sphere of 2", {3, 0, 0}, {2, 0, 0}, {1, 0, 0}},
        {"exactly at L1 + L2: straight", {0, 2, 0}, {0, 2, 0}, {0, 1, 0}},
    };
    // The cases share one chain, so the second and third start from the pose the one before left;
    // MoveEnd places the end alone.
    for (const Case& c : cases) {
        MoveEnd(c.end);
        ASSERT_TRUE(C::SolveThreeLink(&Root(), &Middle(), &End(), 1.0f, 1.0f, 1.0f)) << c.name;
        ExpectNear(At(End()), c.endAfter, c.name, 1e-5f);
        ExpectNear(At(Middle()), c.joint, c.name, 1e-5f);
        // Root aims at the joint, the middle at the end, and the locals agree with the worlds.
        ExpectNear(Root().worldTransform.matrix.Axis(0), Engine::Math::Normalize3(c.joint), c.name, 1e-5f);
        ExpectNear(Middle().worldTransform.matrix.Axis(0), Engine::Math::Normalize3(c.endAfter - c.joint),
                   c.name, 1e-5f);
        // Checks the locals in both ways: the middle's is composed by hand with the root's world,
        // then the whole chain is rebuilt from its locals and must give the same end.
        const auto composed = Engine::World::Compose(Middle().localTransform, Root().worldTransform);
        ExpectNear(composed.matrix.Translation(), c.joint, c.name, 1e-4f);
        ASSERT_TRUE(Engine::World::RefreshAttachedChain(&End())) << c.name;
        ExpectNear(At(End()), c.endAfter, c.name, 1e-4f);
    }
}

TEST_F(ThreeLinks, FailedSolvesMoveNothing) {
    struct Case {
        const char* name;
        Vec3 end;
        float l1, l2;
        bool turnMiddle; // the middle's third axis along the reach line: no bend direction
        bool turnRoot;   // the root's second axis along the reach line: no root rows
    };
    // In the first case the end is 1 away but the links cannot fold closer than |1 - 3| = 2. In
    // the third the new first row of the root lies along x, as does its turned second row, and two
    // parallel rows leave no third direction. With the target at the root there is no line to
    // reach along.
    const Case cases[] = {
        {"closer than |L1 - L2|", {1, 0, 0}, 1.0f, 3.0f, false, false},
        {"bend axis along the reach line", {1.5f, 0, 0}, 1.0f, 1.0f, true, false},
        {"root row along its previous second row", {3, 0, 0}, 1.0f, 1.0f, false, true},
        {"no length", {1, 0, 0}, 0.0f, 1.0f, false, false},
        {"target at the root", {0, 0, 0}, 1.0f, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        MoveEnd(c.end);
        // The turns are not undone, so later cases run with the links still turned.
        if (c.turnMiddle)
            Turn(Middle(), {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}});
        if (c.turnRoot)
            Turn(Root(), {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
        // Copied after the set-up, so the comparison sees changes made by the solve and none made
        // by MoveEnd or Turn.
        const auto root = Root().worldTransform, middle = Middle().worldTransform, end = End().worldTransform;
        EXPECT_FALSE(C::SolveThreeLink(&Root(), &Middle(), &End(), 1.0f, c.l1, c.l2)) << c.name;
        EXPECT_TRUE(SameMatrix(Root().worldTransform, root)) << c.name;
        EXPECT_TRUE(SameMatrix(Middle().worldTransform, middle)) << c.name;
        EXPECT_TRUE(SameMatrix(End().worldTransform, end)) << c.name;
    }
}

TEST_F(ThreeLinks, ControllerStepsItsOwnersChainAndFailsForALooseOwner) {
    for (GameObject* link : {&Middle(), &End()}) {
        link->flagWord |= vur::ziz::ObjectFlags::InitialTransform;
        // Stored while the chain is still straight, with unit distances. After MoveEnd the end is
        // sqrt(0.2^2 + 0.5^2) = 0.54 from the middle, so the lengths of 1 checked below come from
        // these stored transforms and not from the current pose.
        link->initialTransform = link->localTransform;
    }
    C::ThreeLinkController controller;
    // 1.3 from the root, well inside the reach of 2, so both links keep their full length.
    MoveEnd({1.2f, 0.5f, 0});
    EXPECT_TRUE(C::ThreeLinkController::Step(controller, End()));
    EXPECT_FLOAT_EQ(controller.firstLength, 1.0f);
    EXPECT_FLOAT_EQ(controller.secondLength, 1.0f);
    EXPECT_EQ(controller.links[0].get(), &Root());
    EXPECT_NEAR(Engine::Math::Length3(At(Middle())), 1.0f, 1e-5f);
    EXPECT_NEAR(Engine::Math::Length3(At(End()) - At(Middle())), 1.0f, 1e-5f);
    EXPECT_EQ(C::ThreeLinkController::Resolve(controller, End())[1].get(), &Middle());

    GameObject& loose = world_.Object(0x2000).Enter().Get();
    C::ThreeLinkController other;
    EXPECT_FALSE(C::ThreeLinkController::Step(other, loose));
    // The owner takes the last place even though the step fails, and the missing parent leaves the
    // one before it empty.
    EXPECT_EQ(other.links[2].get(), &loose);
    EXPECT_EQ(other.links[1], nullptr);
}

TEST_F(ThreeLinks, AnimationRecordsTheLinksPosesOfEachActiveChildsController) {
    C::Modifier* m = C::NewModifier();
    End().modifiers.push_back(m);
    m->kind = 25;
    m->owner = &End();
    ASSERT_TRUE(C::CreatePayload(&End(), m));
    GameObject& animated = world_.Object(0x2000).Enter().Get();
    animated.animation.partList.parts = {&End()};
    ASSERT_EQ(C::FindThreeLinkController(End()), C::PayloadAs<C::ThreeLinkController>(*m));

    // This is 2.06 from the root, just past the reach of 2. A solve would pull the end in, so the
    // unchanged position below shows that the update records poses and does not solve.
    MoveEnd({2, 0.5f, 0});
    C::UpdateThreeLinkFromAnimation(animated);
    const auto& controller = *C::PayloadAs<C::ThreeLinkController>(*m);
    EXPECT_EQ(controller.links[1].get(), &Middle()) << "bound from the child's chain";
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(SameMatrix(controller.poses[k], chain_[1 + k]->worldTransform)) << k;
    ExpectNear(controller.poses[2].matrix.Translation(), {2, 0.5f, 0}, "end pose");
    // The list holds a plain pointer to the end link, so it is emptied before the world is torn
    // down.
    animated.animation.partList.parts.clear();
}

TEST_F(ThreeLinks, ParentChainsWithCyclesDeadLinksOrClearBytesAreInvalid) {
    EXPECT_TRUE(Engine::World::ParentChainIsValid(&End()));
    Middle().hierarchyFlag = 0;
    EXPECT_FALSE(Engine::World::ParentChainIsValid(&End()));
    Middle().hierarchyFlag = 1;
    // The base was the unattached top of the chain. Attaching it below the end closes the loop,
    // which a walk up the parents has to notice in order to stop.
    chain_[0]->flagWord |= vur::ziz::ObjectFlags::Attached;
    chain_[0]->hierarchyFlag = 1;
    chain_[0]->attachParent = chain_[0]->parent = &End();
    EXPECT_FALSE(Engine::World::ParentChainIsValid(&End())) << "a cycle";
    EXPECT_FALSE(Engine::World::RefreshAttachedChain(&End()));
    // Opens the loop again before the next check.
    chain_[0]->attachParent = chain_[0]->parent = nullptr;
    // The middle still points to the root, so the look-up has to find out that the object behind
    // the pointer is no longer registered.
    Engine::World::Objects::Unregister(&Root());
    EXPECT_FALSE(Engine::World::ParentChainIsValid(&End())) << "a dead parent";
}

} // namespace
