/*
 * Checks that an anchor, captured while one object rests on another, can later tell from the live
 * positions whether the support still holds. Pair builds both objects, captures the anchor against
 * a chosen shape, moves A and asks again, so a case is a capture, a change and a yes or no. The
 * last test leaves anchors aside and gives bodies momenta, from which ApproachTest judges their
 * motion along a normal.
 */
#include "collision/contacts/Contact.h"

#include "support/WorldBuilder.h"
#include "world/objects/DynamicsState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Engine::Collision::ContactAnchor;
using Engine::Collision::Vec3;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::Collision;

// A supported object (A) and its support (B), both listed and enabled.
struct Pair {
    // Must stay the first member: members initialise in order, and b and a are references to
    // objects this world hands out.
    WorldBuilder world;
    GameObject& b = world.Object().State(0x3).Get();
    GameObject& a = world.Object().State(0x3).Get();
    ContactAnchor anchor;

    void Capture(const Vec3& centre, float distance, const Vec3& normal, const C::ShapeDescriptor& shape) {
        // A is put at the same centre that Capture receives, so a retest without a MoveA in
        // between sees no displacement.
        a.worldTransform.matrix.SetTranslation(centre);
        ContactAnchor::Capture(anchor, &a, &b, centre, distance, normal, 0.5f, shape);
    }
    bool Retest() {
        Vec3 normal;
        return ContactAnchor::Retest(anchor, &a, normal);
    }
    void MoveA(const Vec3& to) { a.worldTransform.matrix.SetTranslation(to); }
};

TEST(CollisionContactAnchor, AScaledSupportStopsHoldingOnAnyScaleChange) {
    Pair pair;
    Engine::Math::Transform::SetScale(pair.b.worldTransform.matrix, pair.b.worldTransform.flags, {2, 2, 2});
    pair.Capture({0.5f, 0.5f, 0.5f}, 0.5f, {0, 0, 1}, C::TriangleDescriptor{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    EXPECT_EQ(pair.anchor.valid, 1);
    EXPECT_TRUE(pair.Retest());
    // The scale was 2 at capture; 0.0001 more already ends the hold.
    pair.b.worldTransform.matrix.m[0][3] = 2.0001f;
    EXPECT_FALSE(pair.Retest());
}

TEST(CollisionContactAnchor, RetestFollowsTheShapeOfTheSupport) {
    struct Case {
        const char* name;
        C::ShapeDescriptor shape;
        Vec3 captured;
        Vec3 moved;
        bool holds;
    };
    const C::TriangleDescriptor triangle{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    // The limits are tight. At y -0.02 the nearest edge point (0.5, 0, 0) is sqrt(0.02² + 0.5²) =
    // 0.5004 away, which still passes for a captured distance of 0.5; at y -0.1 it is 0.5099 and
    // fails, as does a plain lift to 0.502.
    const std::vector<Case> cases = {
        {"on the triangle, still", triangle, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {"slid along the face", triangle, {0.5f, 0.5f, 0.5f}, {1.0f, 0.2f, 0.5f}, true},
        {"slid just past the edge: the edge point is within reach",
         triangle,
         {0.5f, 0.5f, 0.5f},
         {0.5f, -0.02f, 0.5f},
         true},
        {"slid farther past the edge than the reach",
         triangle,
         {0.5f, 0.5f, 0.5f},
         {0.5f, -0.1f, 0.5f},
         false},
        {"lifted", triangle, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.502f}, false},
        {"on a sphere", C::SphereDescriptor{{0, 0, 0}, 1}, {0, 0, 1.5f}, {0, 0, 1.5f}, true},
        {"sunk into the sphere", C::SphereDescriptor{{0, 0, 0}, 1}, {0, 0, 1.5f}, {0, 0, 0.9f}, false},
        {"on a box", C::BoxDescriptor{{-1, -1, -1}, {1, 1, 1}}, {0, 0, 1.5f}, {0.5f, 0, 1.5f}, true},
        {"inside the box: no direction",
         C::BoxDescriptor{{-1, -1, -1}, {1, 1, 1}},
         {0, 0, 1.5f},
         {0, 0, 0.5f},
         false},
        {"no shape", C::NoShape{}, {0, 0, 1.5f}, {0, 0, 1.5f}, false},
    };
    for (const Case& c : cases) {
        // A new pair for each case, so that no position or anchor carries over from the one
        // before.
        Pair pair;
        pair.Capture(c.captured, 0.5f, {0, 0, 1}, c.shape);
        pair.MoveA(c.moved);
        EXPECT_EQ(pair.Retest(), c.holds) << c.name;
    }
}

TEST(CollisionContactAnchor, RetestNeedsTheCapturedObjectListedAndEnabled) {
    Pair pair;
    pair.Capture({0.5f, 0.5f, 0.5f}, 0.5f, {0, 0, 1}, C::TriangleDescriptor{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    Vec3 normal;
    EXPECT_FALSE(ContactAnchor::Retest(pair.anchor, &pair.b, normal)) << "asked for the other object";
    pair.b.state.drawn = 0;
    EXPECT_FALSE(pair.Retest()) << "the support is not enabled";
    // Restored before the next check, so that the listed bit alone can make it fail.
    pair.b.state.drawn = 1;
    pair.a.state.listed = 0;
    EXPECT_FALSE(pair.Retest()) << "the object is not listed";
}

TEST(CollisionContactAnchor, ApproachTestLooksAtTheRelativeVelocity) {
    WorldBuilder world;
    GameObject& rider = world.Object(0x1000 | 0x4).Get();
    GameObject& lift = world.Object(0x1000 | 0x4).Get();
    const Vec3 up{0, 0, 1};
    rider.dynamics->momentum = {0, 0, 2};
    lift.dynamics->momentum = {0, 0, 4};
    // 4 * 0.5 gives the lift a velocity of 2, equal to the rider's although the momenta differ.
    lift.dynamics->inverseMass = 0.5f;
    EXPECT_TRUE(C::ApproachTest(&rider, &lift, up)) << "riding a lift up: no relative motion";
    // Without a second body the rider's own velocity counts: 2 along up means parting, while along
    // the wall normal in the next check it is 0.
    EXPECT_FALSE(C::ApproachTest(&rider, nullptr, up)) << "rising off the floor";
    EXPECT_TRUE(C::ApproachTest(&rider, nullptr, {1, 0, 0})) << "rising along a wall";
    rider.dynamics->recordFlags |= 0x20000000;
    EXPECT_TRUE(C::ApproachTest(&rider, nullptr, up)) << "a suspended body's velocity does not count";
    // Cleared again, or the velocity would go on being ignored and the infinite momentum below
    // would not count.
    rider.dynamics->recordFlags &= ~0x20000000u;
    rider.dynamics->momentum = {0, 0, std::numeric_limits<float>::infinity()};
    EXPECT_FALSE(C::ApproachTest(&rider, &lift, up)) << "a velocity that is not finite";
}

} // namespace
