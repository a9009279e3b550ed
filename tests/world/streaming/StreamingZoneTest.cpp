// A streaming zone's box and the crossing of its entry plane: the plane itself, movements along it, box
// faces, crossings outside the segment of the last step, and a player without a previous position.

#include "world/streaming/StreamingZone.h"

#include "collision/shapes/ShapeSet.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

namespace {

using Engine::Math::Vec3;
using Engine::World::Streaming::StreamingZone;

// The entry plane z = 0 facing +z, the box x and z in [-1, 1], y in [-0.1, 2].
StreamingZone PlaneZone() {
    StreamingZone zone;
    zone.normal = {0, 0, 1};
    // SetBox widens y by itself: the 0 and 1 passed here come out as -0.1 and 2.
    zone.SetBox({-1, 0, -1}, {1, 1, 1});
    return zone;
}

// The lower bound becomes the smaller of minY and -0.1, the upper the larger of maxY and 2, so
// -0.05 to 1.99 is widened while -3 to 5 is kept.
TEST(StreamingZoneTest, TheBoxReachesBelowAndAboveTheEntryPlaneWhateverTheBounds) {
    const struct {
        float minY, maxY, wantMin, wantMax;
    } cases[] = {
        {0.5f, 1.0f, -0.1f, 2.0f},
        {-3.0f, 5.0f, -3.0f, 5.0f},
        {-0.05f, 1.99f, -0.1f, 2.0f},
    };
    for (const auto& c : cases) {
        StreamingZone zone;
        zone.SetBox({-1, c.minY, -1}, {1, c.maxY, 1});
        EXPECT_EQ(zone.boxMin.y, c.wantMin);
        EXPECT_EQ(zone.boxMax.y, c.wantMax);
        EXPECT_EQ(zone.boxMin.x, -1.0f);
    }
}

TEST(StreamingZoneTest, PointsAreTakenIntoBoxSpaceFirst) {
    StreamingZone zone = PlaneZone();
    // The transform leads from world space to box space, so it holds the inverse of the owner's
    // place: world x = 10 maps to 0, and x = 0 to -10, outside the box.
    zone.boxTransform.matrix.m[3][0] = -10.0f; // the owner stood at x = 10
    zone.boxTransform.flags.hasTranslation = 1;
    EXPECT_TRUE(zone.ContainsPoint({10.0f, 0.5f, 0.5f}));
    EXPECT_TRUE(zone.ContainsPoint({11.0f, 2.0f, -1.0f})); // faces count as inside
    EXPECT_FALSE(zone.ContainsPoint({0.0f, 0.5f, 0.5f}));
}

// Standing in the box in front of the plane is enough, even without movement. Otherwise the step
// must cut z = 0 inside the box: from -3 to 3 it does so halfway, while a step from 2 to 3 would
// meet the plane only before its start.
TEST(StreamingZoneTest, ThePlayerCrossesOnlyThroughThePlaneInsideTheBox) {
    const struct {
        const char* name;
        Vec3 now;
        Vec3 before;
        bool crossed;
    } cases[] = {
        {"on the plane", {0, 0.5f, 0}, {0, 0.5f, -0.5f}, false},
        {"behind the plane", {0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}, false},
        {"in the box in front", {0, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, true},
        {"through the box", {0, 0.5f, 3}, {0, 0.5f, -3}, true},
        {"beside the box", {5, 0.5f, 3}, {5, 0.5f, -3}, false},
        {"through a box face", {1, 0.5f, 3}, {1, 0.5f, -3}, true},
        {"along the plane", {3, 0.5f, 2}, {-3, 0.5f, 2}, false},
        {"plane behind the step", {0, 0.5f, 3}, {0, 0.5f, 2}, false},
        {"above the box", {0, 2.5f, 3}, {0, 2.5f, -3}, false},
    };
    Karnwick::Testing::WorldBuilder world;
    vur::ziz::GameObject& player = world.Object();
    Engine::Collision::ShapeSet shapes;
    player.shapeSet = &shapes;
    // With this flag and the pointer set, the position before the step comes from the shape set's
    // previousTransform.
    player.flagWord |= 0x200;
    const StreamingZone zone = PlaneZone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player.worldTransform.matrix.SetAxis(3, c.now);
        shapes.previousTransform.matrix.SetAxis(3, c.before);
        EXPECT_EQ(zone.PlayerCrossed(player), c.crossed);
    }
    // The local shape set is destroyed before the world, so the player must let go of it first.
    player.flagWord &= ~0x200u;
    player.shapeSet = nullptr;
}

TEST(StreamingZoneTest, APlayerWithoutPreviousPositionCrossesOnlyInsideTheBox) {
    Karnwick::Testing::WorldBuilder world;
    vur::ziz::GameObject& player = world.Object();
    const StreamingZone zone = PlaneZone();
    // In front of the plane but outside the box: without an earlier position there is no segment
    // that could cut the plane.
    player.worldTransform.matrix.SetAxis(3, {0, 0.5f, 3});
    EXPECT_FALSE(zone.PlayerCrossed(player));
    player.worldTransform.matrix.SetAxis(3, {0, 0.5f, 0.5f});
    EXPECT_TRUE(zone.PlayerCrossed(player));
}

} // namespace
