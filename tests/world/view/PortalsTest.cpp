/*
 * Builds small levels of rooms and portals and checks the records made from them: links by room
 * id, portal quads and normals, clean-up on removal, and the test of an object against a room.
 * Rooms and portals sit in global lists and refer to each other by index, with -1 for no room.
 * Removing an entry shifts those after it, so the links have to be worked out again. Each test
 * makes its own world and level.
 */
#include "world/view/Portals.h"

#include "core/AppState.h"
#include "resources/Handles.h"
#include "support/RoomLevel.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/RoomPortalPayload.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Engine::World::Portals;
using Engine::World::Rooms;
using Karnwick::Testing::AddRoomPortalModifier;
using Karnwick::Testing::RoomLevel;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

TEST(PortalsTest, PortalsLinkToRoomsByIdAndListInEveryRoomOfThatId) {
    WorldBuilder world;
    RoomLevel level(world);
    level.Room(1, {0, 0, 0}, {5, 5, 5});
    level.Room(1, {0, 0, 30}, {5, 5, 5}); // a second room with the same id
    level.Room(2, {0, 0, 15}, {5, 5, 5});
    level.Portal(1, 2, {0, 0, 5}, {2, 2, 0.1f});
    level.Portal(7, 8, {0, 0, 50}, {2, 2, 0.1f}); // names no room: an outer portal

    ASSERT_EQ(Portals().size(), 2u);
    // Two rooms share id 1, at indexes 0 and 1. The portal's single link goes to index 1, but both
    // rooms list the portal.
    EXPECT_EQ(Portals()[0].roomA, 1); // the later room of id 1
    EXPECT_EQ(Portals()[0].roomB, 2);
    EXPECT_EQ(Rooms()[0].portals, std::vector<std::uint64_t>{0});
    EXPECT_EQ(Rooms()[1].portals, std::vector<std::uint64_t>{0});
    EXPECT_EQ(Rooms()[2].portals, std::vector<std::uint64_t>{0});
    EXPECT_EQ(Portals()[1].roomA, -1);
    EXPECT_EQ(Portals()[1].roomB, -1);
    EXPECT_TRUE(Engine::World::RoomsChanged());
}

TEST(PortalsTest, PortalQuadLiesInTheMidPlaneAcrossTheThinnestExtent) {
    struct Case {
        std::array<float, 3> half;
        int axis; // the axis all four corners share
    };
    // The quad is flat along the axis with the smallest half extent: {0.5, 2, 1.5} gives axis 0.
    // When all three are equal, axis 2 is expected.
    const Case cases[] = {{{0.5f, 2, 1.5f}, 0}, {{2, 0.5f, 1.5f}, 1}, {{1, 1, 1}, 2}, {{2, 1.5f, 0.1f}, 2}};
    for (const Case& c : cases) {
        WorldBuilder world;
        RoomLevel level(world);
        level.Portal(1, 2, {10, 10, 10}, c.half);
        const Engine::World::Portal& portal = Portals().at(0);
        for (int i = 0; i < 4; ++i) {
            const float corner[3] = {portal.corners[i].x, portal.corners[i].y, portal.corners[i].z};
            for (int axis = 0; axis < 3; ++axis) {
                if (axis == c.axis)
                    EXPECT_FLOAT_EQ(corner[axis], 0.0f) << "axis " << axis;
                else
                    EXPECT_FLOAT_EQ(std::abs(corner[axis]), c.half[axis]) << "axis " << axis;
            }
        }
    }
}

