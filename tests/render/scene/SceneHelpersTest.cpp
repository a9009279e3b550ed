// Blend decoding per game, the packed-colour blend, depth sort keys and geometry selection by level.
#include "render/BlendModeDecode.h"
#include "render/ObjectVisual.h"
#include "render/scene/PackedColor.h"
#include "render/scene/SortKeys.h"
#include "render/scene/VisualGeometry.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace Engine::Render;

// The kind sits from bit 16 upwards and the flag bits in the low half: Kind(1, 0x1000) is 0x11000.
std::uint32_t Kind(std::uint32_t k, std::uint32_t extra = 0) {
    return (k << 16) | extra;
}

TEST(SceneHelpersTest, BlendKindsDecodePerGame) {
    struct Case {
        int game;
        std::uint32_t word;
        bool valid;
        std::uint32_t mode;
        bool blend;
    };
    // The same word can decode differently, or be refused, depending on the game index. Kind 7 is
    // valid for game 0 only, where bit 0x80 turns mode 12 into 13; kind 10 is refused for game 0
    // but gives mode 15 for game 1. Kind 3 in game 1 gives 8 without flags and 11 with both.
    const Case cases[] = {
        {0, Kind(0), true, 0, true},
        {0, Kind(1, 0x1000), true, 0, false}, // first game, h: no blending
        {1, Kind(1, 0x1000 | 0x80), true, 2, true},
        {1, Kind(1), true, 1, true},
        {1, Kind(2, 0x1000), true, 7, true},
        {1, Kind(3, 0x1000 | 0x80), true, 11, true},
        {1, Kind(3), true, 8, true},
        {2, Kind(4), true, 3, true},
        {2, Kind(15), true, 13, true},
        {1, Kind(6, 0x1000), true, 5, true},
        {0, Kind(7, 0x80), true, 13, true},
        {0, Kind(7), true, 12, true},
        {1, Kind(7), false, 0, false},
        {2, Kind(7), false, 0, false},
        {0, Kind(10), false, 0, false},
        {1, Kind(10), true, 15, true},
        {2, Kind(11), true, 16, true},
        {1, Kind(12, 0x80), true, 13, true},
        {1, Kind(13), true, 14, true},
        {0, Kind(14), false, 0, false},
        {1, Kind(8), false, 0, false},
        {0, Kind(9), false, 0, false},
    };
    for (const Case& c : cases) {
        const BlendMode mode = DecodeBlendMode(c.game, c.word);
        SCOPED_TRACE(testing::Message() << "game " << c.game << " word " << std::hex << c.word);
        EXPECT_EQ(mode.valid, c.valid);
        // A refused word promises nothing about the other fields, so the zeros in those rows are
        // only fillers.
        if (!c.valid)
            continue;
        EXPECT_EQ(mode.mode, c.mode);
        EXPECT_EQ(mode.carriesFactors, c.blend);
    }
}

// Top channel of the first check: b = 0xFF gives 127, a = 0x10 gives 4 + 2 + 1, and the sum 134 is
// 0x86. Truncation loses a little each time, so white blended at 0.75 over black reaches 127 + 63
// = 190, or 0xBE, instead of 191.
TEST(SceneHelpersTest, PackedColourBlendSumsTruncatedHalves) {
    // Weight 0.5: w = 128: b / 2 + a / 4 + a / 8 + ... + a / 128 per channel, each term truncated.
    EXPECT_EQ(BlendPackedColor(0x10203040u, 0xFF804020u, 0.5f), 0x864F362Fu);
    // Weight 0.75: w = 192, bits 7 and 6: b / 2 + b / 4 per channel, each truncated.
    EXPECT_EQ(BlendPackedColor(0x00000000u, 0xFFFFFFFFu, 0.75f), 0xBEBEBEBEu);
    // Weight 0.25: w = 64, bit 6 only: b / 4 and a's other terms.
    EXPECT_EQ(BlendPackedColor(0xFFFFFFFFu, 0x00000000u, 0.25f), 0xB8B8B8B8u);
    // Close to either end one colour is returned whole. Summing truncated terms would not do that:
    // 0x22 is 34, and 17 + 8 + 4 + 2 + 1 gives only 32.
    EXPECT_EQ(BlendPackedColor(0x11111111u, 0x22222222u, 0.98f), 0x22222222u);
    EXPECT_EQ(BlendPackedColor(0x11111111u, 0x22222222u, 0.02f), 0x11111111u);
    // Only the lowest and the third byte change places; the top byte 0xAA and the 0x22 stay where
    // they are.
    EXPECT_EQ(SwapRedBlue(0xAA112233u), 0xAA332211u);
}

