// Ambient colours and object light sets: the colour of the floor an object stands on, blended over 2
// units of movement when the floor changes, taken at once on first use or when the object's transition
// record asks; light lists filtered by the directional state; the scene frame's light sets.
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/PackedColor.h"
#include "support/GraphicObjectState.h"
#include "support/LightKit.h"
#include "world/containers/FocusObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::GraphicObjectState;
using Karnwick::Testing::LightFields;
using Karnwick::Testing::LightKit;
using Karnwick::Testing::WorldBuilder;

// Packed colours hold red in bits 16 to 23, green in bits 8 to 15 and blue in the low byte.
constexpr std::uint32_t Red = 0x00FF0000;
constexpr std::uint32_t Blue = 0x000000FF;

class AmbientLightTest : public testing::Test {
protected:
    // The order of these members matters: lights is built on world, so world must be constructed
    // before it and destroyed after it.
    GraphicObjectState graphics{1};
    WorldBuilder world{1};
    LightKit lights{world};

    // Moves the object to x and asks for its ambient colour there. The blend's state lives in the
    // object's visual, so consecutive calls continue one another and the distance between their x
    // values drives the blend. The visual's own ambient light is not passed, which leaves the
    // floor as the only source; a caller that gives no report gets it dropped.
    std::uint32_t AmbientAt(vur::ziz::GameObject& object, float x, TransitionReport* report = nullptr) {
        object.worldTransform.matrix.SetTranslation({x, 0, 0});
        AmbientSource source;
        TransitionReport local;
        return ObjectAmbientColor(object, {x, 0, 0}, &AmbientStateOf(object.visual), nullptr, 0, &world.World(),
                                  nullptr, source, report ? *report : local);
    }
};

// The floor comes from the support set by StandOn, not from the position: the walker is at x = 3
// when it is put on the blue floor at x = 10. Progress is the distance since that change over 2,
// so x = 4 gives 1 / 2 = 0.5 and x = 5 gives 1.
TEST_F(AmbientLightTest, SteppingOntoAnotherFloorBlendsOverTwoUnits) {
    vur::ziz::GameObject& red = lights.Floor({0, 0, -1}, Red);
    vur::ziz::GameObject& blue = lights.Floor({10, 0, -1}, Blue);
    vur::ziz::GameObject& walker = lights.Visual({0, 0, 0});
    lights.StandOn(walker, red);
    EXPECT_EQ(AmbientAt(walker, 0), Red) << "first use: at once";
    // Three units of movement without a change of floor start no blend.
    EXPECT_EQ(AmbientAt(walker, 3), Red);

    lights.StandOn(walker, blue);
    TransitionReport report;
    EXPECT_EQ(AmbientAt(walker, 3, &report), Red) << "the blend starts where the floor changed";
    EXPECT_EQ(report.transitioning, 1);
    // The expected mix comes from the same blend function; the two checks after it make sure that
    // it differs from both ends, or the later comparison could pass without a blend.
    const std::uint32_t mixed = BlendPackedColor(Red, Blue, 0.5f);
    EXPECT_NE(mixed, Red);
    EXPECT_NE(mixed, Blue);
    EXPECT_EQ(AmbientAt(walker, 4, &report), mixed) << "after 1 unit";
    EXPECT_FLOAT_EQ(report.progress, 0.5f);
    // Asked again at the same x: the blend advances with distance, not with the number of calls.
    EXPECT_EQ(AmbientAt(walker, 4), mixed) << "standing still keeps the mixed colour";
    EXPECT_EQ(AmbientAt(walker, 5, &report), Blue) << "after 2 units";
    EXPECT_EQ(report.transitioning, 0);
    EXPECT_EQ(AmbientAt(walker, 9), Blue);
}

TEST_F(AmbientLightTest, ATransitionRecordWithItsFirstByteSetTakesTheColourAtOnce) {
    vur::ziz::GameObject& red = lights.Floor({0, 0, -1}, Red);
    vur::ziz::GameObject& blue = lights.Floor({10, 0, -1}, Blue);
    vur::ziz::GameObject& walker = lights.Visual({0, 0, 0});
    lights.StandOn(walker, red);
    EXPECT_EQ(AmbientAt(walker, 0), Red);
    lights.StandOn(walker, blue);
    // Without this byte the colour would still be red here, as the object has not moved since the
    // floor changed. The call clears the byte, so it serves for one change only.
    walker.animation.transition.takeAtOnce = 1;
    TransitionReport report;
    EXPECT_EQ(AmbientAt(walker, 0, &report), Blue);
    EXPECT_EQ(report.transitioning, 0);
    EXPECT_EQ(walker.animation.transition.takeAtOnce, 0) << "the byte is used up";
}

