// World lights: which light objects a frame gathers into which list, the records built from them, the
// candidates that reach an object with their weights, the strongest picks, and the summed colours.
#include "render/scene/LightQuery.h"
#include "render/scene/WorldLights.h"
#include "resources/GraphicObjects.h"
#include "support/GraphicObjectState.h"
#include "support/LightKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::GraphicObjectState;
using Karnwick::Testing::LightFields;
using Karnwick::Testing::LightGroup;
using Karnwick::Testing::LightKit;
using Karnwick::Testing::PointLightFlags;
using Karnwick::Testing::WorldBuilder;

// Matches by address, so a record built from another light with the same fields does not count.
bool Holds(const std::vector<WorldLight>& list, const vur::ziz::GameObject& object) {
    return std::any_of(list.begin(), list.end(), [&](const WorldLight& l) { return l.object == &object; });
}

// The query of an object's volume (none when withVolume is false) and placement.
LightQuery QueryOf(const vur::ziz::GameObject& object, int game, int mode, bool withVolume = true) {
    LightQuery query;
    // The query keeps pointers into the object, not copies of its volume and matrix, so the object
    // has to outlive the query.
    query.volume = withVolume ? &object.bounds : nullptr;
    query.transform = &object.worldTransform.matrix;
    query.game = game;
    query.mode = mode;
    return query;
}

// The frame's lights are shared state outside the fixture: they are cleared after each test so
// that none carries over into the next. The graphics member is built before a test body and
// destroyed after TearDown, so it outlives the worlds and lights the body makes.
class WorldLightsTest : public testing::Test {
protected:
    void TearDown() override { ClearFrameLights(); }
    GraphicObjectState graphics{1};
};

// Each row builds its own world holding one light, so a list can only contain that light or
// nothing. The same flags appear with and without a per-pixel frame where the frame decides the
// list.
TEST_F(WorldLightsTest, GatheringSortsLightsByTheirFlags) {
    struct Case {
        std::uint32_t flags;
        bool perPixelFrame;
        bool vertexLit, perPixel, object;
    };
    // The flags are read bit by bit: 0x200000 enables the light, 0x200 makes it vertex-lit,
    // 0x800000 per-pixel, and 0x80000 marks the per-pixel light object. The lowest bits hold the
    // type. 0xA00200 therefore carries both list bits and lands in both lists in a per-pixel
    // frame, while 0xA00000 lacks 0x200 and is in no list outside one.
    const Case cases[] = {
        {0x200200, false, true, false, false},  // enabled vertex-lit point light
        {0x000200, false, false, false, false}, // not enabled
        {0x200203, false, false, false, false}, // type 3 gives no light
        {0x200205, false, false, false, false}, // a special light is never vertex-lit
        {0xA00000, false, false, false, false}, // per-pixel light outside a per-pixel frame
        {0xA00000, true, false, true, false},
        {0xA00200, true, true, true, false},
        {0x280200, false, true, false, false}, // a per-pixel light object is an ordinary one here
        {0x280200, true, false, false, true},  // and only an object in a per-pixel frame
    };
    for (const Case& c : cases) {
        WorldBuilder world(1);
        LightKit lights(world);
        LightFields fields;
        fields.flags = c.flags;
        vur::ziz::GameObject& light = lights.Light({1, 2, 3}, fields);
        GatheredLights out;
        GatherWorldLights(&world.World(), c.perPixelFrame, true, out);
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " per-pixel frame " << c.perPixelFrame);
        EXPECT_EQ(Holds(out.vertexLit, light), c.vertexLit);
        EXPECT_EQ(Holds(out.perPixel, light), c.perPixel);
        EXPECT_EQ(out.lightObjects.size(), c.object ? 1u : 0u);

        // Hidden or inactive lights, and a missing world, gather nothing.
        light.state.hidden = 1;
        // The same lists are passed again, still filled from the first gather in the rows that
        // expect a light. Finding them empty shows that gathering replaces the old contents
        // instead of adding to them.
        GatherWorldLights(&world.World(), c.perPixelFrame, true, out);
        EXPECT_TRUE(out.vertexLit.empty() && out.perPixel.empty() && out.lightObjects.empty());
        GatherWorldLights(nullptr, true, true, out);
        EXPECT_TRUE(out.vertexLit.empty());
    }
}

