/*
 * Runs the collision step on small built worlds and checks the contacts it makes, where bodies end
 * up and what is remembered for the next step. MovedFrom gives an object the position it had
 * before, which decides whether it moved and from which side it came. Tests of the outcome call
 * RunCollisionStep; tests of the contacts alone call Broadphase::Update and then BuildContacts, so
 * nothing is pushed before they look. The remaining tests cover the resolve list and the storing
 * of previous transforms. A fixture restores the global values the step uses.
 */
#include "collision/contacts/CollisionStep.h"
#include "ai/machine/ValueTypes.h"

#include "collision/contacts/NarrowPhase.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

using Engine::Collision::Contact;
using Engine::Collision::Vec3;
using Karnwick::Testing::DynamicBody;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::MeshBuilder;
using Karnwick::Testing::MovedFrom;
using Karnwick::Testing::StaticCollider;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::Collision;

// The bit in a body's recordFlags that the tests expect once the step has put it on a floor.
constexpr std::uint32_t OnFloor = 0x400000;

Vec3 Position(const GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

// The step's process-wide values, kept and put back.
class CollisionStep : public ::testing::Test {
protected:
    // GoogleTest calls this even when an assertion ended the test early, so a changed value does
    // not reach the next test.
    void TearDown() override {
        C::MotionCache() = savedMotion_;
        C::FloorThreshold = savedThreshold_;
    }

private:
    // Copied by the member initialisers, which run before the test body because each test gets its
    // own fixture object.
    Vec3 savedMotion_ = C::MotionCache();
    float savedThreshold_ = C::FloorThreshold;
};

TEST_F(CollisionStep, ASphereSunkIntoAFloorIsPushedUpAndThenRestsExactly) {
    WorldBuilder world;
    GameObject& floor = StaticCollider(world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Grid(2, 2).Build());
    // The centre is 0.45 above the floor and the radius 0.5, so the ball is sunk in by 0.05. The
    // push is 0.00001 longer than that, which leaves the centre at 0.50001.
    GameObject& ball = DynamicBody(world, {1, -2, 0.45f}, 0.5f);
    MovedFrom(ball, {1, -2, 0.6f});

    C::RunCollisionStep(world.World());
    ASSERT_EQ(world.World().contacts.size(), 1u);
    const Contact& contact = world.World().contacts[0];
    EXPECT_EQ(contact.flags, 0x61u) << "a face found by the overlap, a floor";
    EXPECT_EQ(contact.objectB, &floor);
    ExpectNear(contact.push, {0, 0, 0.05001f}, "pushed up by the depth", 1e-6f);
    ExpectNear(Position(ball), {1, -2, 0.50001f}, "out of the floor", 1e-6f);
    EXPECT_TRUE(ball.dynamics->recordFlags & OnFloor);
    EXPECT_EQ(C::FindSupportingObject(&world.World(), &ball), &floor);
    EXPECT_EQ(C::ContactState(&ball, &world.World(), 64), 1) << "the anchor holds";
    // The step stores the new position itself, so the following steps need no call to MovedFrom.
    ExpectNear(ball.shapeSet->previousTransform.matrix.Translation(), Position(ball),
               "kept for the next step");

    // The dynamics let it sink a little with a trace of sideways speed: it rests where it was.
    const Vec3 rest = Position(ball);
    // A sink of about 0.01 with very little momentum. The comparisons below are exact, because an
    // ordinary push would leave the ball near its old place but not necessarily on it.
    ball.worldTransform.matrix.SetTranslation({1, -2, 0.49f});
    ball.dynamics->momentum = {0.0005f, 0, 0};
    C::RunCollisionStep(world.World());
    EXPECT_EQ(Position(ball).x, rest.x);
    EXPECT_EQ(Position(ball).y, rest.y);
    EXPECT_EQ(Position(ball).z, rest.z) << "put back exactly at its previous position";
    EXPECT_EQ(ball.shapeSet->restLock, 0) << "the lock is spent";

    // Still and not awake: moved back without contacts.
    ball.worldTransform.matrix.SetTranslation({1, -2, rest.z - 0.000005f});
    ball.dynamics->momentum = {};
    C::RunCollisionStep(world.World());
    EXPECT_TRUE(world.World().contacts.empty());
    EXPECT_EQ(Position(ball).z, rest.z);
}

TEST_F(CollisionStep, ABodyFallingThroughTheFloorInOneStepIsCaughtByItsSweep) {
    WorldBuilder world;
    StaticCollider(world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Grid(2, 2).Build());
    // Falls from z = 1 to z = -1 in one step. At the end the ball reaches up to -0.5 and no longer
    // touches the floor, so an overlap test at the final position would find nothing.
    GameObject& ball = DynamicBody(world, {1, -2, -1}, 0.5f);
    MovedFrom(ball, {1, -2, 1});
    C::RunCollisionStep(world.World());
    EXPECT_NEAR(Position(ball).z, 0.5f, 1e-4f) << "on the floor, not under it";
    EXPECT_TRUE(ball.dynamics->recordFlags & OnFloor);
    // The ball was stopped on its way and not put back by the fallback that the squeezed body
    // needs.
    EXPECT_EQ(ball.shapeSet->revertedMark, 0);
}

TEST_F(CollisionStep, AnObjectThatDidNotMoveGetsNoContacts) {
    WorldBuilder world;
    StaticCollider(world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Build());
    GameObject& crate = world.Object(Karnwick::Testing::ShownObject | 0x200)
                            .At(1, -2, 0.45f)
                            .Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})
                            .State(Karnwick::Testing::CollidingState);
    Karnwick::Testing::GiveShapes(crate, {Karnwick::Testing::SphereShape({0, 0, 0}, 0.5f, 0x01)});
    // Previous and current position are equal, so the crate counts as unmoved and gets no contact
    // even though its sphere is 0.05 deep in the floor.
    crate.shapeSet->previousTransform = crate.worldTransform;
    world.World().AddObject(&crate, true);
    C::RunCollisionStep(world.World());
    EXPECT_TRUE(world.World().contacts.empty());
    MovedFrom(crate, {1, -2, 0.46f});
    C::RunCollisionStep(world.World());
    EXPECT_EQ(world.World().contacts.size(), 1u) << "moved by 0.01, it collides";
}

