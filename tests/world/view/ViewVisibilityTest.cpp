#include "world/view/ViewVisibility.h"

#include "support/RoomLevel.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/Portals.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Engine::Math::Transform::Value;
using Engine::World::HiddenByte;
using Engine::World::Portals;
using Engine::World::QueryObjectsInView;
using Engine::World::Rooms;
using Karnwick::Testing::RoomLevel;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

constexpr float Fov = 1.0f; // half-angle 0.5 rad: tan 0.546

// A camera at p looking along +z (forward) or -z with +y up: rows right, back, up, the camera looking
// along its negated second row as the renderers do.
Value Camera(float x, float y, float z, bool forward = true) {
    Value view = Value::Identity();
    view.SetAxis(0, {forward ? 1.0f : -1.0f, 0, 0});
    view.SetAxis(1, {0, 0, forward ? -1.0f : 1.0f});
    view.SetAxis(2, {0, 1, 0});
    view.SetTranslation({x, y, z});
    return view;
}

// Room 1 (z -5..5) opens into room 2 (z 10..20) through a portal in the plane z = 5 (x, y -2..2), and
// into room 3 (x 15..25) through a portal in the plane x = 5; room 2 opens to the outside at z = 20.
struct Level {
    explicit Level(int game) : world(game), level(world) {
        level.Room(1, {0, 0, 0}, {5, 5, 5});
        level.Room(2, {0, 0, 15}, {5, 5, 5});
        level.Room(3, {20, 0, 0}, {5, 5, 5});
        toRoom2 = &level.Portal(1, 2, {0, 0, 5}, {2, 2, 0.1f});
        toRoom3 = &level.Portal(1, 3, {5, 0, 0}, {0.1f, 2, 2});
        outer = &level.Portal(2, 99, {0, 0, 20}, {2, 2, 0.1f});
        inRoom1 = &level.Thing({0, 0, 2}, 0.5f);
        inRoom2 = &level.Thing({0, 0, 15}, 0.5f);
        // Inside the first view pyramid, outside the one narrowed by the portal at z = 5.
        besidePortal = &level.Thing({4.8f, 0, 10.5f}, 0.2f);
        inRoom3 = &level.Thing({20, 0, 0}, 0.5f);
    }
    WorldBuilder world;
    RoomLevel level;
    GameObject* toRoom2;
    GameObject* toRoom3;
    GameObject* outer;
    GameObject* inRoom1;
    GameObject* inRoom2;
    GameObject* besidePortal;
    GameObject* inRoom3;
};

TEST(ViewVisibilityTest, PortalsNarrowTheViewAndUnreachedRoomsAreHidden) {
    for (int pass : {0, 1}) {
        Level l(1);
        const Value view = Camera(0, 0, -4);
        l.inRoom3->headerFlags = 0x80 | 0x04; // the seen bit is recomputed, other bits kept
        QueryObjectsInView(&l.world.World(), &view, Fov, pass);
        EXPECT_EQ(HiddenByte(*l.inRoom1, pass), 0);
        EXPECT_EQ(HiddenByte(*l.inRoom2, pass), 0);
        EXPECT_EQ(l.inRoom2->headerFlags & 0x80, 0x80);
        EXPECT_EQ(HiddenByte(*l.besidePortal, pass), 1);
        EXPECT_EQ(HiddenByte(*l.inRoom3, pass), 1);
        EXPECT_EQ(l.inRoom3->headerFlags, 0x04);
        EXPECT_EQ(HiddenByte(*l.toRoom2, pass), 0);
        EXPECT_EQ(HiddenByte(*l.toRoom3, pass), 1);
        EXPECT_EQ(l.inRoom2->state.inRoom, 1);
        EXPECT_EQ(Rooms()[1].objects, (std::vector<GameObject*>{l.inRoom2, l.besidePortal}));
        EXPECT_EQ(Portals()[0].visited, 1);
        // The other pass's byte is left alone.
        EXPECT_EQ(HiddenByte(*l.inRoom3, 1 - pass), 0);
    }
}