TEST(SceneHelpersTest, SortKeysStopAfterFiveHundredThirteenDraws) {
    // The budget is shared state reached through SortedDraws(), so the test works on it directly
    // and puts the saved copy back at the end.
    const SortedDrawBudget saved = SortedDraws();
    SortedDraws().enabled = true;
    ResetSortedDraws();
    std::uint16_t key = 0xFFFF;
    EXPECT_TRUE(TryAllocateSortKey(-5.0f, key));
    EXPECT_EQ(key, 0) << "a negative depth gives key 0";
    EXPECT_TRUE(TryAllocateSortKey(2.0f, key));
    // The key is the float's bit pattern shifted right by 18: 2.0f is 0x40000000, which gives
    // 0x1000. For non-negative floats the bit patterns order like the values, so the keys keep the
    // depth order.
    EXPECT_EQ(key, 0x4000'0000u >> 18);
    // Starts at 2 because the two calls above have already used two places of the budget.
    for (std::uint32_t i = 2; i < MaxSortedDraws; ++i)
        ASSERT_TRUE(TryAllocateSortKey(1.0f, key)) << i;
    EXPECT_EQ(SortedDraws().count, 513u);
    EXPECT_FALSE(TryAllocateSortKey(1.0f, key)) << "the 514th draw gets no key";
    // Without this reset the next refusal could come from the exhausted budget instead of from the
    // depth value.
    ResetSortedDraws();
    key = 0;
    // Only a negative NaN survives max(v, 0) with its sign: key 0x3FF0 is refused but still written.
    EXPECT_FALSE(TryAllocateSortKey(std::bit_cast<float>(0xFFC00000u), key));
    EXPECT_EQ(key, 0x3FF0);
    // A refused depth uses up no place in the budget.
    EXPECT_EQ(SortedDraws().count, 0u);
    // Switched off, allocation is refused even though the count is 0 and the depth is ordinary.
    SortedDraws().enabled = false;
    EXPECT_FALSE(TryAllocateSortKey(1.0f, key));
    SortedDraws() = saved;
}

// Thresholds fall from the first child to the last, and the first one the level exceeds picks the
// child: 150 is under 200 but over 100, so the middle mesh. Below the last threshold the flag
// decides between the last child and drawing nothing.
TEST(SceneHelpersTest, LevelSetsChooseByThreshold) {
    Engine::Resource::MeshRecord near, middle, far;
    Engine::Resource::LightNode light;
    Engine::Resource::LevelNode set;
    set.childCount = 3;
    set.thresholds[0] = 200;
    set.thresholds[1] = 100;
    set.thresholds[2] = 50;
    set.children[0] = &near;
    set.children[1] = &middle;
    set.children[2] = &far;
    ObjectVisual visual;
    visual.graphicTree = &set;
    EXPECT_EQ(SelectVisualGeometry(visual, 150, true).geometry, &middle);
    EXPECT_EQ(SelectVisualGeometry(visual, 10, true).geometry, &far);
    EXPECT_FALSE(SelectVisualGeometry(visual, 10, false).draw);
    EXPECT_EQ(SelectVisualGeometry(visual, 250, true).geometry, &near);

    // Collecting takes every mesh of the set whatever the level, and passes over a child that is
    // not a mesh.
    set.children[1] = &light;
    std::vector<const Engine::Resource::MeshRecord*> meshes;
    CollectVisualGeometries(visual, meshes);
    EXPECT_EQ(meshes, (std::vector<const Engine::Resource::MeshRecord*>{&near, &far}));
    // With no children there is nothing to fall back to, so even the flag that forces the last
    // level draws nothing.
    set.childCount = 0;
    EXPECT_EQ(SelectVisualGeometry(visual, 10, true).geometry, nullptr);
    EXPECT_FALSE(SelectVisualGeometry(visual, 10, true).draw);

    // A graphic that is not a level set has no thresholds to compare; at level 0 the flag alone
    // decides.
    Engine::Resource::GraphicObject items(Engine::Resource::GraphicItems);
    visual.graphicTree = &items;
    EXPECT_FALSE(SelectVisualGeometry(visual, 0, false).draw);
    EXPECT_TRUE(SelectVisualGeometry(visual, 0, true).draw);
    for (std::uint32_t type = 0; type < 16; ++type)
        EXPECT_EQ(IsGeometryVisualType(type), type == 1 || type == 8 || (type >= 10 && type <= 13)) << type;
}

} // namespace

