// The map sequence's texts over the last map: the level's title and caption, the level marker and the
// path crosses of the chapter, placed in 640 x 480 screen-text units.
#include "app/MapSequence.h"

#include "ai/natives/NativeState.h"
#include "ai/natives/gamestate/GameValues.h"
#include "support/MapSequenceKit.h"
#include "ui/ScreenText.h"

#include <gtest/gtest.h>

namespace {

namespace NavMap = Engine::Core::NavMap;
namespace T = Engine::Text;
using Karnwick::Testing::MapSequenceKit;

// Walks the shared slot table in index order, so used[0] is the text in the lowest taken slot. The
// pointers refer to live slots: collect them again after a Clear or another Show call.
std::vector<const T::ScreenTextSlot*> UsedTextSlots() {
    std::vector<const T::ScreenTextSlot*> used;
    for (const T::ScreenTextSlot& slot : T::ScreenText::Slots())
        if (slot.used)
            used.push_back(&slot);
    return used;
}

// A negative entry marks a free place in the group's list, and each comparison adds 0 or 1 to the
// count.
std::size_t ListedInGroup(std::size_t group) {
    std::size_t count = 0;
    for (const std::int32_t slot : T::ScreenTextGroups()[group].slots)
        count += slot >= 0;
    return count;
}

class MapSequenceTexts : public testing::Test {
protected:
    // The slots and groups are static state that outlives a test, and the tests compare absolute
    // counts, so both have to start empty.
    void SetUp() override {
        T::ScreenText::Clear();
        T::ScreenTextGroup::ResetGroups();
    }
    MapSequenceKit kit{"020_Start"};
};

// The level number picks the title's first part, except that some names within level 065 have
// their own, matched without regard to case. A name with no known level leaves that part empty but
// keeps the chapter's line. Variant 2 of 020_Start reads as map 0.
TEST_F(MapSequenceTexts, TheTitleIsTheLevelsTextThenTheChaptersLine) {
    const struct {
        const char* world;
        int variant;
        std::string title;
    } cases[] = {
        {"065_ThroneRoom", 0, "map 14 - map 0"}, {"065_throneroom", 0, "map 14 - map 0"},
        {"065_WarpGate", 0, "map 14 - map 0"},   {"065_Other", 0, "map 5 - map 0"},
        {"065_ThroneRoom", 1, "map 14 - map 1"}, {"020_Start", 2, "map 2 - map 0"},
        {"715_End", 1, "map 18 - map 1"},        {"999_Nowhere", 0, " - map 0"},
        {"Start", 0, " - map 0"},                {"", 0, " - map 0"},
    };
    for (const auto& c : cases) {
        // Without this reset the second case would find four used slots instead of two.
        T::ScreenText::Clear();
        T::ScreenTextGroup::ResetGroups();
        kit.SetWorld(c.world);
        // TitleVariant() returns a reference, so this assignment sets the state that
        // ShowLevelTitle reads, and it has to come before that call.
        Engine::AI::Natives::TitleVariant() = c.variant;
        NavMap::ShowLevelTitle();
        const auto used = UsedTextSlots();
        ASSERT_EQ(used.size(), 2u) << c.world;
        EXPECT_EQ(used[0]->text, c.title) << c.world << " " << c.variant;
        EXPECT_EQ(used[1]->text, c.title);
        // The shadow at (0.089, 0.9085) of the screen, the face at (0.085, 0.906), y from the top.
        EXPECT_EQ(used[0]->colour, 0x222222u);
        // Positions are cut to whole units, not rounded: 0.089 x 640 = 56.96 gives 56 and (1 -
        // 0.9085) x 480 = 43.92 gives 43. The face's 54.4 and 45.12 give 54 and 45.
        EXPECT_EQ(used[0]->x, 56);
        EXPECT_EQ(used[0]->y, 43);
        EXPECT_EQ(used[1]->colour, 0xFFFFFFu);
        EXPECT_EQ(used[1]->x, 54);
        EXPECT_EQ(used[1]->y, 45);
        EXPECT_EQ(used[1]->size, 18.0f);
        EXPECT_EQ(ListedInGroup(T::MapCaptionGroup), 2u);
    }
}

TEST_F(MapSequenceTexts, TheMarkerStandsAtItsLevelsPlaceAndLevelsWithoutOneShowNone) {
    NavMap::ShowMarker("020_Start");
    auto used = UsedTextSlots();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->text, "\xD0");
    // (245/640 - 0.02) x 640 and (1 - (405/480 - 0.04)) x 480, truncated.
    EXPECT_EQ(used[0]->x, 232);
    EXPECT_EQ(used[0]->y, 94);
    EXPECT_EQ(used[0]->colour, 0xFFFFFFu);
    EXPECT_EQ(used[0]->size, 24.0f);
    EXPECT_EQ(used[0]->widthStretch, 1.0f);
    EXPECT_EQ(ListedInGroup(T::MapCaptionGroup), 1u) << "listed with the title";