TEST_F(CollisionStep, ContactsFromBehindThePlaneAreDisabledAndNearOnesRest) {
    struct Case {
        const char* name;
        float z;
        // Which side of the plane z = 0 the crate came from: at 0.6 it was in front, at -0.2
        // behind, and from behind the contact is kept in the list but disabled.
        float previousZ;
        std::uint32_t flags;
    };
    const std::vector<Case> cases = {
        {"sunk in, coming from above: pushed", 0.45f, 0.6f, 0x61},
        {"sunk in, coming from below the plane: disabled", 0.45f, -0.2f, 0x80001061},
        {"within 0.001 above: a resting contact without push", 0.5005f, 0.6f, 0x40041},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        StaticCollider(world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Build());
        // Not a dynamic body, so that no side of the floor is left out.
        GameObject& crate = world.Object(Karnwick::Testing::ShownObject | 0x200)
                                .At(1, -2, c.z)
                                .Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})
                                .State(Karnwick::Testing::CollidingState);
        Karnwick::Testing::GiveShapes(crate, {Karnwick::Testing::SphereShape({0, 0, 0}, 0.5f, 0x01)});
        world.World().AddObject(&crate, true);
        MovedFrom(crate, {1, -2, c.previousZ});
        // Brings the broad phase up to date with the objects just placed, before contacts are
        // built from it.
        Engine::World::Broadphase::Update(&world.World());
        C::BuildContacts(world.World());
        ASSERT_EQ(world.World().contacts.size(), 1u) << c.name;
        const Contact& contact = world.World().contacts[0];
        EXPECT_EQ(contact.flags, c.flags) << c.name;
        // An active contact is the one case with a push; resting and disabled contacts stay in the
        // list with none.
        if (c.flags != 0x61)
            ExpectNear(contact.push, {0, 0, 0}, c.name);
    }
}