TEST_F(WorldLightsTest, ListsStopAtTheirCap) {
    WorldBuilder world(1);
    LightKit lights(world);
    // 205 lights exceed both caps, 100 outside a per-pixel frame and 200 inside one. The extra
    // 0x800000 lets every light qualify for the per-pixel list too, which shows that the caps are
    // counted per list: 200 in each, not 200 shared.
    for (int i = 0; i < 205; ++i)
        lights.Point({static_cast<float>(i), 0, 0}, 0x808080, 1, 2, 0x800000);
    GatheredLights out;
    GatherWorldLights(&world.World(), false, false, out);
    EXPECT_EQ(out.vertexLit.size(), 100u);
    GatherWorldLights(&world.World(), true, false, out);
    EXPECT_EQ(out.vertexLit.size(), 200u);
    EXPECT_EQ(out.perPixel.size(), 200u);
    EXPECT_EQ(out.vertexLit.front().object, world.World().lightList.front().object) << "list order kept";
}

TEST_F(WorldLightsTest, RecordFieldsComeFromTheObjectAndItsLightRecord) {
    WorldBuilder world(1);
    LightKit lights(world);
    vur::ziz::GameObject& spot = lights.Spot({4, 5, 6}, {0, 1, 0}, 0x00FF8000, 10, 0.25f, 0.5f);
    // The scale is set after the light is made and before its record is built, because the record
    // reads the matrix at that moment. The raw direction keeps the length 3, and the other
    // direction is brought back to length 1.
    Engine::Math::Transform::SetScale(spot.worldTransform.matrix, spot.worldTransform.flags, {1, 3, 1});
    const WorldLight record = BuildWorldLight(spot, *LightDataOf(spot));
    EXPECT_EQ(record.object, &spot);
    EXPECT_EQ(record.entry.object, &spot);
    EXPECT_EQ(record.entry.kind, 4u);
    EXPECT_EQ(record.entry.position.x, 4.0f);
    EXPECT_EQ(record.entry.rawDirection.y, 3.0f) << "the y axis times its scale";
    EXPECT_FLOAT_EQ(record.entry.direction.y, 1.0f);
    // The channels are taken from the lowest byte up: 0x00FF8000 gives 0x00, 0x80 and 0xFF, so 0,
    // 128/255 and 1.
    EXPECT_FLOAT_EQ(record.entry.colourA[0], 0.0f);
    EXPECT_FLOAT_EQ(record.entry.colourA[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(record.entry.colourA[2], 1.0f);
    EXPECT_FLOAT_EQ(record.entry.rangeScale, 0.1f);
    EXPECT_NEAR(record.entry.outerCosine, std::cos(0.5f), 1e-6f);
    // With angles 0.25 and 0.5 the cosines are about 0.9689 and 0.8776, so the factor is 1 /
    // 0.0913, about 10.95. The wider tolerance allows for the small difference being divided into
    // 1.
    EXPECT_NEAR(record.entry.coneFactor, 1.0f / (std::cos(0.25f) - std::cos(0.5f)), 1e-3f);

    struct Kind {
        std::uint32_t flags, kind;
        std::uint8_t lightClass, directional, special;
    };
    // The kind in the record is not the type in the flags: types 0, 1, 2 and 5 become kinds 3, 1,
    // 4 and 0. The bit 0x2000 on type 0 gives kind 2 and makes the light directional while its
    // class stays 0.
    for (const Kind& k : {Kind{0x2000, 2, 0, 1, 0}, Kind{0x0, 3, 0, 0, 0}, Kind{0x1, 1, 1, 1, 0},
                          Kind{0x2, 4, 2, 0, 0}, Kind{0x5, 0, 3, 0, 1}}) {
        LightFields fields;
        fields.flags = 0x200200 | k.flags;
        // Equal angles make the cosine difference 0. The record then holds the largest finite
        // float where a plain division would give infinity.
        fields.parameters[0] = fields.parameters[1] = 0.3f;
        vur::ziz::GameObject& light = lights.Light({0, 0, 0}, fields);
        const WorldLight r = BuildWorldLight(light, *LightDataOf(light));
        EXPECT_EQ(r.entry.kind, k.kind) << k.flags;
        EXPECT_EQ(r.entry.coneFactor, 3.4028235e38f) << "equal cone angles";
        const LightDescriptor d = DescribeLight(fields.flags);
        EXPECT_EQ(d.lightClass, k.lightClass) << k.flags;
        EXPECT_EQ(d.directional, k.directional) << k.flags;
        EXPECT_EQ(d.special, k.special) << k.flags;
    }
    // The group bit is 1 shifted by the group number, so group 3 gives 0x08. It has to fit in
    // eight bits; a higher group gets 0 and so cannot be matched by an exclusion mask.
    EXPECT_EQ(DescribeLight(LightGroup(3)).groupBit, 0x08);
    EXPECT_EQ(DescribeLight(LightGroup(9)).groupBit, 0) << "groups above 7 have no bit";
}

// The gathered vertex-lit list of the world.
std::vector<WorldLight> Gathered(WorldBuilder& world) {
    // Gathers as outside a per-pixel frame, so at most 100 lights come back. Callers keep the
    // result in a local list, since candidates refer to their lights by pointer.
    GatheredLights out;
    GatherWorldLights(&world.World(), false, false, out);
    return out.vertexLit;
}

// A weight is the channel sum times (far - distance) / (far - near). For the first light the sum
// is 3 x 100 and the distance 3 in a range of 2 to 8, which gives 300 x 5/6 = 250. The box decides
// only whether a light reaches the object: the light at 9.5 gets as far as 1.5, and the box ends
// at 1.
TEST_F(WorldLightsTest, CandidatesReachTheVolumeAndWeighByDistance) {
    WorldBuilder world(0);
    LightKit lights(world);
    vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter();
    vur::ziz::GameObject& near = lights.Point({3, 0, 0}, 0x00646464, 2, 8);    // weight 300 x 5/6
    vur::ziz::GameObject& atEnd = lights.Point({8, 0, 0}, 0x00646464, 2, 8);   // reaches the box, weight 0
    lights.Point({9.5f, 0, 0}, 0x00646464, 2, 8);                              // beyond the box's reach
    lights.Point({0, 3, 0}, 0x00FFFFFF, 2, 8, LightGroup(2));                  // excluded group
    vur::ziz::GameObject& far = lights.Point({0, 0, -4}, 0x000A0000, 0, 8, LightGroup(9));
    const std::vector<WorldLight> gathered = Gathered(world);

    LightQuery query = QueryOf(lit, 0, 1);
    // 0x04 is the bit of group 2. Without it the white light at distance 3 would be the strongest
    // of all, with 765 x 5/6 = 637.5. The group 9 light has no bit and stays.
    query.exclude = 0x04;
    const LightCandidates candidates = query.CollectCandidates(gathered);
    ASSERT_EQ(candidates.count, 3u);
    EXPECT_EQ(candidates.items[0].light->object, &near);
    EXPECT_FLOAT_EQ(candidates.items[0].weight, 300.0f * 5.0f / 6.0f);
    EXPECT_EQ(candidates.items[1].light->object, &atEnd);
    EXPECT_EQ(candidates.items[1].weight, 0.0f) << "at its range end: a candidate of weight 0";
    EXPECT_EQ(candidates.items[2].light->object, &far);
    EXPECT_FLOAT_EQ(candidates.items[2].weight, 10.0f * 0.5f);

    // Candidates are in list order, with weights 250, 0 and 5; the picks reorder them to 250, 5
    // and 0. A limit of four with three candidates gives three picks.
    const LightPicks picks = PickStrongestLights(candidates, false, 4);
    ASSERT_EQ(picks.count, 3u);
    EXPECT_EQ(picks.items[0].light->object, &near);
    EXPECT_EQ(picks.items[1].light->object, &far);
    EXPECT_EQ(picks.items[2].light->object, &atEnd) << "weight 0 is picked last";
}

TEST_F(WorldLightsTest, MeasuringFromTheVolumeCentreTakesItsRadius) {
    // A sphere of radius 2 centred 1 unit along x from the translation; a light 6 units along x, its
    // range 0 to 9, channel sum 600.
    struct Case {
        int game, mode;
        float weight;
    };
    // The near range is 0, so the weight is 600 x (9 - distance) / 9. The distances 6, 4 and 3
    // give 200, about 333.3 and 400; a different weight in each row tells the three ways of
    // measuring apart.
    const Case cases[] = {
        {0, 1, 600.0f * 3.0f / 9.0f}, // Hollowmere: from the translation, no radius (6)
        {1, 1, 600.0f * 5.0f / 9.0f}, // from the translation less the radius (6 - 2)
        {1, 2, 600.0f * 6.0f / 9.0f}, // from the centre less the radius (5 - 2)
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        LightKit lights(world);
        vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Sphere({1, 0, 0}, 2).Enter();
        lights.Point({6, 0, 0}, 0x00C8C8C8, 0, 9);
        const std::vector<WorldLight> gathered = Gathered(world);
        const LightQuery query = QueryOf(lit, c.game, c.mode);
        const LightCandidates candidates = query.CollectCandidates(gathered);
        ASSERT_EQ(candidates.count, 1u) << c.game << " " << c.mode;
        EXPECT_FLOAT_EQ(candidates.items[0].weight, c.weight) << c.game << " " << c.mode;
    }
}

TEST_F(WorldLightsTest, PicksAreThreeInTheFirstGameAndFourElsewhereWithoutSpecialLights) {
    for (int game : {0, 1, 2}) {
        WorldBuilder world(game);
        LightKit lights(world);
        vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Enter();
        LightFields special;
        special.flags = 0x200205;
        special.colour = 0x00FFFFFF;
        // Made before the point lights so that it is the first entry of the world's light list,
        // from where it is fetched again below.
        lights.Light({0, 0, 0}, special);
        std::vector<vur::ziz::GameObject*> points;
        // All five lights sit on the object, inside their near range, so distance does not
        // separate them. Only the third, with twice the colour, outweighs the others, and the rest
        // have to be ordered by their place in the list.
        for (int i = 0; i < 5; ++i)
            points.push_back(&lights.Point({0, 0, 0}, 0x00101010u * (i == 2 ? 2 : 1), 1, 2));
        GatheredLights gathered;
        GatherWorldLights(&world.World(), false, false, gathered);
        // The special light is not vertex-lit: add it by hand as a per-pixel frame would.
        std::vector<WorldLight> all = gathered.vertexLit;
        vur::ziz::GameObject& specialObject = *world.World().lightList.front().object;
        // Put in front of the point lights, so when it is missing from the picks of games 1 and 2
        // its place in the list is not the cause.
        all.insert(all.begin(), BuildWorldLight(specialObject, *LightDataOf(specialObject)));

        const LightQuery query = QueryOf(lit, game, 1, false);
        LightBlock block;
        vur::ziz::GameObject* chosen[4] = {};
        const std::uint32_t count = query.SelectLights(all, &block, 4, chosen);
        SCOPED_TRACE(game);
        if (game == 0) {
            ASSERT_EQ(count, 3u);
            EXPECT_EQ(chosen[0], &specialObject) << "eligible in three-light mode";
            EXPECT_EQ(chosen[1], points[2]);
            EXPECT_EQ(chosen[2], points[0]) << "equal weights: the earlier light";
            EXPECT_EQ(chosen[3], nullptr);
        } else {
            ASSERT_EQ(count, 4u);
            EXPECT_EQ(chosen[0], points[2]);
            EXPECT_EQ(chosen[1], points[0]);
            EXPECT_EQ(chosen[2], points[1]);
            EXPECT_EQ(chosen[3], points[3]);
        }
        EXPECT_EQ(block.count, count);
        EXPECT_EQ(block.lights[0].object, chosen[0]);
        // The block is optional. The third entry held a light after the first call, so the
        // selection itself sets entries beyond its picks to null; the array needs room for them
        // even when the limit is smaller.
        EXPECT_EQ(query.SelectLights(all, nullptr, 2, chosen), 2u) << "the limit";
        EXPECT_EQ(chosen[2], nullptr);
    }
}

// Both lights are directional (type 1) and differ only in the bit 0x8000. The default selector
// takes both, and selector 1 drops the one without the bit.
TEST_F(WorldLightsTest, SelectorOneKeepsOnlyRestrictedDirectionalLights) {
    WorldBuilder world(1);
    LightKit lights(world);
    vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Enter();
    LightFields sun;
    sun.flags = 0x200201;
    vur::ziz::GameObject& open = lights.Light({0, 0, 0}, sun);
    sun.flags |= 0x8000;
    vur::ziz::GameObject& restricted = lights.Light({0, 0, 0}, sun);
    const std::vector<WorldLight> gathered = Gathered(world);
    LightQuery query = QueryOf(lit, 1, 1, false);
    EXPECT_EQ(query.CollectCandidates(gathered).count, 2u);
    query.selector = 1;
    const LightCandidates kept = query.CollectCandidates(gathered);
    ASSERT_EQ(kept.count, 1u);
    EXPECT_EQ(kept.items[0].light->object, &restricted);
    (void)open;
}

// All three lights are within their range of 20, so the cone alone decides. Even with 0.3 measured
// from the axis, a cone is about 1.55 wide to each side after 5 units; the one at x = 6 covers
// about 4.45 to 7.55 there, and the box ends at 0.5.
TEST_F(WorldLightsTest, SpotLightsReachOnlyWhatTheirConeHolds) {
    WorldBuilder world(1);
    LightKit lights(world);
    vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}).Enter();
    // The cone runs along the negative y axis of the light.
    vur::ziz::GameObject& above = lights.Spot({0, 5, 0}, {0, 1, 0}, 0x00808080, 20, 0.2f, 0.3f);
    lights.Spot({0, 5, 0}, {0, -1, 0}, 0x00808080, 20, 0.2f, 0.3f); // points away
    lights.Spot({6, 5, 0}, {0, 1, 0}, 0x00808080, 20, 0.2f, 0.3f);  // misses to the side
    const std::vector<WorldLight> gathered = Gathered(world);
    const LightQuery query = QueryOf(lit, 1, 1);
    const LightCandidates candidates = query.CollectCandidates(gathered);
    ASSERT_EQ(candidates.count, 1u);
    EXPECT_EQ(candidates.items[0].light->object, &above);
}