// A camera in room 1 looking through the portal into room 2: room 2's objects stay visible and a room
// joined behind the camera is hidden, in either pass. Turned round, the camera sees the room behind.
TEST(ViewVisibilityTest, TheRoomAheadThroughAPortalIsSeenAndTheRoomBehindIsHidden) {
    for (const int pass : {0, 1}) {
        SCOPED_TRACE(pass);
        Level l(1);
        l.level.Room(4, {0, 0, -15}, {5, 5, 5});
        l.level.Portal(4, 1, {0, 0, -5}, {2, 2, 0.1f});
        GameObject& behind = l.level.Thing({0, 0, -15}, 0.5f);
        const Value ahead = Camera(0, 0, -2);
        QueryObjectsInView(&l.world.World(), &ahead, Fov, pass);
        EXPECT_EQ(HiddenByte(*l.inRoom2, pass), 0) << "ahead, through the portal";
        EXPECT_EQ(HiddenByte(behind, pass), 1) << "behind the camera";
        const Value turned = Camera(0, 0, -2, false);
        QueryObjectsInView(&l.world.World(), &turned, Fov, pass);
        EXPECT_EQ(HiddenByte(*l.inRoom2, pass), 1);
        EXPECT_EQ(HiddenByte(behind, pass), 0);
    }
}

TEST(ViewVisibilityTest, ObjectSeenThroughOnePortalStaysVisibleThroughAnother) {
    Level l(1);
    // A small second opening from room 1 into room 3, off to the side of the camera.
    l.level.Portal(1, 3, {-4, 0, 5.5f}, {0.5f, 0.5f, 0.1f});
    GameObject& shown = l.world.BoxAt(0, 0, 15, 0.5f);
    Rooms()[2].items->push_back(&shown);
    const Value view = Camera(0, 0, -4);
    QueryObjectsInView(&l.world.World(), &view, Fov, 0);
    EXPECT_EQ(HiddenByte(shown, 0), 1); // outside the pyramid through the small opening

    Rooms()[1].items->push_back(&shown); // room 2 is entered first and shows it
    QueryObjectsInView(&l.world.World(), &view, Fov, 0);
    EXPECT_EQ(HiddenByte(shown, 0), 0);
    EXPECT_EQ(HiddenByte(*l.inRoom3, 0), 1);
}

TEST(ViewVisibilityTest, PortalFacingAwayIsNotEntered) {
    Level l(1);
    std::swap(Portals()[0].normalA, Portals()[0].normalB);
    const Value view = Camera(0, 0, -4);
    QueryObjectsInView(&l.world.World(), &view, Fov, 0);
    EXPECT_EQ(HiddenByte(*l.toRoom2, 0), 0); // the owner is in view
    EXPECT_EQ(Portals()[0].visited, 0);
    // Room 2 is not culled through the portal, and as its portal is in view it is not hidden either.
    EXPECT_EQ(HiddenByte(*l.besidePortal, 0), 0);
    EXPECT_EQ(HiddenByte(*l.inRoom3, 0), 1);
}

TEST(ViewVisibilityTest, AmbiguousCameraShowsEverythingInEveryGame) {
    for (int game : {0, 1, 2}) {
        Level l(game);
        l.level.Room(4, {0, 0, -3}, {3, 3, 3}); // overlaps room 1 around the camera
        l.inRoom3->state.hiddenPass0 = 1;
        const Value view = Camera(0, 0, -4);
        QueryObjectsInView(&l.world.World(), &view, Fov, 0);
        EXPECT_EQ(HiddenByte(*l.inRoom3, 0), 0) << game;
        EXPECT_EQ(HiddenByte(*l.besidePortal, 0), 0) << game;
    }
}

TEST(ViewVisibilityTest, CameraOutsideAllRoomsStartsFromTheOuterPortalsAfterTheFirstGame) {
    for (int game : {0, 1, 2}) {
        Level l(game);
        Rooms()[2].items->push_back(l.inRoom3);
        Rooms()[0].items.reset(); // a room without an item list is never hidden wholesale
        const Value view = Camera(0, 0, 40, false);
        QueryObjectsInView(&l.world.World(), &view, Fov, 0);
        // Outside: room 2 is entered through the outer portal, room 3 is never reached.
        EXPECT_EQ(HiddenByte(*l.outer, 0), 0) << game;
        EXPECT_EQ(HiddenByte(*l.inRoom3, 0), game == 0 ? 0 : 1) << game;
        EXPECT_EQ(HiddenByte(*l.inRoom1, 0), 0) << game;
        // Outside, the rooms' object lists are not culled.
        EXPECT_EQ(HiddenByte(*l.besidePortal, 0), 0) << game;
    }
}