// The flags of the contacts the build gives a ball near the shared diagonal of two coplanar triangles.
std::vector<std::uint32_t> DiagonalContacts(bool wall) {
    WorldBuilder world;
    MeshBuilder mesh;
    if (wall)
        mesh.Wall({-5, 0, 0}, {5, 0, 0}, 0, 4);
    else
        mesh.Quad({-5, -5, 0}, {5, 5, 0});
    StaticCollider(world, mesh.Build());
    GameObject& ball =
        wall ? DynamicBody(world, {0.3f, -0.4f, 2}, 0.5f) : DynamicBody(world, {0.3f, 0.1f, 0.4f}, 0.5f);
    // In both worlds the ball ends 0.4 from the surface, and the diagonal is less than its radius
    // of 0.5 from the centre. The edge is therefore in reach, and leaving it out is a decision of
    // the build, not of distance.
    MovedFrom(ball, wall ? Vec3{0.3f, -0.5f, 2} : Vec3{0.3f, 0.1f, 0.5f});
    Engine::World::Broadphase::Update(&world.World());
    C::BuildContacts(world.World());
    std::vector<std::uint32_t> flags;
    for (const Contact& contact : world.World().contacts)
        flags.push_back(contact.flags);
    return flags;
}

TEST_F(CollisionStep, AnEdgeBetweenCoplanarWallTrianglesGivesNoContact) {
    const auto hasEdge = [](const std::vector<std::uint32_t>& flags) {
        // Of the low four flag bits, 1 stands for a face and the other three for the edges of a
        // triangle.
        for (std::uint32_t f : flags)
            if (f & 0xE)
                return true;
        return false;
    };
    const std::vector<std::uint32_t> wall = DiagonalContacts(true);
    ASSERT_EQ(wall.size(), 1u) << "only the face in front";
    EXPECT_EQ(wall[0], 0xA1u) << "a static wall face";
    const std::vector<std::uint32_t> floor = DiagonalContacts(false);
    EXPECT_EQ(floor.size(), 2u);
    EXPECT_TRUE(hasEdge(floor)) << "between floor triangles the edge counts";
}

TEST_F(CollisionStep, ThePlayerTakesHorizontalFaceNormalsAtMeshEdges) {
    struct Case {
        const char* name;
        bool player;
        float radius;
        Vec3 normal;
    };
    // The wall ends at x = 5, y = 0 and the centre is at (5.2, -0.1), so the offset from the edge
    // is (0.2, -0.1) with length sqrt(0.05), about 0.224. That is within the radius of 0.3, and
    // dividing by it gives a normal of about (0.894, -0.447, 0).
    const float a = 0.2f / std::sqrt(0.05f);
    const float b = 0.1f / std::sqrt(0.05f);
    const std::vector<Case> cases = {
        {"the player below radius 0.4", true, 0.3f, {0, -1, 0}},
        {"another object: from the edge to the centre", false, 0.3f, {a, -b, 0}},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        StaticCollider(world, MeshBuilder().Wall({-5, 0, 0}, {5, 0, 0}, 0, 4).Build());
        GameObject& ball = DynamicBody(world, {5.2f, -0.1f, 2}, c.radius);
        MovedFrom(ball, {5.3f, -0.2f, 2});
        const std::uint32_t savedPlayer = Engine::AI::Designated.slot[0];
        // Putting the ball's token into this slot is what makes the step treat it as the player.
        if (c.player)
            Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&ball);
        Engine::World::Broadphase::Update(&world.World());
        C::BuildContacts(world.World());
        ASSERT_EQ(world.World().contacts.size(), 1u) << c.name;
        EXPECT_EQ(world.World().contacts[0].flags & 0xF, 8u) << c.name << ": the edge V1-V2";
        ExpectNear(world.World().contacts[0].normal, c.normal, c.name);
        Engine::AI::Designated.slot[0] = savedPlayer;
    }
}

