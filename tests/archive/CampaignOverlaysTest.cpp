/*
 * Mounts a small main archive containing an overlay pack and checks what the chosen campaign
 * changes: directory offsets, resource sizes, world entries and replaced resources. The test sets
 * CurrentCampaign first and then calls MountWith, which adds the pack to a copy of the base
 * archive, writes it and mounts it; mounting applies the overlay. ApplyOverlays can later switch
 * campaigns on the mounted archive. Expected offsets come from PristineTables, which keeps the
 * directory as it was before any overlay. The mounted archive and the resource tables are global,
 * so they are reset around each test.
 */
#include "archive/CampaignOverlays.h"

#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace vur::Archive;
using namespace Karnwick::Testing;

namespace {

// Keys under which the overlay packs are stored in the main archive. They must equal
// overlayPackKey in the built-in records.
constexpr std::uint32_t MaelithKey = 0xFF5E0001;
constexpr std::uint32_t DuskvaneKey = 0xFF5E0011;

// Mounting starts the archive's read-ahead thread.
class CampaignOverlaysThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(1);
        Engine::Log::Open();
        // Entries A, B, C with their own data; sizes for B and C only; worlds keyed by A and D.
        base.Entry(0xA, TextBytes("data-A")).Entry(0xB, TextBytes("data-B")).Entry(0xC, TextBytes("data-C"));
        base.Entry(0xD, TextBytes("data-D")).Entry(0xFF00000A, TextBytes("pack-A"));
        base.Size(0xB, 22).Size(0xC, 33);
        base.World(0x0000000A, {1}).World(0x0000000D, {2});
    }
    void TearDown() override {
        ResetResourceState();
        Engine::Log::Close();
    }
    // Works on a copy of base, so one test can mount several variants without packs piling up. The
    // game index is set before mounting, and the same index is used for writing the archive.
    // Returns false when the overlay can't be applied, although the archive itself stays mounted
    // in that case.
    bool MountWith(const OverlayPackWriter& overlay, std::uint32_t key = MaelithKey, int game = 1) {
        MainArchiveWriter writer = base;
        writer.Entry(key, overlay.Build());
        Engine::Core::App().gameIndex = game;
        writer.Write(folder.Path(), game);
        return MountMainArchive();
    }
    std::uint32_t Offset(std::uint32_t key) { return MainArchive()->ResolveKey(key); }
    // Looks the key up in the untouched directory, whereas Offset asks the mounted archive with
    // its overlay applied. An absent key gives 0.
    std::uint32_t PristineOffset(std::uint32_t key) {
        for (const FatEntry& e : PristineTables().fat)
            if (e.key == key)
                return e.dataOffset;
        return 0;
    }
    // Closes the log before reading the file and opens it again afterwards, so that later steps of
    // the test can still write to it.
    std::string Log() {
        Engine::Log::Close();
        std::string text = ReadLog();
        Engine::Log::Open();
        return text;
    }
    TempFolder folder;
    MainArchiveWriter base;
};

// Campaign numbers start at 1, and 0 stands for playing without an overlay, so it has no record.
TEST(CampaignRecords, BuiltInRecords) {
    const CampaignRecord* maelith = FindCampaign(1);
    const CampaignRecord* duskvane = FindCampaign(2);
    ASSERT_TRUE(maelith && duskvane);
    EXPECT_EQ(FindCampaign(0), nullptr);
    EXPECT_EQ(FindCampaign(3), nullptr);
    EXPECT_STREQ(maelith->name, "Maelith");
    EXPECT_EQ(maelith->overlayPackKey, MaelithKey);
    // Exactly four characters are compared, without relying on a terminating zero after the magic.
    EXPECT_EQ(std::string(maelith->overlayMagic, 4), "MLH1");
    EXPECT_EQ(maelith->gameIndex, 1);
    EXPECT_STREQ(duskvane->ownCampaignTextKey, "Campaign.Caldreth");
    EXPECT_EQ(duskvane->logoTextureKey, 0x8F018226u);
    EXPECT_EQ(duskvane->ownLogoTexturePackKey, 0xFF0E0165u);
}

