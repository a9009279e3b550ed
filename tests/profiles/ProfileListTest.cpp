/*
 * Runs the profile list against real folders: discovery fills it, and creation, activation and
 * deletion then work on its entries. Profiles of the current campaign are listed, and those of the
 * other one as well when the archive holds its overlay. DiscoverProfiles therefore comes before
 * the calls that depend on the list, and the overlay has to be mounted before it. Failures are
 * told apart by a result code or by a line in the log.
 */
#include "profiles/ProfileList.h"

#include <gtest/gtest.h>

#include "ProfileTestBase.h"
#include "profiles/ProfileFile.h"
#include "support/FileSizeLimit.h"
#include "support/ProfileFixtures.h"

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::Profiles;
namespace fs = std::filesystem;

class ProfileListTest : public ProfileTest {
protected:
    // A valid profile of game 2 under a root.
    fs::path WriteProfile(std::string_view root, std::string_view name, std::string_view tag = "VUR4") {
        // Relative to the temporary folder. The words written here start with 7 and end with 1, so
        // that the activation test can recognise them once they are loaded.
        const std::string path = std::string(root) + "/" + std::string(name) + "/Profile.DAT";
        return folder.Write(
            path, ProfileFileBytes(tag, name, {{16, ProgressPayload(0x0101, {7, 0, 0, 0, 0, 0, 1}), {}}}));
    }
    // The mounted archive carries the Duskvane overlay, so both campaigns are listed.
    static void MountDuskvane() {
        P::ArchiveAccess().mountedContains = [](std::uint32_t key) { return key == 0xFF5E0011; };
    }
    // Joins name and campaign because the same name can occur in both campaigns, as with Bob/0 and
    // Bob/2.
    static std::vector<std::string> ListedNames() {
        std::vector<std::string> names;
        for (const P::ProfileEntry& e : P::DiscoveredProfiles())
            names.push_back(e.name + "/" + std::to_string(e.campaign));
        return names;
    }
};

TEST_F(ProfileListTest, MissingRootGivesAnEmptyList) {
    // A root folder that does not exist means no profiles yet and counts as success.
    EXPECT_TRUE(P::DiscoverProfiles());
    EXPECT_TRUE(P::DiscoveredProfiles().empty());
    EXPECT_NE(LogText().find("[info] player profile: discovered 0 profile(s)"), std::string::npos);
}

TEST_F(ProfileListTest, RootThatIsAFileFailsDiscovery) {
    WriteProfile("VUR3Profiles", "Ann");
    // The list is filled first, so that the empty list after the failure shows it was cleared and
    // not merely never filled.
    ASSERT_TRUE(P::DiscoverProfiles());
    ASSERT_EQ(P::DiscoveredProfiles().size(), 1u);
    fs::remove_all(folder / "VUR3Profiles");
    folder.Write("VUR3Profiles", "x");
    EXPECT_FALSE(P::DiscoverProfiles());
    EXPECT_TRUE(P::DiscoveredProfiles().empty());
    EXPECT_NE(
        LogText().find("player profile: '" + (folder / "VUR3Profiles").string() + "' is not a directory"),
        std::string::npos);
}

TEST_F(ProfileListTest, OnlyFoldersWithAProfileFileAreListedInOrder) {
    // Written out of order and with names that differ in case, which needs a file system that
    // tells bob from Bob.
    WriteProfile("VUR3Profiles", "bob");
    WriteProfile("VUR3Profiles", "Bo");
    WriteProfile("VUR3Profiles", "Bob");
    // Three things to pass over: a folder without a profile file, a folder whose Profile.DAT is
    // itself a folder, and a loose file in the root.
    fs::create_directories(folder / "VUR3Profiles/Empty");
    fs::create_directories(folder / "VUR3Profiles/Dir/Profile.DAT");
    folder.Write("VUR3Profiles/loose.txt", "x");
    WriteProfile("VURDuskvaneProfiles", "Bob", "KDW4");
    MountDuskvane();
    ASSERT_TRUE(P::DiscoverProfiles());
    // Sorted by byte value and then by campaign: Bo comes before the longer Bob, and capital B
    // (0x42) before small b (0x62).
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Bo/0", "Bob/0", "Bob/2", "bob/0"}));
    EXPECT_EQ(P::DiscoveredProfiles()[0].path, folder / "VUR3Profiles/Bo/Profile.DAT");
}

