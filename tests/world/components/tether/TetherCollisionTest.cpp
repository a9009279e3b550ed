// Tether collisions: boxes, spheres, cylinders, meshes, the nearby-object pass and ellipsoid colliders.
#include "support/CollisionBuilders.h"
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace {

namespace C = Engine::World::Components;
using namespace Karnwick::Testing;
using vur::ziz::GameObject;

// An owner at the origin with a pinned bone and one free bone at a chosen place, at rest.
struct Rig {
    Rig(int game, Vec3 free) : world(game), owner(world.Object(0x2000).Sphere({0, 0, 0}, 10.0f).Get()) {
        GiveBones(owner, {{0, 0, 9}, free});
        TetherSection s;
        s.points = {{1u, 0u}, {0u, 1u}};
        tether = &AddTether(owner, s);
        // The owner stands unrotated at the origin, so the identity is its true inverse and bone
        // positions can be read as world positions.
        tether->ownerInverse = Engine::World::TransformValue::Identity();
    }
    // Reads the translation row of the free bone's matrix, which is where the collision functions
    // leave their result.
    Vec3 Free() const {
        const float* p = &owner.childTransforms[1].matrix.m[3][0];
        return {p[0], p[1], p[2]};
    }

    // Must stay ahead of owner, whose reference is initialised from an object this world creates.
    WorldBuilder world;
    GameObject& owner;
    C::Tether* tether = nullptr;
};

void ExpectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(TetherCollision, BoxPushesAStrictlyInsidePointOutOfItsNearestFace) {
    struct Case {
        const char* name;
        Vec3 point, expected;
        bool moved;
    };
    // A point exactly on a face does not count as inside. At the centre all six faces are 1 away
    // and -x wins the tie. At (0.2, 0, 0.9) the +z face is 0.1 away and the +x face 0.8, so z is
    // pushed to 1.
    const Case cases[] = {
        {"on the surface", {1, 0, 0}, {1, 0, 0}, false},
        {"tie between -x and +x", {0, 0, 0}, {-1, 0, 0}, true},
        {"nearest +z", {0.2f, 0, 0.9f}, {0.2f, 0, 1}, true},
        {"nearest +x", {0.5f, 0, 0}, {1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, c.point);
        C::Tether& t = *rig.tether;
        EXPECT_EQ(C::CollideTetherBox(t, Engine::World::TransformValue::Identity(), {-1, -1, -1}, {1, 1, 1}),
                  c.moved);
        ExpectNear(rig.Free(), c.expected);
        // The distance from previous to current position acts as velocity. A push from z = 0.9 to
        // 1 leaves previous at 0.95, so half of the push remains as motion.
        if (c.moved) // at rest before: the push is damped with the at-rest factor
            ExpectNear(t.points[1].previous, c.expected + (c.point - c.expected) * 0.5f);
    }
}

TEST(TetherCollision, SphereContactTakesAllTheVelocity) {
    Rig rig(1, {0, 0, 1});
    C::Tether& t = *rig.tether;
    // Gives the point a velocity of 0.5 along z. After the contact previous equals the new
    // position at z = 2, so neither that velocity nor the push is left.
    t.points[1].previous = {0, 0, 0.5f};
    EXPECT_TRUE(C::CollideTetherSphere(t, {0, 0, 0}, 2.0f));
    ExpectNear(rig.Free(), {0, 0, 2});
    ExpectNear(t.points[1].previous, {0, 0, 2});
    // At the exact centre there is no direction to push in, so the point is left alone and no
    // contact is reported.
    Rig centre(1, {0, 0, 0});
    EXPECT_FALSE(C::CollideTetherSphere(*centre.tether, {0, 0, 0}, 2.0f));
}

TEST(TetherCollision, CylinderPushesSidewaysOrOverTheNearerCap) {
    struct Case {
        Vec3 point, expected;
    };
    // Radius 1, half height 1, centred at the origin.
    for (const Case c : {Case{{0.5f, 0, 0}, {1, 0, 0}}, Case{{0, 0.1f, 0.9f}, {0, 0.1f, 1}},
                         Case{{0, 0.1f, -0.95f}, {0, 0.1f, -1}}, Case{{0, 0, 1.5f}, {0, 0, 1.5f}}}) {
        // The axis is z. At (0.5, 0, 0) the side is 0.5 away and a cap 1, so the point goes
        // sideways. At (0, 0.1, 0.9) the cap is 0.1 away and the side 0.9, so it goes over the
        // cap. At z = 1.5 it is already outside.
        Rig rig(1, c.point);
        C::CollideTetherCylinder(*rig.tether, {0, 0, 0}, 1.0f, 1.0f);
        ExpectNear(rig.Free(), c.expected);
    }
}

TEST(TetherCollision, CylinderEndsTheShapeTestOfATetherWithPairedPoints) {
    for (std::uint8_t paired : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{paired});
        Rig rig(2, {0.5f, 0, 1});
        GameObject& obstacle = rig.world.Object().At(0, 0, 1).Box({-2, -2, -2}, {2, 2, 2}).Get();
        // The order matters. The point is 0.5 from the axis, outside the cylinder of radius 0.25
        // but inside the sphere of radius 2 that follows. Without paired points the sphere pushes
        // it to x = 2; with them the cylinder ends the test before the sphere is tried.
        GiveParts(obstacle, {&CylinderPart({0, 0, 0}, 0.25f, 0.5f), &SpherePart({0, 0, 0}, 2.0f)});
        // The owner is in its own contact list, and it must not end up as the last contact.
        rig.owner.contacts = {&obstacle, &rig.owner};
        C::Tether& t = *rig.tether;
        t.hasPairedPoints = paired;
        C::CollideTetherNearbyObjects(t, 1.0f / 60.0f);
        ExpectNear(rig.Free(), paired ? Vec3{0.5f, 0, 1} : Vec3{2, 0, 1});
        EXPECT_EQ(t.lastContact.get(), paired ? nullptr : &obstacle);
        rig.owner.contacts.clear();
    }
}

TEST(TetherCollision, BroadTestKeepsFarObjectsOut) {
    // The free bone lies 0.5 from the centre of the far object's sphere, so the shape test would
    // push it. Only the broad test on the owner's bounds, radius 10, can keep it out.
    Rig rig(1, {20.5f, 0, 0});
    GameObject& far = rig.world.Object().At(20, 0, 0).Box({-2, -2, -2}, {2, 2, 2}).Get();
    GiveParts(far, {&SpherePart({0, 0, 0}, 2.0f)});
    EXPECT_FALSE(C::TetherBoundsOverlap(rig.owner, far));
    EXPECT_FALSE(C::CollideTetherObjectShapes(*rig.tether, far, 1.0f / 60.0f));
    // The box now reaches from x = 9.5, inside the owner's radius of 10.
    far.worldTransform.matrix.m[3][0] = 11.5f;
    EXPECT_TRUE(C::TetherBoundsOverlap(rig.owner, far));
}

TEST(TetherCollision, MeshLiftsOnlyPointsLessThanItsReachBehindATriangle) {
    struct Case {
        float z, expected;
    };
    // The floor is at z = 0. A point 0.1 below it is lifted, one 0.3 below is too deep and stays,
    // and one above is not touched.
    for (const Case c : {Case{-0.1f, 0.0f}, Case{-0.3f, -0.3f}, Case{0.1f, 0.1f}}) {
        SCOPED_TRACE(c.z);
        Rig rig(1, {0.3f, 0.2f, c.z});
        GameObject& floor = rig.world.Object().Box({-5, -5, -1}, {5, 5, 1}).Get();
        CollisionPart& mesh = MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}, 2).Grid(2, 2).Build();
        GiveParts(floor, {&mesh});
        // The return value must be true exactly when the point was moved.
        EXPECT_EQ(C::CollideTetherMesh(*rig.tether, floor, mesh, 0, 0, nullptr), c.expected != c.z);
        ExpectNear(rig.Free(), {0.3f, 0.2f, c.expected});
        rig.owner.contacts = {&floor};
        // Puts the bone back to its starting height, since the direct call above may have lifted
        // it already.
        rig.owner.childTransforms[1].matrix.m[3][2] = c.z;
        C::CollideTetherNearbyObjects(*rig.tether, 1.0f / 60.0f); // through the grid's triangle lists
        ExpectNear(rig.Free(), {0.3f, 0.2f, c.expected});
        rig.owner.contacts.clear();
    }
}