#include "render/scene/ColorModulation.h"

namespace {

TEST(SceneHelpersTest, ColourModulationTakesTheLastEffectInItsOrder) {
    using Engine::FX::PostProcessBlock;
    using Engine::Render::ColorModulation;
    struct Case {
        const char* what;
        PostProcessBlock post;
        bool basic;
        bool full;
        std::uint32_t mode;
        float values[3];
    };
    // Each block up to the smart blur copies the one before and adds to it, so several effects are
    // on at once and the expected values show which one wins.
    PostProcessBlock brightness;
    brightness.brightness = true;
    brightness.brightnessValues[0] = 0.5f;
    brightness.brightnessValues[1] = 0.25f;
    brightness.brightnessValues[2] = 2.0f;
    PostProcessBlock speedKill = brightness;
    speedKill.speedKillBlur = 16.0f;
    PostProcessBlock burn = speedKill;
    burn.colourBurn = true;
    // Each burn value v gives 255 / v - 1: 255 becomes 0, 127.5 becomes 1 and 51 becomes 4.
    burn.burnValues[0] = 255.0f;
    burn.burnValues[1] = 127.5f;
    burn.burnValues[2] = 51.0f;
    PostProcessBlock smart = burn;
    smart.monochromatic = true;
    smart.smartBlur = true;
    PostProcessBlock fades;
    // Only one of the pair is set, so the two differ and the mode changes; equal fades leave it
    // alone even though they are not zero.
    fades.fades[0] = 0.5f;
    PostProcessBlock sameFades;
    sameFades.fades[0] = sameFades.fades[1] = 0.5f;
    const Case cases[] = {
        {"nothing", {}, false, false, 7, {9, 9, 9}},
        {"water present", {}, true, false, 1, {9, 9, 9}},
        {"heat present", {}, true, true, 4, {9, 9, 9}},
        {"brightness", brightness, false, false, 4, {0.5f, 0.25f, 2.0f}},
        {"speed-kill blur after brightness", speedKill, false, false, 4, {0.5f, 0.5f, 0.25f}},
        {"colour burn after both", burn, false, false, 4, {0.0f, 1.0f, 4.0f}},
        {"smart blur last", smart, false, false, 4, {0.000625f, 0.00083333335f, 0.499375f}},
        {"two differing fades", fades, false, false, 4, {9, 9, 9}},
        {"equal fades", sameFades, false, false, 7, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        // Mode 7 and the nines are markers. A row that still expects them states that the call
        // must leave that part untouched, as the water row does for the values while its mode
        // becomes 1.
        ColorModulation out{7, {9, 9, 9}};
        Engine::Render::ResolveColorModulation(out, c.post, c.basic, c.full);
        EXPECT_EQ(out.mode, c.mode) << c.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(out.values[i], c.values[i]) << c.what << " " << i;
    }
}

} // namespace
