// The unlock state through the scripts' natives (real dispatch), the profile file they save to, the
// gallery table's locks and the cinematics that set bits.
#include "menus/Unlocks.h"

#include "movies/MovieRequest.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileTestBase.h"
#include "support/MovieStateScope.h"
#include "support/NativeHarness.h"
#include "support/ProfileFixtures.h"
#include "support/UnlockStateScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Karnwick::Testing;
namespace M = Engine::Menu;
namespace P = Engine::Profiles;
namespace fs = std::filesystem;

// Runs the unlock natives by id through a NativeHarness and checks their effect in the in-memory
// bits and dust credits, in the words CollectUnlockWords builds, and in the profile file read back
// from disk. Word w of a profile stands for bits 32w to 32w+31, except that the third game keeps
// its dust credits in word 0. The tests that need a profile call ActivateWith before they start a
// harness. The remaining ones pick a game and work on the global state directly.
constexpr std::uint16_t UnlockBitId = 6511, SetUnlockWordId = 6512, GetUnlockWordId = 6513,
                        GetDustCreditsId = 8048, SetDustCreditsId = 8049;

class Unlocks : public ProfileTest {
protected:
    // Activates a profile of the game (campaign 0) whose progress holds the words.
    fs::path ActivateWith(int game, const std::vector<std::uint32_t>& words) {
        // The game is chosen before CurrentLayout() is asked, because the folder name, profile tag
        // and progress version written below come from that layout.
        SelectGame(game, 0);
        const P::ProfileLayout& layout = P::CurrentLayout();
        const fs::path path =
            folder.Write(std::string(layout.folderName) + "/Ann/Profile.DAT",
                         ProfileFileBytes(layout.profileTag, "Ann",
                                          {{16, ProgressPayload(layout.progressVersion, words), {}}}));
        // EXPECT instead of ASSERT: this helper returns a path, and gtest's ASSERT macros only
        // compile in functions returning void. A failed discovery is therefore reported while the
        // test runs on.
        EXPECT_TRUE(P::DiscoverProfiles());
        EXPECT_TRUE(P::ActivateProfile(path));
        return path;
    }
    // Element b / 64 is shifted by b % 64, so bit 72 is read from bits[1] at shift 8. The shift
    // binds tighter than the &, and b must stay below 256 because the array has four elements.
    static bool Bit(std::uint64_t b) { return (M::Unlocks().bits[b / 64] >> (b % 64) & 1) != 0; }

    // As a member it spans the whole test body, where the tests write Unlocks() and DustCredits()
    // directly, and it is destroyed before the ProfileTest base.
    UnlockStateScope unlocks;
};

TEST_F(Unlocks, TheSecondGamesUnlockBitCountsBitFortyIntoTheNextWordAndSavesTheFourWords) {
    const fs::path path = ActivateWith(1, {0, 0, 0, 0});
    NativeHarness natives;
    // Word 1 and bit 40 give 1 * 32 + 40 = 72; a bit number above 31 is carried into the next
    // word, not cut off.
    const NativeCall call = natives.Call(1, UnlockBitId, {Int(1), Int(40)});
    EXPECT_EQ(call.status, 7);
    EXPECT_TRUE(call.pushes.empty());
    EXPECT_TRUE(Bit(72));
    const P::Progress saved = P::ReadProfileFile(path);
    ASSERT_TRUE(saved.valid);
    // Bit 72 is bit 8 of word 2, hence 0x100. The file holds four words, and the other three of
    // the seven read as zero.
    EXPECT_EQ(saved.words, (M::UnlockWords{0, 0, 0x100, 0, 0, 0, 0}));

    natives.Call(1, UnlockBitId, {Int(3), Int(40)}); // word 4: beyond the second game's four words
    // A negative word gives -32 + 3 = -29, which is no bit. The comparison below covers both
    // calls, so neither may alter the file.
    natives.Call(1, UnlockBitId, {Int(-1), Int(3)});
    EXPECT_EQ(P::ReadProfileFile(path).words, (M::UnlockWords{0, 0, 0x100, 0, 0, 0, 0}));
}

