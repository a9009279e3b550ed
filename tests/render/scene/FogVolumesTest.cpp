// Fog volumes around the camera: the smallest volume holding the eye wins, its fog is kept between
// volumes and forgotten with the world, other volumes are pushed back by their depth or blended through
// portals, the third game leaves portal-less volumes alone.
#include "render/scene/FogVolumes.h"
#include "render/scene/PackedColor.h"
#include "support/FogVolumeKit.h"
#include "world/view/ViewFrustum.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::FogValues;
using Karnwick::Testing::FogVolumeKit;
using Karnwick::Testing::WorldBuilder;

// Looking along +x from the point; no side plane excludes anything.
Engine::World::ViewFrustum ViewFrom(float x, float y = 0, float z = 0) {
    Engine::World::ViewFrustum view;
    view.eye = {x, y, z};
    view.direction = {1, 0, 0};
    return view;
}

class FogVolumesTest : public testing::Test {
protected:
    // The fog state is global and outlives the fixture's world. An update without view and world
    // drops the entries and the kept fog, so the next test starts empty.
    void TearDown() override { UpdateFogVolumes(nullptr, nullptr, 0); }
    // Finds an object's entry in the current list and throws when there is none, which fails the
    // test instead of reading a missing record. An update can empty that list, so look the entry
    // up again after each one.
    const FogVolumeEntry& EntryOf(const vur::ziz::GameObject& object) {
        for (const FogVolumeEntry& entry : Fog().entries)
            if (entry.object == &object)
                return entry;
        throw std::logic_error("no entry");
    }
};

TEST_F(FogVolumesTest, TheSmallestVolumeHoldingTheEyeIsSelectedAndKeptBetweenVolumes) {
    WorldBuilder world;
    FogVolumeKit fog(world);
    vur::ziz::GameObject& hall = fog.Volume({0, 0, 0}, 10, {0x00112233, 5, 50, 1.0f, true});
    vur::ziz::GameObject& alcove = fog.Volume({1, 0, 0}, 2, {0x00AABBCC, 1, 9, 0.5f, true});
    // At x = 0 the eye is in both volumes: the hall reaches from -10 to 10 and the alcove from -1
    // to 3. The alcove wins by size, not by order, as the hall was added first.
    const Engine::World::ViewFrustum inside = ViewFrom(0);
    UpdateFogVolumes(&inside, &world.World(), 1);
    ASSERT_EQ(Fog().entries.size(), 2u);
    EXPECT_TRUE(EntryOf(hall).inside);
    ASSERT_NE(FindFogRecord(nullptr), nullptr);
    // A null object asks for the selected fog, which must be the very record of the alcove.
    EXPECT_EQ(FindFogRecord(nullptr), FindFogRecord(&alcove));
    EXPECT_EQ(FindFogRecord(nullptr)->colour, 0x00CCBBAAu) << "red and blue exchanged";
    EXPECT_EQ(FindFogRecord(nullptr)->enabled, 1);

    // x = -30 lies outside both volumes.
    const Engine::World::ViewFrustum outside = ViewFrom(-30);
    UpdateFogVolumes(&outside, &world.World(), 1);
    EXPECT_EQ(FindFogRecord(nullptr), FindFogRecord(&alcove)) << "the last fog stays between volumes";

    // Going to another world and back with the eye still outside every volume: no volume can be
    // selected anew, so a fog found afterwards could only be a stale one.
    vur::ziz::WorldContainer& other = world.OtherWorld();
    UpdateFogVolumes(&outside, &other, 1);
    EXPECT_TRUE(Fog().entries.empty());
    UpdateFogVolumes(&outside, &world.World(), 1);
    EXPECT_EQ(FindFogRecord(nullptr), nullptr) << "changing worlds forgot the kept fog";
    UpdateFogVolumes(nullptr, nullptr, 1);
    EXPECT_TRUE(Fog().entries.empty());
    EXPECT_EQ(FindFogRecord(&hall), nullptr);
}

