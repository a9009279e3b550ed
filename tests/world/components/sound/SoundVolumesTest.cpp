/*
 * Checks sound volumes that play one of two lists as the player moves. Containment is tested
 * first, with points taken into the object's rotated and shifted space. The other tests drive the
 * step function through a helper that records which list was asked for and answers whether it
 * could be played. The payload's mode carries the state from one step to the next, so the calls
 * within a test build on each other and their order matters.
 */
#include "world/components/sound/SoundVolumes.h"

#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

namespace SV = Engine::World::SoundVolumes;
using Engine::Math::Vec3;
using Karnwick::Testing::WorldBuilder;

// Values 0 to 2 hold the maximum corner and 3 to 5 the minimum, so Box(1) spans -1 to 1 on each
// axis.
SV::Shape Box(float half) {
    SV::Shape shape;
    shape.shape = 1;
    for (int i = 0; i < 3; ++i) {
        shape.values[i] = half;
        shape.values[3 + i] = -half;
    }
    return shape;
}

// The centre uses the first three values and the radius sits at index 6, after the slots a box
// needs for its second corner.
SV::Shape Sphere(const Vec3& centre, float radius) {
    SV::Shape shape;
    shape.shape = 2;
    shape.values[0] = centre.x, shape.values[1] = centre.y, shape.values[2] = centre.z;
    shape.values[6] = radius;
    return shape;
}

// Runs one step and returns the lists played.
std::vector<int> StepOnce(vur::ziz::GameObject& object, SV::TriggerPayload& payload, const Vec3& player,
                          int clockMode = 0, bool playable = true) {
    std::vector<int> played;
    // The list is recorded before the answer is given, so a refused attempt also appears in the
    // result. The fixed position lies far outside the volumes used here, so a list can only come
    // from the player's position.
    SV::Step(object, payload, {1000, 1000, 1000}, player, clockMode, [&](int list) {
        played.push_back(list);
        return playable;
    });
    return played;
}

TEST(SoundVolumesTest, ShapesContainPointsInTheObjectsSpace) {
    WorldBuilder world;
    vur::ziz::GameObject& object = world.Object().At(10, 0, 0).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    SV::Shape box = Box(1);
    box.values[0] = 3; // max x 3 in object space: along world +y after the rotation
    EXPECT_TRUE(SV::Contains({10, 3, 0}, object, box)); // on the face
    // World +x is the object's -y, so this point is at y = -3 in object space, outside the minimum
    // of -1.
    EXPECT_FALSE(SV::Contains({13, 0, 0}, object, box));
    EXPECT_FALSE(SV::Contains({10, 3.01f, 0}, object, box));
    const SV::Shape sphere = Sphere({2, 0, 0}, 1); // world centre (10, 2, 0)
    EXPECT_TRUE(SV::Contains({10, 2.5f, 0}, object, sphere));
    EXPECT_FALSE(SV::Contains({10, 3, 0}, object, sphere)); // exactly at the radius
    SV::Shape none = box;
    // Neither a box nor a sphere. The values still describe a box around the tested point, so the
    // shape number alone makes it fail.
    none.shape = 3;
    EXPECT_FALSE(SV::Contains({10, 0, 0}, object, none));
}

TEST(SoundVolumesTest, EnterIsHeldWhileTheClockIsInModesThreeToFive) {
    WorldBuilder world;
    vur::ziz::GameObject& object = world.Object();
    SV::TriggerPayload payload;
    // The leave volume is larger than the enter volume, which leaves a band between 1 and 3 where
    // nothing changes.
    payload.firstVolume = Box(1);
    payload.secondVolume = Box(3);
    EXPECT_TRUE(StepOnce(object, payload, {0, 0, 0}, 4).empty());
    EXPECT_EQ(payload.mode, 0u);
    EXPECT_EQ(StepOnce(object, payload, {0, 0, 0}, 0, false), std::vector<int>{0}); // not played: tried again
    EXPECT_EQ(payload.mode, 0u);
    EXPECT_EQ(StepOnce(object, payload, {0, 0, 0}, 0), std::vector<int>{0});
    EXPECT_EQ(payload.mode, SV::Inside);
    EXPECT_TRUE(StepOnce(object, payload, {0, 0, 0}, 0).empty());
    // Out of the enter volume but inside the leave volume: nothing.
    EXPECT_TRUE(StepOnce(object, payload, {2, 0, 0}, 4).empty());
    // Clock mode 4 holds back entering but not leaving: at 4 the player is past the leave box and
    // list 1 plays.
    EXPECT_EQ(StepOnce(object, payload, {4, 0, 0}, 4), std::vector<int>{1});
    EXPECT_EQ(payload.mode, 0u);
}

TEST(SoundVolumesTest, CrossingPlaysEachSideOnceUntilThePlayerLeaves) {
    WorldBuilder world;
    vur::ziz::GameObject& object = world.Object();
    SV::TriggerPayload payload;
    payload.mode = SV::CrossingMode;
    payload.firstVolume = Box(2);
    const std::vector<int> none;
    struct Move {
        Vec3 at;
        std::vector<int> played;
    };
    // Positive y plays list 0 and negative y list 1, once per side. At y = -5 the player is
    // outside the box of half size 2, which forgets the side, so coming back to y = -1 plays list
    // 1 again.
    const Move moves[] = {
        {{0, 1, 0}, {0}},   {{0, 1.5f, 0}, none}, {{0, -1, 0}, {1}}, {{0, -1, 0}, none},
        {{0, -5, 0}, none}, {{0, -1, 0}, {1}},    {{0, 1, 0}, {0}},
    };
    for (const Move& move : moves)
        EXPECT_EQ(StepOnce(object, payload, move.at), move.played) << move.at.y;
    EXPECT_EQ(payload.mode, SV::CrossingMode | SV::CrossedToFront);
    // Without a player nothing changes.
    std::vector<int> played;
    // As a player position (0, -1, 0) would play list 1. It must not stand in for the absent
    // player.
    SV::Step(object, payload, {0, -1, 0}, std::nullopt, 0, [&](int list) {
        played.push_back(list);
        return true;
    });
    EXPECT_TRUE(played.empty());
}

} // namespace