// Each light is added per channel as half plus half, then doubled, with saturation at 255. For the
// first two lights, 0x60 + 0x60 reaches the upper half and becomes 0xFF, 3 becomes 1 and then 2,
// and 1 becomes 0. Every addition costs the lowest bit again, so the result depends on the order
// of the lights.
TEST_F(WorldLightsTest, VertexColourAddsLightsWithHalvingSaturation) {
    WorldBuilder world(1);
    LightKit lights(world);
    vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Enter();
    lights.Point({1, 0, 0}, 0x000000C0, 2, 8);
    lights.Point({0, 1, 0}, 0x000301C0, 2, 8);
    lights.Point({0, 9, 0}, 0x00FFFFFF, 2, 8);                 // out of range
    // Without the exclusion mask 0x02, the bit of group 1, this light would saturate all three
    // channels.
    lights.Point({0, 0, 0}, 0x00FFFFFF, 2, 8, LightGroup(1));  // excluded
    LightFields sun;
    sun.flags = 0x200201;
    sun.colour = 0x00100000;
    lights.Light({0, 0, 0}, sun);
    const std::vector<WorldLight> gathered = Gathered(world);
    // First channel saturates (0xC0 + 0xC0); the lowest bits of 3 and 1 are dropped.
    EXPECT_EQ(VertexLightColour(lit, gathered, 0, false, 0x02), 0x000200FFu);
    EXPECT_EQ(VertexLightColour(lit, gathered, 0, true, 0x02), 0x001200FEu)
        << "with the directional light (added last, so 255 loses its lowest bit)";
    // The odd bytes 0x01 and 0x03 survive, so the halving happens only when a light is added and
    // not once for the base.
    EXPECT_EQ(VertexLightColour(lit, {}, 0x01020304, true, 0), 0x01020304u) << "no light: the base";
}