TEST_F(FogVolumesTest, SubVolumesDecideInsideInTheirOwnFrame) {
    WorldBuilder world;
    FogVolumeKit fog(world);
    vur::ziz::GameObject& cave = fog.Volume({0, 0, 0}, 1, {});
    // The box of -2 to 2 is taken around the sub-volume's place at x = 20 and so covers 18 to 22,
    // its edge at 22 included. The eye at 0 is not inside, although it stands at the volume's own
    // centre: the sub-volume decides instead.
    fog.SubVolume(cave, {20, 0, 0}, {-2, -2, -2}, {2, 2, 2});
    for (const auto& [x, inside] : {std::pair{21.0f, true}, std::pair{22.0f, true}, std::pair{0.0f, false}}) {
        const Engine::World::ViewFrustum view = ViewFrom(x);
        UpdateFogVolumes(&view, &world.World(), 1);
        EXPECT_EQ(EntryOf(cave).inside, inside) << x;
    }
}

TEST_F(FogVolumesTest, WithoutASelectionVolumesArePushedBackByTheirViewDepth) {
    WorldBuilder world;
    FogVolumeKit fog(world);
    // Half size 1 around x = 10 puts the near face at 9. That depth is added to both distances: 5
    // + 9 = 14 and 50 + 9 = 59.
    vur::ziz::GameObject& ahead = fog.Volume({10, 0, 0}, 1, {0x00000000, 5, 50, 1.0f});
    const Engine::World::ViewFrustum view = ViewFrom(0);
    EXPECT_FLOAT_EQ(FogViewDepth(view, ahead, 1), 9.0f) << "where the sight line enters the box";
    UpdateFogVolumes(&view, &world.World(), 1);
    EXPECT_FLOAT_EQ(EntryOf(ahead).record.start, 14.0f);
    EXPECT_FLOAT_EQ(EntryOf(ahead).record.end, 59.0f);
    const Engine::World::ViewFrustum within = ViewFrom(10);
    EXPECT_FLOAT_EQ(FogViewDepth(within, ahead, 1), 0.0f) << "0 with the eye inside";
}

TEST_F(FogVolumesTest, APortalBlendsAVolumeTowardsTheSelectedFog) {
    WorldBuilder world;
    FogVolumeKit fog(world);
    // The room reaches from -3 to 3 and holds the eye, so its fog is the selected one; the hall
    // begins at x = 30 and is seen only through the portal at x = 20.
    vur::ziz::GameObject& room = fog.Volume({0, 0, 0}, 3, {0x000000FF, 2, 12, 0.5f});
    vur::ziz::GameObject& hall = fog.Volume({40, 0, 0}, 10, {0x00FF0000, 1, 3, 1.0f});
    fog.Portal(hall, room, {20, 0, 0});
    const Engine::World::ViewFrustum view = ViewFrom(0);
    for (const int game : {1, 2}) {
        UpdateFogVolumes(&view, &world.World(), game);
        const FogRecord& blended = EntryOf(hall).record;
        // d = 20 through the portal; w = min(18 / 20, 0.5) = 0.5; f = 1: the selected colour and
        // maximum; shift = (2 x 0.5) / 0.5 + 2 = 4 after start and end moved by 20.
        EXPECT_EQ(blended.colour, 0x00FF0000u) << game;
        EXPECT_FLOAT_EQ(blended.maximum, 0.5f);
        // The hall's own 1 and 3 move by 20 to 21 and 23, and the shift of 4 then brings them back
        // to 17 and 19.
        EXPECT_FLOAT_EQ(blended.start, 17.0f);
        EXPECT_FLOAT_EQ(blended.end, 19.0f);
        EXPECT_EQ(EntryOf(room).record.start, 2.0f) << "the selected volume is not adjusted";
    }
    // Without the portal the third game leaves the volume alone; the others use its view depth.
    fog.LightOf(hall).projectors.clear();
    // The third game has the number 2 here; its start stays at the value the hall was made with.
    UpdateFogVolumes(&view, &world.World(), 2);
    EXPECT_EQ(EntryOf(hall).record.start, 1.0f);
    // Game 1 falls back to the view depth, so the start must have grown; the exact distance is not
    // checked.
    UpdateFogVolumes(&view, &world.World(), 1);
    EXPECT_GT(EntryOf(hall).record.start, 1.0f);
}

} // namespace