TEST_F(AmbientLightTest, WithoutASupportTheVisualsOwnAmbientLightIsTakenAtOnce) {
    vur::ziz::GameObject& floating = lights.Visual({0, 0, 0});
    LightFields green;
    green.flags = 0x200205;
    green.colour = 0x0000FF00;
    // The light is reached through the visual's first link; the object gets no StandOn, so there
    // is no floor colour to prefer.
    floating.visual->links.objects[0] = &lights.Light({0, 0, 0}, green);
    AmbientSource source;
    TransitionReport report;
    EXPECT_EQ(ObjectAmbientColor(floating, {0, 0, 0}, &AmbientStateOf(floating.visual),
                                 AmbientLightOf(floating.visual), 0, &world.World(), nullptr, source, report),
              0x0000FF00u);
    EXPECT_EQ(report.transitioning, 0);
    EXPECT_EQ(source.zoneOwner, nullptr);
    vur::ziz::GameObject& nowhere = lights.Visual({50, 0, 0});
    EXPECT_EQ(AmbientAt(nowhere, 50), 0u) << "no support, no ambient light: nothing";
    // With neither a state, a light nor a world the answer is still a plain 0.
    EXPECT_EQ(ObjectAmbientColor(nowhere, {}, nullptr, nullptr, 0, nullptr, nullptr, source, report), 0u);
}

// Each case runs a list of two lights through the filter and reads from the remaining count
// whether the second one was kept.
TEST_F(AmbientLightTest, LightListsKeepWhatTheDirectionalStateAllows) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::int32_t reportFlag;
        std::uint8_t transitioning;
        bool kept;
    };
    // Adding 0x2000 to the point light's flags makes it count as directional: it is then dropped
    // while the report's flag is 1 and kept when that is 0. Adding 0x8000 as well keeps it under
    // flag 1. The light with 0x200201 is dropped under flag 1 too, unless it has 0x8000 or a
    // transition is running.
    const Case cases[] = {
        {"point", 0x200200, 1, 0, true},
        {"special", 0x200205, 0, 0, false},
        {"point as directional", 0x202200, 1, 0, false},
        {"point as directional, restricted", 0x20A200, 1, 0, true},
        {"point as directional, flag 0", 0x202200, 0, 0, true},
        {"directional, flag 1", 0x200201, 1, 0, false},
        {"directional, restricted", 0x208201, 1, 0, true},
        {"directional while transitioning", 0x200201, 1, 1, true},
    };
    for (const Case& c : cases) {
        LightBlock block;
        // An ordinary point light that stays in every case, so a count of 2 means the second light
        // was kept and 1 that it was dropped.
        block.lights[0].flags = 0x200200;
        block.lights[1].flags = c.flags;
        block.lights[1].colour = 0x00808080;
        block.count = 2;
        TransitionReport report;
        report.flag = c.reportFlag;
        report.transitioning = c.transitioning;
        // Set in every case but of effect only while transitioning: there the kept light is
        // blended halfway to black.
        report.progress = 0.5f;
        EXPECT_TRUE(FilterLightList(false, true, report, block)) << c.name;
        EXPECT_EQ(block.count, c.kept ? 2u : 1u) << c.name;
        if (c.transitioning)
            EXPECT_EQ(block.lights[1].colour, BlendPackedColor(0x00808080, 0, 0.5f)) << "fading towards black";
    }
    LightBlock first;
    // Both fields start at 1, so the zeros below come from the refused call and not from the
    // defaults.
    first.count = 1;
    first.fallback = 1;
    EXPECT_FALSE(FilterLightList(true, false, TransitionReport{}, first)) << "first game, positions incomplete";
    EXPECT_EQ(first.count, 0u);
    EXPECT_EQ(first.fallback, 0);
}

TEST_F(AmbientLightTest, LightSetsCarryTheFloorAmbientAndTheChosenLights) {
    vur::ziz::GameObject& red = lights.Floor({0, 0, -1}, Red);
    vur::ziz::GameObject& lit = lights.Visual({0, 0, 0}, 0.5f, 0x20 | 0x100);
    lights.StandOn(lit, red);
    // This light is both nearer (2 against 3 units) and brighter than the next one, with the same
    // ranges, so it has to come first in the set.
    lights.Point({2, 0, 0}, 0x00FFFFFF, 1, 6);
    lights.Point({0, 3, 0}, 0x00808080, 1, 6);
    GatheredLights gathered;
    GatherWorldLights(&world.World(), true, false, gathered);

    ObjectLightSets sets;
    BuildObjectLightSet(sets, &world.World(), gathered.vertexLit, lit, {0, 0, 0}, true, true, nullptr, true);
    EXPECT_EQ(sets.plain.lightingEnabled, 1);
    EXPECT_EQ(sets.perPixel.lightingEnabled, 1);
    EXPECT_FLOAT_EQ(sets.plain.ambient[2], 1.0f) << "red in the third channel";
    EXPECT_FLOAT_EQ(sets.perPixel.ambient[0], 0.0f);
    ASSERT_EQ(sets.perPixel.lightCount, 2u);
    EXPECT_EQ(sets.perPixel.lights[0].position[0], 2.0f) << "the stronger light first";
    EXPECT_EQ(sets.perPixel.lights[0].type, PointLight);
    EXPECT_EQ(sets.perPixel.lights[0].outerRange, 6.0f);
    EXPECT_EQ(sets.plain.lightCount, 2u);
    EXPECT_EQ(sets.plain.lights[1].position[1], 3.0f);
    EXPECT_EQ(sets.world, &world.World());

    // The same set is filled again, so lights of the first build must not survive: the count
    // returns to 0 and the slots to their reset values, whose type is PointLight.
    lit.visual->visualFlags = 0x40 | 0x20 | 0x100; // prelit
    BuildObjectLightSet(sets, &world.World(), gathered.vertexLit, lit, {0, 0, 0}, true, true, nullptr, false);
    EXPECT_EQ(sets.plain.lightingEnabled, 0);
    EXPECT_EQ(sets.plain.lightCount, 0u);
    EXPECT_EQ(sets.plain.lights[0].type, PointLight) << "reset slots";
}