TEST(ViewVisibilityTest, PyramidBoxTestSetsClipBitsForCrossedPlanes) {
    const Engine::World::ViewPyramid pyramid = Engine::World::FirstViewPyramid(Camera(0, 0, 0), Fov);
    struct Case {
        std::array<float, 3> min, max;
        bool outside;
        std::uint8_t clip;
    };
    const Case cases[] = {
        {{-1, -1, 5}, {1, 1, 6}, false, 0},
        {{-1, -1, -1}, {1, 1, 6}, false, Engine::World::ClipEyePlane | Engine::World::ClipSidePlane},
        {{-1, -1, -3}, {1, 1, -2}, true, 0},
        {{2, -1, 5}, {5, 1, 6}, false, Engine::World::ClipSidePlane},
        {{10, -1, 5}, {12, 1, 6}, true, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t clip = 0;
        EXPECT_EQ(Engine::World::TestBoxAgainstPyramid(pyramid, {c.max[0], c.max[1], c.max[2]},
                                                       {c.min[0], c.min[1], c.min[2]}, &clip),
                  c.outside);
        if (!c.outside)
            EXPECT_EQ(clip, c.clip);
    }
}

TEST(ViewVisibilityTest, ObjectsWithoutVolumeAreNeverOutside) {
    WorldBuilder world;
    const Engine::World::ViewPyramid pyramid = Engine::World::FirstViewPyramid(Camera(0, 0, 0), Fov);
    GameObject& box = world.Object().At(0, 0, -50);
    GameObject& sphere = world.Object().At(0, 0, -50).Sphere({0, 0, 0}, 0);
    GameObject& behind = world.Object().At(0, 0, -50).Sphere({0, 0, 0}, 1);
    EXPECT_FALSE(Engine::World::TestObjectAgainstPyramid(pyramid, box));
    EXPECT_FALSE(Engine::World::TestObjectAgainstPyramid(pyramid, sphere));
    EXPECT_TRUE(Engine::World::TestObjectAgainstPyramid(pyramid, behind));
}

TEST(ViewVisibilityTest, OccludersHideWhatLiesWhollyBehindThemInTheThirdGame) {
    for (int game : {1, 2}) {
        WorldBuilder world(game);
        RoomLevel level(world);
        level.Occluder({0, 0, 10}, 5);
        auto visible = [&](float x, float z, float half) -> GameObject& {
            GameObject& o = world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual)
                                .At(x, 0, z)
                                .Box({-half, -half, -half}, {half, half, half})
                                .Enter();
            return o;
        };
        GameObject& behind = visible(0, 20, 1);
        GameObject& straddling = visible(0, 10, 1);
        GameObject& aside = visible(12, 20, 1);
        GameObject& always = visible(0, 25, 1);
        always.stateWord |= vur::ziz::StateBits::AlwaysInView;
        aside.state.hiddenPass0 = 1; // without rooms the third game's query first shows every object
        const Value view = Camera(0, 0, 0);
        QueryObjectsInView(&world.World(), &view, Fov, 0);
        EXPECT_EQ(behind.state.hiddenPass0, game == 2 ? 1 : 0) << game;
        EXPECT_EQ(straddling.state.hiddenPass0, 0) << game;
        EXPECT_EQ(aside.state.hiddenPass0, game == 2 ? 0 : 1) << game;
        EXPECT_EQ(always.state.hiddenPass0, 0) << game;
        if (game == 2) {
            behind.state.hiddenPass0 = 0;
            GameObject& closer = visible(0, 5, 1);
            QueryObjectsInView(&world.World(), &view, Fov, 1);
            EXPECT_EQ(behind.bytes.forcedHidden, 1);
            EXPECT_EQ(closer.bytes.forcedHidden, 0);
            EXPECT_EQ(behind.state.hiddenPass0, 0);
        }
    }
}

TEST(ViewVisibilityTest, NullWorldOrViewDoesNothing) {
    Level l(1);
    const Value view = Camera(0, 0, -4);
    l.inRoom3->state.hiddenPass0 = 0;
    QueryObjectsInView(nullptr, &view, Fov, 0);
    QueryObjectsInView(&l.world.World(), nullptr, Fov, 0);
    EXPECT_EQ(l.inRoom3->state.hiddenPass0, 0);
}

} // namespace