TEST_F(ProfileListTest, WithoutTheOverlayOnlyTheCurrentCampaignIsListed) {
    WriteProfile("VUR3Profiles", "Ann");
    WriteProfile("VURDuskvaneProfiles", "Bob", "KDW4");
    ASSERT_TRUE(P::DiscoverProfiles());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Ann/0"}));
    SelectGame(0, 2);
    // Game 0 has one root folder for every campaign, and the entry takes the number of the
    // selected one, here 2.
    WriteProfile("Profiles", "Cid");
    ASSERT_TRUE(P::DiscoverProfiles());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Cid/2"})) << "game 0 ignores the campaign";
}

TEST_F(ProfileListTest, CreationResults) {
    MountDuskvane();
    WriteProfile("VURDuskvaneProfiles", "Bob", "KDW4");
    ASSERT_TRUE(P::DiscoverProfiles());
    // The order matters, because the last name clashes with the one created just before it. An
    // empty name gives 2; 11 letters, an underscore or a letter outside ASCII give 3; a name
    // already in use gives 1. Case is ignored for that, and the other campaign counts too: BOB
    // clashes with its Bob.
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"", 2},    {"ABCDEFGHIJK", 3}, {"a_b", 3},        {"caf\xC3\xA9", 3},
        {"BOB", 1}, {"ABCDEFGHIJ", 0},  {"abcdefghij", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::CreateProfile(c.name, 0), c.result) << c.name;
    EXPECT_TRUE(fs::is_regular_file(folder / "VUR3Profiles/ABCDEFGHIJ/Profile.DAT"));
    EXPECT_TRUE(fs::is_regular_file(folder / "VUR3Profiles/ABCDEFGHIJ/bindings.ini")) << "default bindings";
    EXPECT_TRUE(P::IsProfileActive());
    EXPECT_EQ(P::Active().name, "ABCDEFGHIJ");
    EXPECT_EQ(P::Active().saveCount, 0u);
    EXPECT_NE(LogText().find("[info] player profile: created and activated 'ABCDEFGHIJ'"), std::string::npos);
}

TEST_F(ProfileListTest, AFailedProfileWriteLeavesNoFolder) {
    ASSERT_TRUE(P::DiscoverProfiles());
    // The root exists beforehand, so the step that fails is the writing of the file and not the
    // making of the root.
    ASSERT_TRUE(fs::create_directories(folder / "VUR3Profiles"));
    {
        // A new profile of this game takes 282 bytes, so a limit of 100 cuts the write short.
        FileSizeLimit limit(100);
        EXPECT_EQ(P::CreateProfile("Ann", 0), 5);
    }
    // The folder made for the profile is removed again; left behind, it would block a second
    // attempt with the same name.
    EXPECT_FALSE(fs::exists(folder / "VUR3Profiles/Ann"));
    EXPECT_TRUE(P::DiscoveredProfiles().empty());
    EXPECT_FALSE(P::IsProfileActive());
}

TEST_F(ProfileListTest, CreatingForTheOtherCampaignLeavesTheActiveProfile) {
    MountDuskvane();
    WriteProfile("VUR3Profiles", "Ann");
    ASSERT_TRUE(P::DiscoverProfiles());
    ASSERT_TRUE(P::ActivateProfile(folder / "VUR3Profiles/Ann/Profile.DAT"));
    // Campaign 2 is not the current one, so the profile is written and added to the list without a
    // new discovery, but is not activated.
    EXPECT_EQ(P::CreateProfile("Dusk", 2), 0);
    EXPECT_EQ(P::Active().name, "Ann");
    EXPECT_EQ(ReadFileBytes(folder / "VURDuskvaneProfiles/Dusk/Profile.DAT").substr(0, 4), "KDW4");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Ann/0", "Dusk/2"}));
    EXPECT_NE(LogText().find("player profile: created 'Dusk' for the other campaign"), std::string::npos);
}