TEST_F(WorldLightsTest, SummedColoursFallOffBetweenNearAndFar) {
    WorldBuilder world(1);
    LightKit lights(world);
    struct Case {
        float distance;
        std::uint32_t type; // 4 in the type bits: no falloff
        std::uint32_t expected;
    };
    // The range is 2 to 8. Distance 5 gives the factor (8 - 5) / 6 = 0.5, which turns 200, 100 and
    // 50 into 100, 50 and 25, or 0x643219. Inside the near range the colour is whole, beyond the
    // far range it is 0, and the top byte is 0xFF in every case.
    for (const Case& c : {Case{5, 0, 0xFF643219u}, Case{9, 0, 0xFF000000u}, Case{1, 0, 0xFFC86432u},
                          Case{9, 4, 0xFFC86432u}}) {
        LightFields fields;
        fields.flags = 0x200200 | c.type;
        fields.colour = 0x00C86432;
        fields.nearRange = 2;
        fields.farRange = 8;
        const vur::ziz::GameObject* light = &lights.Light({c.distance, 0, 0}, fields);
        EXPECT_EQ(SumLightColours({0, 0, 0}, &light, 1), c.expected) << c.distance << " " << c.type;
    }
    // One light listed three times counts three times: 3 x 200 = 600. The null entry after them is
    // included in the count passed and is skipped. Unlike the vertex colour, this sum is clamped
    // without losing low bits.
    std::vector<const vur::ziz::GameObject*> bright(3, &lights.Point({0, 0, 0}, 0x000000C8, 2, 8));
    bright.push_back(nullptr);
    EXPECT_EQ(SumLightColours({0, 0, 0}, bright.data(), bright.size()), 0xFF0000FFu) << "600 clamps to 255";
}

} // namespace