TEST_F(Unlocks, SetUnlockWordOrsInTheFirstGamesAndSetsAndSavesInTheThird) {
    const fs::path vorthane = ActivateWith(1, {0, 0x1, 0, 0});
    // The bytes of the whole file are kept, so a save that altered anything in it would show, not
    // just one in the words.
    const std::string before = ReadFileBytes(vorthane);
    {
        NativeHarness natives; // it works in a folder of its own: profiles are found before it starts
        natives.Call(1, SetUnlockWordId, {Int(1), Int(0x6)});
        // 0x1 from the profile OR 0x6 gives 0x7; a plain assignment would leave 0x6.
        EXPECT_EQ(M::CollectUnlockWords()[1], 0x7u);
        natives.Call(1, SetUnlockWordId, {Int(-1), Int(0x6)});
        natives.Call(1, SetUnlockWordId, {Int(7), Int(0x6)});
        EXPECT_EQ(M::CollectUnlockWords(), (M::UnlockWords{0, 0x7, 0, 0, 0, 0, 0}));
        EXPECT_EQ(ReadFileBytes(vorthane), before) << "nothing saved";
    }
    // The block above has ended its harness, so the next profile can again be written and found in
    // the test's own folder.
    P::ClearProfiles();

    const fs::path caldreth = ActivateWith(2, {5, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(M::DustCredits(), 5) << "word 0 is the dust credits";
    NativeHarness natives;
    // A marker in the bits that word 0 would otherwise cover. In the third game the native must
    // send 1234 to the dust credits and leave these bits alone.
    M::Unlocks().bits[0] = 0xAAAA;
    natives.Call(2, SetUnlockWordId, {Int(0), Int(1234)});
    EXPECT_EQ(M::Unlocks().bits[0], 0xAAAAu) << "bits 0-31 stay";
    EXPECT_EQ(P::ReadProfileFile(caldreth).words[0], 1234u);
    EXPECT_EQ(natives.Call(2, GetUnlockWordId, {Int(0)}).pushes.at(0).Int(), 1234);
}

TEST_F(Unlocks, WordsOutsideTheSevenReadZeroAndTheDustCreditsAreTheScriptsToSet) {
    ActivateWith(2, {9, 1, 2, 3, 4, 5, 6});
    NativeHarness natives;
    // The two indices next to the valid range 0 to 6. The word values differ from one another, so
    // a wrong index that hit a real word would not read 0.
    for (const std::int32_t index : {7, -1})
        EXPECT_EQ(natives.Call(2, GetUnlockWordId, {Int(index)}).pushes.at(0).Int(), 0) << index;
    EXPECT_EQ(natives.Call(2, GetUnlockWordId, {Int(6)}).pushes.at(0).Int(), 6);
    EXPECT_EQ(natives.Call(2, GetDustCreditsId, {}).pushes.at(0).Int(), 9);
    natives.Call(2, SetDustCreditsId, {Int(-5)});
    EXPECT_EQ(M::DustCredits(), -5);
    EXPECT_EQ(natives.Call(2, GetDustCreditsId, {}).pushes.at(0).Int(), -5);
}

TEST_F(Unlocks, TheFirstGameKeepsNothing) {
    SelectGame(0, 0);
    // Everything starts non-zero, so the zeros expected after ApplyUnlocks prove that it clears
    // the state in this game and does not just ignore the words.
    M::Unlocks().bits = {1, 2, 3, 4};
    M::DustCredits() = 7;
    M::ApplyUnlocks({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(M::Unlocks().bits, (std::array<std::uint64_t, 4>{}));
    EXPECT_EQ(M::DustCredits(), 0);
    M::UnlockBit(0);
    EXPECT_FALSE(Bit(0)) << "no progress words in the first game";
    // No profile is activated in this test, so there is no file to compare; the log is searched
    // for the save error instead.
    EXPECT_EQ(LogText().find("unable to save progress"), std::string::npos) << "nothing saved";
}

TEST_F(Unlocks, ItemsLockOnCreditsAndBits) {
    SelectGame(2, 0);
    const M::UnlockItem& sixHundred = M::UnlockablesCategory(10).items.at(3);
    ASSERT_TRUE(sixHundred.hasCredits);
    EXPECT_EQ(sixHundred.requiredCredits, 600);
    EXPECT_EQ(sixHundred.movie, "ARTWORKS\\CHAR\\TOVRIN\\CP04.BIK");
    // 599 and 600 sit on either side of the required 600: reaching the amount is enough.
    M::DustCredits() = 599;
    EXPECT_FALSE(M::IsItemUnlocked(sixHundred));
    M::DustCredits() = 600;
    EXPECT_TRUE(M::IsItemUnlocked(sixHundred));
    for (const std::uint32_t category : {3u, 10u, 11u, 12u, 13u, 14u})
        for (const M::UnlockItem& item : M::UnlockablesCategory(category).items)
            EXPECT_FALSE(item.hasBit && item.bit < 32) << "the third game never saves bits 0-31";
    EXPECT_EQ(M::UnlockablesCategory(3).items.size(), 8u);
    EXPECT_EQ(M::UnlockablesCategory(12).items.size(), 14u);

    SelectGame(1, 0);
    const std::vector<M::UnlockItem>& videos = M::UnlockablesCategory(3).items;
    ASSERT_EQ(videos.size(), 15u);
    // Lists the open videos by their number counted from 1. It holds a reference and asks
    // IsItemUnlocked afresh on each call, so it follows later changes to the bits.
    const auto open = [&videos] {
        std::vector<int> numbers;
        for (std::size_t i = 0; i < videos.size(); ++i)
            if (M::IsItemUnlocked(videos[i]))
                numbers.push_back(static_cast<int>(i + 1));
        return numbers;
    };
    EXPECT_EQ(open(), (std::vector<int>{1, 9, 10, 11, 12}));
    // One bit opens several entries: 7, 13, 14 and 15 join the five that were open without it. It
    // is the same bit the cinematic test sets.
    M::Unlocks().bits[0] |= std::uint64_t{1} << 60;
    EXPECT_EQ(open(), (std::vector<int>{1, 7, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(M::UnlockablesCategory(0).items.at(2).imageKey, 0xBC000F99u + 2);
    EXPECT_EQ(M::UnlockablesCategory(0).items.at(2).bit, 8u);
    EXPECT_EQ(M::UnlockablesCategory(1).items.back().bit, 49u);
    // Written out instead of EXPECT_THROW so that the message can be compared too. An exception of
    // another type passes this catch and gtest reports it as a failure.
    try {
        M::UnlockablesCategory(15);
        ADD_FAILURE() << "category 15 must throw";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "unknown unlockables category");
    }
}

TEST_F(Unlocks, ACinematicSetsItsBitAndSavesIt) {
    const fs::path path = ActivateWith(1, {0, 0, 0, 0});
    MovieStateScope movies(1);
    Engine::Movies::RequestMovieById(1, 4, false, false);
    EXPECT_TRUE(Bit(60));
    // Bit 60 is bit 28 of word 1, as 60 - 32 = 28, and no other bit of that word may be set.
    EXPECT_EQ(P::ReadProfileFile(path).words[1], 1u << 28);
}

} // namespace