TEST_F(ProfileListTest, ActivationChecksListCampaignAndFile) {
    MountDuskvane();
    WriteProfile("VUR3Profiles", "Ann");
    WriteProfile("VURDuskvaneProfiles", "Bob", "KDW4");
    // It has no progress chunk. Discovery lists it because the file is there, and the fault shows
    // only on activation.
    folder.Write("VUR3Profiles/Bad/Profile.DAT", ProfileFileBytes("VUR4", "Bad", {{2, {1}, {}}}));
    ASSERT_TRUE(P::DiscoverProfiles());

    // Three refusals for three reasons: a path that is not listed, a listed profile of the other
    // campaign, and a file that cannot be read. None of them makes a profile active.
    EXPECT_FALSE(P::ActivateProfile(folder / "VUR3Profiles/Nobody/Profile.DAT"));
    EXPECT_FALSE(P::ActivateProfile(folder / "VURDuskvaneProfiles/Bob/Profile.DAT"));
    EXPECT_FALSE(P::ActivateProfile(folder / "VUR3Profiles/Bad/Profile.DAT"));
    EXPECT_FALSE(P::IsProfileActive());
    const std::string log = LogText();
    EXPECT_NE(log.find("is not listed"), std::string::npos);
    EXPECT_NE(log.find("player profile: 'Bob' belongs to another campaign"), std::string::npos);

    folder.Write("VUR3Profiles/Ann/Save0.SAV", SaveFileBytes(ValidSave(2, 1)));
    folder.Write("VUR3Profiles/Ann/Save3.SAV", SaveFileBytes(ValidSave(2, 2)));
    // Carries the magic of the other campaign, so it is not counted: three files give a save count
    // of 2.
    folder.Write("VUR3Profiles/Ann/Save4.SAV", SaveFileBytes(ValidSave(2, 2, "DKX4")));
    ASSERT_TRUE(P::ActivateProfile(folder / "VUR3Profiles/Ann/Profile.DAT"));
    EXPECT_EQ(P::Active().saveCount, 2u);
    // Activation also passes the progress words of the file on to the menu.
    EXPECT_EQ(Engine::Menu::CollectUnlockWords(), (Engine::Menu::UnlockWords{7, 0, 0, 0, 0, 0, 1}));
    EXPECT_NE(LogText().find("player profile: activated 'Ann' from '" +
                             (folder / "VUR3Profiles/Ann/Profile.DAT").string() + "' with 2 saved game(s)"),
              std::string::npos);
}

TEST_F(ProfileListTest, DeletionRemovesSavesAndKnownFilesOnly) {
    const fs::path file = WriteProfile("VUR3Profiles", "Ann");
    const fs::path dir = file.parent_path();
    // Covers the patterns that deletion knows. The letter case of a save name does not matter, and
    // SaveX.SAV goes as well although it has no number.
    for (const char* name : {"Save0.SAV", "save12.sav", "SaveX.SAV", "bindings.ini", "ChariotRaces.dat",
                             "ChariotRaces.dat.tmp", "Profile.DA1"})
        folder.Write("VUR3Profiles/Ann/" + std::string(name), "x");
    folder.Write("VUR3Profiles/Ann/notes.txt", "keep me");
    ASSERT_TRUE(P::DiscoverProfiles());

    // The unknown file keeps the folder from being removed, hence the failure. The known files,
    // the profile itself included, are already gone by then and are not restored.
    EXPECT_FALSE(P::DeleteProfile(P::DiscoveredProfiles()[0]));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
    EXPECT_NE(LogText().find("player profile: unable to delete directory '" + dir.string() + "'"),
              std::string::npos);

    fs::remove(dir / "notes.txt");
    // Works although Profile.DAT was removed by the first attempt, so a deletion that stopped half
    // way can be repeated.
    EXPECT_TRUE(P::DeleteProfile(P::DiscoveredProfiles()[0]));
    EXPECT_FALSE(fs::exists(dir));
    // Deletion leaves the list alone; the entry passed in is a reference into it.
    EXPECT_EQ(P::DiscoveredProfiles().size(), 1u) << "the caller edits the list";
}