TEST(TetherCollision, EllipsoidCollidersPushPointsToTheirSurface) {
    struct Case {
        const char* name;
        Vec3 radii, point, expected;
    };
    // The collider is centred at (5, 0, 0). With a y radius of 2, a point at y = 1 is halfway out
    // and is pushed to y = 2. At z = 1.5 it is beyond the z radius of 1. The centre gives no
    // direction, and a zero radius would leave nothing to scale by.
    const Case cases[] = {
        {"inside", {1, 2, 1}, {5, 1, 0}, {5, 2, 0}},
        {"a zero radius is ignored", {1, 0, 1}, {5, 0.5f, 0}, {5, 0.5f, 0}},
        {"at the centre", {1, 2, 1}, {5, 0, 0}, {5, 0, 0}},
        {"outside", {1, 2, 1}, {5, 0, 1.5f}, {5, 0, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(2, c.point);
        GameObject& carrier = rig.world.Object(0x2000).At(5, 0, 0).Get();
        AddEllipsoid(carrier, c.radii, {0, 0, 0});
        C::Tether& t = *rig.tether;
        t.colliders = {{0xFFFFFFFFu, Engine::World::Objects::SharedFromPointer(&carrier)}};
        C::CollideTetherEllipsoids(t);
        ExpectNear(rig.Free(), c.expected);
    }
}

} // namespace

namespace {

TEST(TetherCollision, MeshLiftsEveryPointOfALongTether) {
    WorldBuilder world(1);
    // The large bounds let the whole row of bones pass the broad test.
    GameObject& owner = world.Object(0x2000).Sphere({0, 0, 0}, 50.0f).Get();
    std::vector<Vec3> bones;
    TetherSection s;
    for (std::uint32_t i = 0; i < 70; ++i) { // more points than the mesh test takes at once
        // The row runs from x = -3.5 to 3.4, inside the floor's edges at -5 and 5, and 0.1 below
        // its surface, shallow enough to be lifted.
        bones.push_back({-3.5f + 0.1f * static_cast<float>(i), 0.3f, -0.1f});
        // None of the points is pinned, so all 70 are free to move.
        s.points.push_back({0u, i});
    }
    GiveBones(owner, bones);
    C::Tether& t = AddTether(owner, s);
    t.ownerInverse = Engine::World::TransformValue::Identity();
    GameObject& floor = world.Object().Box({-5, -5, -1}, {5, 5, 1}).Get();
    CollisionPart& mesh = MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}, 3).Grid(3, 3).Build();
    GiveParts(floor, {&mesh});
    EXPECT_TRUE(C::CollideTetherObjectShapes(t, floor, 1.0f / 60.0f));
    // Looks at the whole row, because a mesh test that stopped after its first group would leave
    // the later points at -0.1.
    for (std::size_t i = 0; i < 70; ++i)
        EXPECT_NEAR(owner.childTransforms[i].matrix.m[3][2], 0.0f, 1e-6f) << i;
}

} // namespace