TEST_F(CollisionStep, OfTwoStaticWallsOfOneSurfaceTheLongerPushStays) {
    WorldBuilder world;
    // Two parallel walls facing -y, at y = 0 and y = 0.05.
    StaticCollider(
        world,
        MeshBuilder().Wall({-5, 0, 0}, {5, 0, 0}, 0, 4).Wall({-5, 0.05f, 0}, {5, 0.05f, 0}, 0, 4).Build());
    // The ball reaches y = 0.15, which is 0.15 past the first wall and 0.10 past the second. Both
    // pushes point the same way, so the longer one clears both walls.
    GameObject& ball = DynamicBody(world, {2, -0.35f, 1}, 0.5f);
    MovedFrom(ball, {2, -0.6f, 1});
    Engine::World::Broadphase::Update(&world.World());
    C::BuildContacts(world.World());
    std::vector<const Contact*> kept;
    std::vector<const Contact*> superseded;
    // The shorter contact is not removed from the list but marked with 0x1000, so code that walks
    // the contacts has to look at this bit.
    for (const Contact& contact : world.World().contacts)
        (contact.flags & 0x1000 ? superseded : kept).push_back(&contact);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(superseded.size(), 1u);
    EXPECT_NEAR(kept[0]->push.y, -0.15001f, 1e-5f) << "the deeper wall";
    EXPECT_NEAR(superseded[0]->push.y, -0.10001f, 1e-5f);
}

TEST_F(CollisionStep, ASqueezedBodyIsRevertedAfterSixPasses) {
    WorldBuilder world;
    // Walls 0.8 apart facing each other: a ball of radius 0.5 between them is never free.
    StaticCollider(
        world,
        MeshBuilder().Wall({-5, 0, 0}, {5, 0, 0}, 0, 4).Wall({5, -0.8f, 0}, {-5, -0.8f, 0}, 0, 4).Build());
    // The centre is 0.4 from both walls, so the ball is 0.1 deep in each, and a push out of one
    // drives it further into the other.
    GameObject& ball = DynamicBody(world, {1, -0.4f, 2}, 0.5f);
    ball.collisionBytes.query = 1;
    MovedFrom(ball, {1.02f, -0.45f, 2.1f});
    C::RunCollisionStep(world.World());
    EXPECT_EQ(ball.shapeSet->revertedMark, 1);
    // x and y return to the previous position while z stays at 2 and does not go back to 2.1.
    ExpectNear(Position(ball), {1.02f, -0.45f, 2}, "back where it was, but only horizontally (no floor)");
    EXPECT_EQ(C::ContactState(&ball, &world.World(), 0x10000), 2);
}

TEST_F(CollisionStep, TheResolveListHoldsFiftyObjectsOnce) {
    WorldBuilder world;
    std::vector<GameObject*> objects;
    // One body more than the list can hold.
    for (int i = 0; i < 51; ++i)
        objects.push_back(&DynamicBody(world, {static_cast<float>(i), 0, 0}, 0.5f));
    EXPECT_TRUE(C::AddToResolveList(world.World(), objects[0], false));
    // The last argument asks for the pushed mark. For an object already in the list the call
    // returns false yet still sets the mark, so false does not mean that nothing happened.
    EXPECT_FALSE(C::AddToResolveList(world.World(), objects[0], true)) << "no duplicates";
    EXPECT_EQ(objects[0]->shapeSet->pushedMark, 1) << "but the mark is set";
    for (int i = 1; i < 50; ++i)
        EXPECT_TRUE(C::AddToResolveList(world.World(), objects[static_cast<std::size_t>(i)], false));
    // When the list is full the object is refused before the mark is set, unlike the duplicate
    // above.
    EXPECT_FALSE(C::AddToResolveList(world.World(), objects[50], true)) << "the 51st";
    EXPECT_EQ(objects[50]->shapeSet->pushedMark, 0) << "a refused object is not marked";
    EXPECT_EQ(world.World().resolveList.size(), 50u);
}

TEST_F(CollisionStep, TheThirdGameKeepsAPreviousTransformOnRequest) {
    struct Case {
        int game;
        std::uint8_t keep;
        float expected;
    };
    // The old x of 7 survives only with game 2 and the request set; in the other two cases it is
    // overwritten by the current x of 1.
    for (const Case& c : {Case{2, 1, 7.0f}, Case{2, 0, 1.0f}, Case{1, 1, 1.0f}}) {
        WorldBuilder world(c.game);
        GameObject& ball = DynamicBody(world, {1, 0, 0}, 0.5f);
        MovedFrom(ball, {7, 0, 0});
        ball.shapeSet->keepPreviousTransform = c.keep;
        C::StorePreviousTransforms(world.World().shapeList, 0x200);
        EXPECT_EQ(ball.shapeSet->previousTransform.matrix.Translation().x, c.expected)
            << "game " << c.game << ", keep " << int(c.keep);
    }
}

} // namespace