TEST_F(ProfileListTest, DeletionNeverFollowsLinksOutOfTheFolder) {
    // Files outside the profile folder that links inside it point at.
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    folder.Write("outside/Save1.SAV", "precious");
    folder.Write("outside/Profile.DAT", "precious");
    const fs::path file = WriteProfile("VUR3Profiles", "Ann");
    // One link leads to a file and the other to a folder, both under save names. Success means
    // that the links were removed themselves, while their targets stay.
    fs::create_symlink(outside / "Save1.SAV", file.parent_path() / "Save1.SAV");
    fs::create_symlink(outside, file.parent_path() / "Save9.SAV");
    ASSERT_TRUE(P::DiscoverProfiles());
    EXPECT_TRUE(P::DeleteProfile(P::DiscoveredProfiles()[0]));
    EXPECT_EQ(ReadFileBytes(outside / "Save1.SAV"), "precious");
    EXPECT_TRUE(fs::is_directory(outside));

    // A profile folder that is itself a link is refused whole.
    fs::create_directories(folder / "VUR3Profiles");
    fs::create_symlink(outside, folder / "VUR3Profiles/Evil");
    // Built by hand with a name and path that agree, so that the refusal comes from the folder
    // being a link and not from the path check.
    P::ProfileEntry evil{"Evil", folder / "VUR3Profiles/Evil/Profile.DAT", 0};
    EXPECT_FALSE(P::DeleteProfile(evil));
    EXPECT_EQ(ReadFileBytes(outside / "Profile.DAT"), "precious");
    EXPECT_NE(LogText().find("path is not a directory"), std::string::npos);
}

TEST_F(ProfileListTest, DeletionRefusesUnexpectedPaths) {
    WriteProfile("VUR3Profiles", "Ann");
    // The path has to be exactly the profile file in the folder of that name under the root of
    // that campaign. The cases break this in turn: another file name, another folder name, two
    // names that climb out with dots, and the root of the other campaign.
    const P::ProfileEntry cases[] = {
        {"Ann", folder / "VUR3Profiles/Ann/bindings.ini", 0},
        {"Bob", folder / "VUR3Profiles/Ann/Profile.DAT", 0},
        {"..", folder / "VUR3Profiles/../Profile.DAT", 0},
        {"Ann/..", folder / "VUR3Profiles/Ann/../Profile.DAT", 0},
        {"Ann", folder / "VURDuskvaneProfiles/Ann/Profile.DAT", 0},
    };
    for (const P::ProfileEntry& entry : cases)
        EXPECT_FALSE(P::DeleteProfile(entry)) << entry.path;
    EXPECT_TRUE(fs::exists(folder / "VUR3Profiles/Ann/Profile.DAT"));
    EXPECT_NE(LogText().find("player profile: refusing to delete unexpected path"), std::string::npos);
}

TEST_F(ProfileListTest, DeleteProfileFileToleratesMissingFilesAndFolders) {
    EXPECT_TRUE(P::DeleteProfileFile(folder / "none"));
    fs::create_directories(folder / "dir");
    // A folder under the given name is left in place and still counts as success, just like a file
    // that is not there.
    EXPECT_TRUE(P::DeleteProfileFile(folder / "dir"));
    EXPECT_TRUE(fs::exists(folder / "dir"));
}

} // namespace