TEST(PortalsTest, EachLinkedSideNormalPointsTowardsItsRoomAndSurvivesRoomRemoval) {
    WorldBuilder world;
    RoomLevel level(world);
    level.Room(1, {0, 0, 0}, {5, 5, 5});
    level.Room(2, {0, 0, 15}, {5, 5, 5});
    level.Portal(2, 1, {0, 0, 5}, {2, 2, 0.1f}); // A is room 2 (above), B room 1 (below)
    // This reference is held across the room removal below, so it also shows that the portal's
    // record is changed in place.
    const Engine::World::Portal& portal = Portals()[0];
    EXPECT_GT(portal.normalA.z, 0.0f);
    EXPECT_LT(portal.normalB.z, 0.0f);

    const Engine::Math::Vec3 a = portal.normalA;
    // The level gives a room's owner the key 0x1000 plus the room id, and rooms are removed by
    // that key. Room 2 goes, so side A loses its link but keeps its normal.
    Engine::World::RemoveRoom(0x1000 + 2);
    ASSERT_EQ(Rooms().size(), 1u);
    EXPECT_EQ(portal.roomA, -1);
    EXPECT_EQ(portal.roomB, 0);
    EXPECT_EQ(portal.normalA.z, a.z);
}

TEST(PortalsTest, RemovingARoomGivesItsHandleBack) {
    WorldBuilder world;
    RoomLevel level(world);
    level.Room(1, {0, 0, 0}, {5, 5, 5});
    ASSERT_TRUE(Rooms()[0].reference);
    // Kept so the handle can still be read once the room record is gone. This extra pointer is not
    // counted: the reference count stays at 1 and falls to 0 with the room.
    const Engine::Resource::References::HandlePtr handle = Rooms()[0].reference;
    EXPECT_EQ(handle->key, 0x1001);
    EXPECT_EQ(handle->referenceCount, 1);
    Engine::World::RemoveRoom(0x1002); // no such room
    EXPECT_EQ(Rooms().size(), 1u);
    Engine::World::RemoveRoom(0x1001);
    EXPECT_TRUE(Rooms().empty());
    EXPECT_EQ(handle->referenceCount, 0);
    EXPECT_EQ(handle->key, -1);
}

TEST(PortalsTest, DestroyedObjectLeavesEveryRoomList) {
    WorldBuilder world;
    RoomLevel level(world);
    GameObject& roomOwner = level.Room(1, {0, 0, 0}, {5, 5, 5});
    level.Room(2, {0, 0, 15}, {5, 5, 5});
    GameObject& thing = level.Thing({0, 0, 0}, 1);
    GameObject& other = level.Thing({0, 0, 1}, 1);
    Rooms()[0].items = std::vector<GameObject*>{&thing, &other};
    Rooms()[1].items = std::vector<GameObject*>{&other, &thing};
    // The object is listed twice here, so the removal has to take out every match and not stop at
    // the first.
    Rooms()[1].objects = {&thing, &other, &thing};

    Engine::World::RemovePortalRecords(&thing);
    EXPECT_EQ(*Rooms()[0].items, std::vector<GameObject*>{&other});
    EXPECT_EQ(*Rooms()[1].items, std::vector<GameObject*>{&other});
    EXPECT_EQ(Rooms()[1].objects, std::vector<GameObject*>{&other});

    // Destroying a room's owner removes the room itself, and room 2 moves down to index 0.
    Engine::World::RemovePortalRecords(&roomOwner);
    ASSERT_EQ(Rooms().size(), 1u);
    EXPECT_EQ(Rooms()[0].id, 2u);
}

TEST(PortalsTest, RemovingAPortalOwnerRelinksAndClearsItsOccluderByte) {
    WorldBuilder world;
    RoomLevel level(world);
    level.Room(1, {0, 0, 0}, {5, 5, 5});
    GameObject& first = level.Portal(1, 2, {0, 0, 5}, {2, 2, 0.1f});
    level.Portal(1, 3, {5, 0, 0}, {0.1f, 2, 2});
    // Reached through the owner's first modifier, which has to be the portal one for this cast to
    // hold. The payload outlives the portal record, so its byte can be checked afterwards.
    auto* payload =
        static_cast<Engine::World::Components::RoomPortalPayload*>(first.modifiers[0]->payload.get());
    payload->quadValid = 1;
    Engine::World::RemovePortalRecords(&first);
    EXPECT_EQ(payload->quadValid, 0);
    ASSERT_EQ(Portals().size(), 1u);
    EXPECT_EQ(Portals()[0].secondRoomId, 3u);
    // The remaining portal moved from index 1 to 0, so the room's list has to be built anew; an
    // old index would point past the end.
    EXPECT_EQ(Rooms()[0].portals, std::vector<std::uint64_t>{0});
}