// The point light at distance 1 lies within its near range of 2 and counts in full. The second
// light is in group 1, which is bit 1 of the record's exclude byte (0x02), so its red does not add
// to the floor's.
TEST_F(AmbientLightTest, AKindFiveMaterialTakesTheLitColourTimesTheRecordColour) {
    vur::ziz::GameObject& red = lights.Floor({0, 0, -1}, Red);
    vur::ziz::GameObject& statue = lights.Visual({0, 0, 0}, 0.5f, 0x02);
    lights.StandOn(statue, red);
    lights.Point({1, 0, 0}, 0x00000080, 2, 8);
    lights.Point({0, 1, 0}, 0x00800000, 2, 8, Karnwick::Testing::LightGroup(1)); // excluded by the record
    GatheredLights gathered;
    GatherWorldLights(&world.World(), false, false, gathered);
    Material material;
    statue.visual->materialTree = &material;
    ObjectLightingRecord record;
    record.colour = 0xFFFFFF80;
    record.exclude = 0x02;
    // Worked through: red is 0xFE x 0xFF / 256 = 0xFD, blue is 0x80 x 0x80 / 256 = 0x40, and green
    // stays 0.
    ApplyObjectLightColour(record, statue, &world.World(), gathered.vertexLit);
    // Red ambient plus the light: (0 + 0x80 / 2) x 2 = 0x80 and (0xFF / 2 + 0) x 2 = 0xFE; then times the
    // record's channels over 256.
    EXPECT_EQ(material.colour, 0x00FD0040u);
    EXPECT_EQ(record.exclude, 0x02) << "a visual without a model keeps the record's byte";
    // The material is a local of this test while the visual belongs to the fixture, so the pointer
    // must go before the material does.
    statue.visual->materialTree = nullptr;
}

TEST_F(AmbientLightTest, LightColoursComeFromThePicksOrTheFocusObjectsKeptLights) {
    vur::ziz::GameObject& lit = lights.Visual({0, 0, 0});
    vur::ziz::GameObject& near = lights.Point({1, 0, 0}, 0x00000040, 2, 8);
    lights.Point({0, 5, 0}, 0x00004000, 2, 8); // 5 of near 2 and far 8: half
    GatheredLights gathered;
    GatherWorldLights(&world.World(), false, false, gathered);
    // With all three switches off nothing is computed: flags and colour are both 0.
    EXPECT_EQ(ObjectLightColour(gathered.vertexLit, lit, {0, 0, 0}, false, false, false, 0),
              (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    // The near light gives its full 0x40 of blue; the other gives (8 - 5) / (8 - 2) = 0.5 of its
    // 0x40 of green, which is 0x20. Together with a top byte of 0xFF that is 0xFF002040.
    EXPECT_EQ(ObjectLightColour(gathered.vertexLit, lit, {0, 0, 0}, false, true, false, 0).second, 0xFF002040u);
    EXPECT_EQ(ObjectLightColour(gathered.vertexLit, lit, {0, 0, 0}, true, false, false, 0).second, 0xFF002040u)
        << "asking for the flags alone gives the colour too";

    // With the first focus object, its kept lights at its own position.
    std::uint64_t& focus = Engine::World::FocusObjects();
    // The focus token is global, so it is put back at the end; otherwise later tests would see an
    // object of this one's world.
    const std::uint64_t saved = focus;
    vur::ziz::GameObject& hero = lights.Visual({1, 0, 0});
    focus = Engine::World::Objects::TokenOf(&hero);
    LightSelection& kept = AcquireObjectLighting(&hero).selection;
    // Only the handle and the count are filled in; the call itself has to find the light's pointer
    // from the handle.
    kept.handles[0] = Engine::Resource::References::AcquireByObject(&near);
    kept.count = 1;
    const auto [flags, colour] = ObjectLightColour(gathered.vertexLit, lit, {0, 0, 0}, true, true, true, 0);
    // The hero stands where the near light is, so that light counts in full; the green light is
    // not among the kept ones and adds nothing, although it lies in range of the object.
    EXPECT_EQ(colour, 0xFF000040u);
    EXPECT_EQ(kept.lights[0], &near) << "refreshed from its handle";
    EXPECT_EQ(flags, 0u) << "the focus object is no light";
    focus = saved;
}

} // namespace
