/*
 * Checks which constants apply to each pair of game and campaign, and when a second campaign is
 * offered. SelectGame sets the pair and CurrentLayout is read after it, so the layout follows the
 * selection. OtherCampaign also asks the mounted archive, which the test replaces with a function
 * of its own.
 */
#include "profiles/ProfileLayout.h"

#include <gtest/gtest.h>

#include "ProfileTestBase.h"

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::Profiles;

using ProfileLayoutTest = ProfileTest;

TEST_F(ProfileLayoutTest, SelectionByGameAndCampaign) {
    // Besides the regular pairs, the table covers the fallbacks: game 0 ignores the campaign, a
    // campaign that a game does not have gives that game's base layout, and the unknown game 7 is
    // treated like game 1.
    struct Case {
        int game;
        int campaign;
        std::string_view folder;
        std::string_view tag;
        std::string_view magic;
        std::uint64_t payload;
        std::uint32_t limit;
        std::int32_t secondEnding;
    } cases[] = {
        {0, 0, "Profiles", "VUR4", "SAV4", 36220, 42, 53},
        {0, 1, "Profiles", "VUR4", "SAV4", 36220, 42, 53},
        {0, 2, "Profiles", "VUR4", "SAV4", 36220, 42, 53},
        {1, 0, "VURVTHProfiles", "VUR4", "SAV4", 51740, 53, 53},
        {1, 1, "VURMaelithProfiles", "KML4", "MQX4", 51740, 63, 63},
        {1, 2, "VURVTHProfiles", "VUR4", "SAV4", 51740, 53, 53},
        {2, 0, "VUR3Profiles", "VUR4", "SAV4", 51804, 47, 53},
        {2, 1, "VUR3Profiles", "VUR4", "SAV4", 51804, 47, 53},
        {2, 2, "VURDuskvaneProfiles", "KDW4", "DKX4", 51804, 47, 53},
        {7, 1, "VURMaelithProfiles", "KML4", "MQX4", 51740, 63, 63},
    };
    for (const Case& c : cases) {
        SelectGame(c.game, c.campaign);
        const P::ProfileLayout& layout = P::CurrentLayout();
        SCOPED_TRACE(testing::Message() << c.game << "/" << c.campaign);
        EXPECT_EQ(layout.folderName, c.folder);
        EXPECT_EQ(layout.profileTag, c.tag);
        EXPECT_EQ(layout.saveMagic, c.magic);
        EXPECT_EQ(layout.savePayloadSize, c.payload);
        EXPECT_EQ(layout.saveLocationLimit, c.limit);
        EXPECT_EQ(layout.endingCommands[0], 52);
        EXPECT_EQ(layout.endingCommands[1], c.secondEnding);
        // The saved-variable area ends where the count words begin.
        const std::uint64_t countWords = c.game == 0 ? 4 : 8;
        // Ties the separate constants together, so that changing one without the others fails. The
        // low 16 bits of the format word count as the size of the variable area. For game 2, with
        // seven progress words, the sum is 16 + 28 + that size + 8.
        EXPECT_EQ(16 + 4 * layout.progressWordCount + (layout.saveFormatWord & 0xFFFF) + countWords,
                  layout.worldStateOffset);
    }
}

TEST_F(ProfileLayoutTest, OtherCampaignNeedsItsOverlayInTheArchive) {
    SelectGame(2, 0);
    EXPECT_FALSE(P::OtherCampaign());
    // Answers for the overlay keys of both games, so that the results below depend on the selected
    // game alone.
    P::ArchiveAccess().mountedContains = [](std::uint32_t key) {
        return key == 0xFF5E0011 || key == 0xFF5E0001;
    };
    // Asserted because the next line dereferences the result.
    ASSERT_TRUE(P::OtherCampaign());
    EXPECT_EQ(P::OtherCampaign()->campaignId, 2u);
    SelectGame(2, 2);
    EXPECT_EQ(P::OtherCampaign()->campaignId, 2u) << "independent of the current campaign";
    SelectGame(1, 0);
    EXPECT_EQ(P::OtherCampaign()->campaignId, 1u);
    SelectGame(0, 0);
    // The first game has no other campaign, even with both overlays present.
    EXPECT_FALSE(P::OtherCampaign());
}

} // namespace