TEST(PortalsTest, RegistrationHappensOnceAndOccludersOnlyInTheThirdGame) {
    for (int game : {0, 1, 2}) {
        WorldBuilder world(game);
        RoomLevel level(world);
        GameObject& owner = world.BoxAt(0, 0, 0, 1);
        Engine::World::Components::RoomPortalPayload payload;
        payload.mode = 2;
        // The modifier keeps its own payload, so the checks read the returned reference and not
        // the local variable.
        auto& stored = AddRoomPortalModifier(owner, payload);
        Engine::World::RegisterPortalRecord(&owner, stored);
        EXPECT_EQ(stored.flags & Engine::World::Components::RoomPortalRegistered, 1u);
        EXPECT_EQ(stored.quadValid, game == 2 ? 1 : 0) << game;

        Engine::World::Components::RoomPortalPayload room;
        room.mode = 0;
        room.key = 5;
        room.value = 9;
        auto& storedRoom = AddRoomPortalModifier(owner, room);
        Engine::World::RegisterPortalRecord(&owner, storedRoom);
        // The second call must change nothing: a payload registered once does not add another
        // room.
        Engine::World::RegisterPortalRecord(&owner, storedRoom);
        EXPECT_EQ(Rooms().size(), 1u);
    }
}

TEST(PortalsTest, RoomContainsObjectByVolumeForm) {
    WorldBuilder world;
    GameObject& room = world.BoxAt(0, 0, 0, 2); // 4 x 4 x 4
    struct Case {
        const char* name;
        int form; // 0 box, 1 sphere, 2 capsule
        std::array<float, 3> at;
        float size; // half size, radius
        float height;
        int expected;
    };
    // Expected is 1 for inside, 0 for crossing or touching and -1 for outside. The room's faces
    // lie at 2. A box of half size 1 at z 1.05 reaches 2.05 and still counts as inside; at x 3 its
    // near side is exactly 2 and counts as touching; at 3.5 it starts at 2.5 and is outside. The
    // tall capsule reaches from -2 to 2.5 and gives -1, not 0.
    const Case cases[] = {
        {"sphere r1 at centre", 1, {0, 0, 0}, 1.0f, 0, 1},
        {"sphere r2.05 at centre", 1, {0, 0, 0}, 2.05f, 0, 0},
        {"sphere far away", 1, {10, 0, 0}, 1.0f, 0, -1},
        {"box inside", 0, {0.5f, 0, 0}, 1.0f, 0, 1},
        {"box z tolerance", 0, {0, 0, 1.05f}, 1.0f, 0, 1},
        {"box across a face", 0, {1.5f, 0, 0}, 1.0f, 0, 0},
        {"box touching a face", 0, {3.0f, 0, 0}, 1.0f, 0, 0},
        {"box outside", 0, {3.5f, 0, 0}, 1.0f, 0, -1},
        {"capsule standing inside", 2, {0, 0, -2}, 1.0f, 3.0f, 1},
        {"capsule too tall", 2, {0, 0, -2}, 1.0f, 4.5f, -1},
    };
    for (const Case& c : cases) {
        auto builder = world.Object().At(c.at[0], c.at[1], c.at[2]);
        if (c.form == 0)
            builder.Box({-c.size, -c.size, -c.size}, {c.size, c.size, c.size});
        else if (c.form == 1)
            builder.Sphere({0, 0, 0}, c.size);
        else
            builder.Cylinder({0, 0, 0}, c.size, c.height);
        EXPECT_EQ(Engine::World::RoomContainsObject(room, builder.Get()), c.expected) << c.name;
    }
    // A room with a sphere volume contains nothing: the box would fit, as its corners are about
    // 3.46 from the centre and the radius is 5, but the answer is -1.
    GameObject& sphereRoom = world.Object().Sphere({0, 0, 0}, 5);
    EXPECT_EQ(Engine::World::RoomContainsObject(sphereRoom, room), -1);
}

} // namespace