TEST_F(CampaignOverlaysThreaded, CampaignAppliesAndSwitchesBack) {
    OverlayPackWriter overlay(MaelithKey, "MLH1");
    // The redirections form a chain, D to A to B to C, so a version that followed already changed
    // entries would give different offsets from one that uses the pristine ones.
    overlay.Redirect(0xD, 0xA).Redirect(0xA, 0xB).Redirect(0xB, 0xC).Redirect(0xFF00000A, 0xC);
    overlay.Replace(0x77, "new-77");
    CurrentCampaign() = 1;
    ASSERT_TRUE(MountWith(overlay));
    // A -> B and B -> C: A gets B's pristine data, not C's.
    EXPECT_EQ(Offset(0xA), PristineOffset(0xB));
    EXPECT_EQ(Offset(0xB), PristineOffset(0xC));
    EXPECT_EQ(Offset(0xD), PristineOffset(0xA));
    std::vector<std::uint8_t> read;
    // Reads through the archive as well, to show that the new offset leads to B's bytes and not
    // just that the number is right.
    ASSERT_TRUE(MainArchive()->ReadEntry(0xA, read));
    EXPECT_EQ(read, TextBytes("data-B"));
    // Sizes follow the targets in order: D's target A has none yet (-1, inserted in key order); A's
    // target B has 22.
    EXPECT_EQ(ResourceSize(0xA), 22);
    EXPECT_EQ(ResourceSize(0xB), 33);
    EXPECT_EQ(ResourceSize(0xD), -1);
    EXPECT_TRUE(std::is_sorted(ResourceSizes().begin(), ResourceSizes().end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    // World entries whose folded key is redirected go: 0xA folds to 0xFF00000A, a redirection key;
    // 0xD folds to 0xFF00000D, which is not one.
    EXPECT_EQ(FindWorldListEntry(0x0000000A), nullptr);
    EXPECT_NE(FindWorldListEntry(0x0000000D), nullptr);
    ASSERT_NE(FindKeyedTableEntry(0x77), nullptr);
    EXPECT_EQ(*FindKeyedTableEntry(0x77), TextBytes("new-77"));
    // The count of four includes the redirection of 0xFF00000A along with those of D, A and B.
    EXPECT_NE(Log().find("[info] Maelith: 4 redirected packs, 1 replaced resources"), std::string::npos);

    // Back to campaign 0: every redirection and replacement is gone.
    ASSERT_TRUE(ApplyOverlays(0));
    // Redirecting changes offsets only, so no row may have been added or lost on the way back.
    EXPECT_EQ(MainArchive()->Fat().size(), PristineTables().fat.size());
    for (std::uint32_t key : {0xAu, 0xBu, 0xDu})
        EXPECT_EQ(Offset(key), PristineOffset(key));
    EXPECT_EQ(ResourceSize(0xA), -1);
    EXPECT_EQ(ResourceSize(0xB), 22);
    EXPECT_NE(FindWorldListEntry(0x0000000A), nullptr);
    EXPECT_EQ(FindKeyedTableEntry(0x77), nullptr);
    // And again (idempotent from any state).
    ASSERT_TRUE(ApplyOverlays(1));
    // Applying twice must start from the pristine tables each time. If the second run built on the
    // first, A would take B's current offset, which already points at C's data.
    ASSERT_TRUE(ApplyOverlays(1));
    EXPECT_EQ(Offset(0xA), PristineOffset(0xB));
}

TEST_F(CampaignOverlaysThreaded, EmptyDirectoryAppliesNothing) {
    CurrentCampaign() = 1;
    // An overlay without redirections or replacements is valid, so mounting has to succeed and
    // still log its zero counts.
    ASSERT_TRUE(MountWith(OverlayPackWriter(MaelithKey, "MLH1")));
    EXPECT_TRUE(ReplacedResources().empty());
    EXPECT_EQ(Offset(0xA), PristineOffset(0xA));
    EXPECT_NE(Log().find("[info] Maelith: 0 redirected packs, 0 replaced resources"), std::string::npos);
}

TEST_F(CampaignOverlaysThreaded, MalformedOverlaysFailAndLeaveThePristineArchive) {
    const std::vector<std::uint8_t> extra = PackWriter().Record(0x99, "x").Take();
    struct Case {
        const char* what;
        OverlayPackWriter overlay;
    };
    std::vector<Case> cases;
    // Gives a fresh, valid overlay with one redirection and one replacement. Each case below
    // spoils one thing about it, so the failure can be put down to that.
    auto make = [] { return OverlayPackWriter(MaelithKey, "MLH1").Redirect(0xA, 0xB).Replace(0x70, "r"); };
    cases.push_back({"duplicate replacement", make().Replace(0x70, "again")});
    cases.push_back({"record after the end", make().Trailing(extra)});
    cases.push_back({"bytes after the end", make().Trailing(std::vector<std::uint8_t>{0, 0, 0})});
    cases.push_back({"no end record", make().WithoutEnd()});
    cases.push_back({"wrong magic", make().Magic("DSK1")});
    cases.push_back({"wrong directory key", make().DirectoryKey(0xFF5E0002)});
    cases.push_back({"count does not match size", make().DirectoryCount(2)});
    for (Case& c : cases) {
        // Clears what the previous case mounted; otherwise the checks below could pass or fail on
        // leftovers. The campaign is chosen after the reset and before the mount.
        ResetResourceState(1);
        CurrentCampaign() = 1;
        EXPECT_FALSE(MountWith(c.overlay)) << c.what;
        // Stops here if nothing is mounted, because Offset dereferences the archive.
        ASSERT_NE(MainArchive(), nullptr);
        // The failed overlay left nothing behind: pristine FAT, no replacements.
        EXPECT_TRUE(ReplacedResources().empty()) << c.what;
        EXPECT_EQ(Offset(0xA), PristineOffset(0xA)) << c.what;
    }
    EXPECT_NE(Log().find("[error] Maelith is missing or invalid in tovrin.bf"), std::string::npos);
}

TEST_F(CampaignOverlaysThreaded, MissingRedirectedKeyFailsBeforeAnyChange) {
    OverlayPackWriter overlay(MaelithKey, "MLH1");
    // The good redirection comes first and the one with the absent target 0x5555 second. A must
    // still be pristine afterwards, which shows that the targets are checked before the first
    // entry is changed.
    overlay.Redirect(0xA, 0xB).Redirect(0xC, 0x5555).Replace(0x70, "r");
    CurrentCampaign() = 1;
    EXPECT_FALSE(MountWith(overlay));
    EXPECT_EQ(Offset(0xA), PristineOffset(0xA));
    EXPECT_TRUE(ReplacedResources().empty());
    EXPECT_NE(Log().find("[error] Invalid Maelith overlay: missing redirected FAT key 0000000C -> 00005555"),
              std::string::npos);
}

TEST_F(CampaignOverlaysThreaded, CampaignOfAnotherGameOrWithoutPackFails) {
    // Duskvane belongs to game 2; in game 1 it fails even though its pack is present.
    ASSERT_TRUE(MountWith(OverlayPackWriter(DuskvaneKey, "DSK1"), DuskvaneKey));
    EXPECT_FALSE(ApplyOverlays(2));
    EXPECT_FALSE(ApplyOverlays(1)); // no Maelith pack in this archive
    const std::string log = Log();
    EXPECT_NE(log.find("[error] Duskvane is missing or invalid in tovrin.bf"), std::string::npos);
    EXPECT_NE(log.find("[error] Maelith is missing or invalid in tovrin.bf"), std::string::npos);
    // A failed campaign doesn't block the way back: campaign 0 needs no pack and still applies.
    EXPECT_TRUE(ApplyOverlays(0));
}

TEST_F(CampaignOverlaysThreaded, DuskvaneInTheThirdGame) {
    OverlayPackWriter overlay(DuskvaneKey, "DSK1");
    overlay.Redirect(0xC, 0xA);
    // The same campaign that fails in game 1 above succeeds here, since game index 2 matches its
    // record.
    CurrentCampaign() = 2;
    ASSERT_TRUE(MountWith(overlay, DuskvaneKey, 2));
    EXPECT_EQ(Offset(0xC), PristineOffset(0xA));
}

} // namespace