    // Nothing is cleared between these names, so the count stays at the one marker already shown.
    // They cover numbers without a place, an empty name, no number at all and a number of two
    // digits.
    for (const char* world : {"999_Nowhere", "", "Start", "01_x", "010_Gate"}) {
        NavMap::ShowMarker(world);
        EXPECT_EQ(UsedTextSlots().size(), 1u) << "no marker for \"" << world << "\"";
    }
    T::ScreenText::Clear();
    NavMap::ShowMarker("605_Sea");
    used = UsedTextSlots();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->x, 115); // (128/640 - 0.02) x 640 = 115.2
    EXPECT_EQ(used[0]->y, 360); // (1 - (139/480 - 0.04)) x 480 = 360.2
}

TEST_F(MapSequenceTexts, ACrossIsFiveGlyphsAndThoseWithoutAFreeSlotAreSkipped) {
    // The first cross of chapter 12: (200/640, 135/480) of the map.
    NavMap::ShowCross(200.0f / 640.0f, 135.0f / 480.0f);
    auto used = UsedTextSlots();
    ASSERT_EQ(used.size(), 5u);
    // Four grey glyphs surround a fifth in another colour, which takes the last slot. The centre's
    // offsets are -0.010 and -0.020: (0.3125 - 0.010) x 640 = 193.6 and (1 - (0.28125 - 0.020)) x
    // 480 = 354.6.
    const struct {
        std::int32_t x, y;
        std::uint32_t colour;
    } glyphs[] = {
        {192, 355, 0xCCCCCCu}, // (0.3125 - 0.012) x 640, (1 - (0.28125 - 0.022)) x 480
        {192, 353, 0xCCCCCCu}, // dy -0.018: 353.64
        {194, 353, 0xCCCCCCu}, // dx -0.008: 194.88
        {194, 355, 0xCCCCCCu},
        {193, 354, 0x0000BBu}, // the centre: 193.6, 354.6
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(used[i]->text, "\xD7");
        EXPECT_EQ(used[i]->x, glyphs[i].x) << i;
        EXPECT_EQ(used[i]->y, glyphs[i].y) << i;
        EXPECT_EQ(used[i]->colour, glyphs[i].colour) << i;
        EXPECT_EQ(used[i]->widthStretch, 1.5f);
        EXPECT_EQ(used[i]->heightStretch, 1.5f);
        EXPECT_EQ(used[i]->size, 24.0f);
    }
    EXPECT_EQ(ListedInGroup(0), 5u);

    // Thirteen more texts leave two free slots: two glyphs of the next cross, three skipped.
    for (int i = 0; i < 13; ++i)
        T::ScreenText::ShowAt("x", 0, 0, 0, 1.0f, 1.0f, 18.0f, false);
    NavMap::ShowCross(0.5f, 0.5f);
    // The table holds 20 texts: 5 + 13 = 18 are taken, so the new cross gets only its first two
    // glyphs. Group 0 goes from 5 to 7, as the thirteen plain texts are not listed in it.
    EXPECT_EQ(UsedTextSlots().size(), 20u);
    EXPECT_EQ(ListedInGroup(0), 7u);
    NavMap::ShowCross(0.5f, 0.5f);
    // With the table full, a cross adds nothing and leaves the group's list as it was.
    EXPECT_EQ(ListedInGroup(0), 7u) << "no slot left";
}

} // namespace
