// Movie requests: the names built from a kind and number per game, the request record's flags, the
// intro list, the savepoints replayed as cinematics, and the caption timing of the later games.
#include "movies/MovieRequest.h"
#include "core/AppState.h"
#include "movies/MovieCaptions.h"
#include "movies/MoviePlayback.h"
#include "support/MovieStateScope.h"
#include "support/UnlockStateScope.h"
#include "ui/ScreenText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace Engine::Movies;
using Karnwick::Testing::MovieStateScope;
namespace ScreenText = Engine::Text::ScreenText;

// The folder may be null, for movies that lie at the top level: "Vis_007.int" then has no slash,
// while others read like "CINE/CINE0100.bik".
std::string RequestedPath() {
    const MovieRequest& request = Request();
    return (request.folder ? std::string(request.folder) + "/" : std::string()) + request.name;
}

TEST(MovieRequests, KindsAndNumbersNameTheGamesMovies) {
    // One row is one request in a fresh state. The loop argument is not simply copied into the
    // record: kind 13 of game 2 is asked to loop and records false. For rows with result 0 the
    // path and the flags after it are not compared.
    const struct {
        int game;
        int language;
        std::int32_t kind, number;
        bool loop;
        int result;
        const char* path;
        bool requestedLoop, screenNode, gallery;
        // The number of the unlock bit the request must set. 0 stands for no bit, so a row cannot
        // expect bit 0 itself.
        std::int32_t extra;
    } cases[] = {
        {0, 0, 0, 7, false, 1, "Vis_007.int", false, false, false, 0},
        {0, 0, 1, 12, false, 1, "Cine_012.int", false, true, false, 0},
        {0, 0, 2, 3, true, 1, "Intersti/Inter_03.int", true, true, false, 0},
        {0, 0, 3, 1, false, 0, "", false, false, false, 0},
        {1, 0, 1, 100, false, 1, "CINE/CINE0100.bik", false, true, false, 55},
        {1, 0, 2, 1, false, 0, "", false, false, false, 0},
        {1, 0, 3, 1, false, 0, "", false, false, false, 0},
        {1, 3, 8, 2, true, 1, "WEAPONS/MAINS/3/MAIN023.bik", true, false, true, 0},
        {1, 0, 14, 0, false, 1, "CREDITS.BIK", false, true, false, 0},
        {1, 0, 16, 1, false, 0, "", false, false, false, 0},
        {2, 0, 13, 4, true, 1, "CINE/V3C_400.bik", false, false, false, 57},
        {2, 0, 13, 1, true, 1, "ARTWORKS/VIDEOS/VIDEO01.bik", false, false, false, 0},
        {2, 0, 13, 10, false, 1, "ARTWORKS/VIDEOS/VIDEO03.bik", false, false, false, 0},
        {2, 5, 2, 9, false, 1, "UPGRADE/0/SNDSTORM.BIK", false, true, false, 0},
        {2, 2, 2, 4, false, 1, "UPGRADE/2/RECALL.BIK", false, true, false, 0},
        {2, 0, 10, 3, true, 1, "ARTWORKS/CHARS/CHAR03.bik", true, false, true, 0},
        {2, 0, 16, 2, false, 1, "ARTWORKS/VIDEOS/VIDEO02.bik", false, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " kind " << c.kind << " #" << c.number);
        MovieStateScope scope(c.game, 0, c.language);
        Karnwick::Testing::UnlockStateScope unlocks;
        // Starting from no unlocks lets the whole bit array be compared below, so a request that
        // sets a wrong or an additional bit fails too.
        Engine::Menu::Unlocks() = {};
        ASSERT_EQ(RequestMovieById(c.kind, c.number, false, c.loop), c.result);
        // A cinematic sets its unlock bit (saving needs a profile: without one the store says so).
        Engine::Menu::UnlockState expected;
        // The bits are stored in 64-bit words: 55 is bit 55 of word 0, and a number such as 70
        // would be bit 6 of word 1.
        if (c.extra != 0)
            expected.bits[static_cast<std::size_t>(c.extra / 64)] |= std::uint64_t{1} << (c.extra % 64);
        EXPECT_EQ(Engine::Menu::Unlocks().bits, expected.bits);
        const MovieRequest& request = Request();
        // A refused request must not become pending; the rest of the record means nothing then, so
        // the row ends here.
        if (c.result == 0) {
            EXPECT_FALSE(request.pending);
            continue;
        }
        EXPECT_EQ(RequestedPath(), c.path);
        EXPECT_TRUE(request.pending && request.active);
        EXPECT_EQ(request.loop, c.requestedLoop);
        EXPECT_EQ(request.skippable, c.requestedLoop) << "a looping movie is always skippable";
        EXPECT_EQ(request.screenNodeAfter, c.screenNode);
        EXPECT_EQ(request.galleryMode, c.gallery);
        EXPECT_FALSE(request.folderChosen) << "the request takes the chosen folder";
    }
}

// The steps share one request record and build on each other: a refused request is recognised by
// the name of the previous one still standing there, so their order matters.
TEST(MovieRequests, RecordKeepsSixtyThreeBytesAndRefusesIntrosAfterAStartMap) {
    MovieStateScope scope(1);
    const std::string longName(80, 'n');
    RequestMovie(longName, true, false, true, 3);
    EXPECT_EQ(std::string(Request().name), longName.substr(0, 63));
    EXPECT_EQ(Request().language, 3);

    // Intros in any case: never skippable by a press; refused after a start-up map or a campaign switch.
    RequestMovie("qordel.bik", true, false, false, -1);
    // The request asked for a skippable movie with its second argument, and the intro name
    // overrides that.
    EXPECT_TRUE(IsIntroMovie(Request().name));
    EXPECT_FALSE(Request().skippable);
    EXPECT_FALSE(UsesHoldToSkip());
    RequestMovie("CINE0100.bik", true, false, false, -1);
    EXPECT_TRUE(UsesHoldToSkip());
    // A refused intro still returns 1, so the return value does not tell it from an accepted one;
    // only the unchanged name does.
    Engine::Core::App().startMap.present = true;
    EXPECT_EQ(RequestMovie("TRELVAN.BIK", true, false, false, -1), 1);
    EXPECT_STREQ(Request().name, "CINE0100.bik");
    // Cleared so that the next refusal can only come from suppressIntroMovies.
    Engine::Core::App().startMap.present = false;
    Request().suppressIntroMovies = true;
    RequestMovie("INTEL.BIK", true, false, false, -1);
    EXPECT_STREQ(Request().name, "CINE0100.bik");
    // Not an intro, so it is accepted after suppressIntroMovies was set. Had it been refused,
    // CINE0100.bik would still stand in the record and UsesHoldToSkip would be true.
    RequestMovie("UP_WIND1.bik", true, false, false, -1);
    EXPECT_FALSE(UsesHoldToSkip()) << "the two-part upgrade movies end by a press";

    // The first game's vision movies never set the screen node.
    MovieStateScope first(0);
    // The fourth argument asks for the screen node, which this name in game 0 ignores.
    RequestMovie("Vis_004.int", true, false, true, -1);
    EXPECT_FALSE(Request().screenNodeAfter);
    EXPECT_TRUE(IsIntroMovie("DOLBY.INT"));
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(IsIntroMovie("dolby.int2"));
}

// Slot 0 is a valid answer, so "no cinematic" has to be an empty optional. The same savepoint
// differs by game and campaign: 53 gives slot 1 in game 1 with campaign 0, and nothing with
// campaign 1.
TEST(MovieRequests, SavepointsReplayedAsCinematics) {
    const struct {
        int game;
        std::uint32_t campaign;
        std::int32_t savepoint;
        std::optional<std::uint64_t> slot;
    } cases[] = {{0, 1, 52, 0},           {0, 1, 53, 1}, {0, 2, 63, std::nullopt},
                 {1, 0, 53, 1},           {1, 1, 52, 0}, {1, 1, 53, std::nullopt},
                 {1, 1, 63, 1},           {2, 2, 53, 1}, {2, 0, 63, std::nullopt},
                 {2, 0, 51, std::nullopt}};
    for (const auto& c : cases) {
        MovieStateScope scope(c.game, c.campaign);
        EXPECT_EQ(SavepointMovieSlot(c.savepoint), c.slot)
            << "game " << c.game << " campaign " << c.campaign << " savepoint " << c.savepoint;
    }
}

// Plays captions without a movie file: the tests fill strings, the caption code reads them through
// CaptionStrings, and RunTo moves the playback position by hand.
class MovieCaptions : public ::testing::Test {
protected:
    MovieCaptions() : scope(2) {
        // The strings are looked up at the time of the call, so a test may fill or replace them
        // after construction. An index past the end gives nullopt, as a missing resource string
        // does.
        CaptionStrings() = [this](std::uint32_t key, std::uint32_t index) -> std::optional<std::string> {
            if (key != 0x2F00AF99 || index >= strings.size())
                return std::nullopt;
            return strings[index];
        };
        Playback().open = true;
        // At 10 / 1 frames a second one frame lasts a tenth of a second, the unit of the caption
        // timings, so the 30 in "(30,0)" is also frame 30.
        Playback().rateNum = 10;
        Playback().rateDen = 1;
        Playback().frameCount = 1000;
    }
    // Runs the caption updates up to a movie time (tenths of a second: one frame at 10 a second).
    void RunTo(int tenths) {
        // Goes frame by frame because the fades advance with the updates. It only moves forward: a
        // time already reached runs no update at all.
        while (Playback().nextFrame < tenths) {
            ++Playback().nextFrame;
            UpdateCaptions();
        }
    }
    // Each line also has a black shadow in a slot of its own; taking only the white slots gives
    // every line once, in slot order.
    std::vector<std::string> ShownLines() {
        std::vector<std::string> lines;
        for (const auto& slot : ScreenText::Slots())
            if (slot.used && slot.colour == 0xFFFFFFFFu)
                lines.push_back(slot.text);
        return lines;
    }
    MovieStateScope scope;
    std::vector<std::string> strings;
};

TEST_F(MovieCaptions, LinesShowAtTheirStartAndStayUntilTheNext) {
    // Each string begins with its start and duration in tenths of a second: "(50,5)" shows at 50
    // and fades from 55. Both a backslash with n and "/n" break a line.
    strings = {"(30,0)A\\nB", "(50,5)C/nD/nE", "(-1,0)"};
    Engine::Config::CurrentSettings().game.subtitlesEnabled = true;
    ASSERT_EQ(RequestMovieById(1, 100, true, false), 1);
    EXPECT_EQ(Captions().captionState, 1);
    // The first string is read by the request itself, before any update, so strings must be filled
    // before it.
    EXPECT_EQ(Captions().nextCaptionStart, 30);
    EXPECT_EQ(ScreenText::Opacity(), 0.0f);
    RunTo(29);
    EXPECT_TRUE(ShownLines().empty());
    RunTo(30);
    EXPECT_EQ(ShownLines(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Captions().captionState, 2);
    EXPECT_FLOAT_EQ(ScreenText::Opacity(), 0.06f);
    EXPECT_FLOAT_EQ(ScreenText::ShiftY(), 0.05f);
    // Shadow and text alternate: slots 0 and 1 belong to "A", 2 and 3 to "B". Here y counts up
    // from the bottom, so the lower line has the smaller value.
    const auto& slots = ScreenText::Slots();
    EXPECT_EQ(slots[0].colour, 0xFF000000u); // the shadow first
    EXPECT_EQ(slots[0].x, -5);
    EXPECT_EQ(slots[1].x, -2);
    EXPECT_EQ(slots[1].y, 48); // (1 - 0.9) x 480
    EXPECT_EQ(slots[3].y, 24); // the second line 0.05 lower
    // At 0.06 an update, the 17 updates of frames 30 to 46 add up to 1.02, held at 1; at frame 45
    // it would be only 0.96.
    RunTo(46);
    EXPECT_EQ(Captions().captionState, 3) << "duration 0: shown until the next caption";
    EXPECT_EQ(ScreenText::Opacity(), 1.0f);
    RunTo(50);
    EXPECT_EQ(ShownLines(), (std::vector<std::string>{"C", "D", "E"}));
    RunTo(55);
    EXPECT_EQ(Captions().captionState, 4) << "after its duration the caption fades out";
    // Far enough past 55 for the fade to finish, after which state, opacity and next start are all
    // at rest.
    RunTo(200);
    EXPECT_EQ(Captions().nextCaptionStart, -1) << "a negative start ends the captions";
    EXPECT_EQ(Captions().captionState, 0);
    EXPECT_EQ(ScreenText::Opacity(), 0.0f);
}

TEST_F(MovieCaptions, MissingStringsEndTheCaptionsAndHiddenCaptionsAreOnlyTimed) {
    // The lines are those on screen at frame 20. In the last row subtitles are off: nothing is
    // shown, yet the captions still run on to their end mark.
    const struct {
        std::vector<std::string> strings;
        bool visible;
        int lines;
        std::int32_t next;
    } cases[] = {
        {{}, true, 0, -1},                      // no caption resource: nothing is ever shown
        {{"(10,0)Only"}, true, 1, -1},          // the string after the last is missing
        {{"no timing", "(-1,0)"}, true, 1, -1}, // unmatched: (0, 0), shown at once
        {{"(10,0)Hidden", "(-1,0)"}, false, 0, -1},
    };
    for (const auto& c : cases) {
        strings = c.strings;
        Engine::Config::CurrentSettings().game.subtitlesEnabled = c.visible;
        // Lines left by the previous case would be counted again, and without the reset of
        // nextFrame RunTo(20) would do nothing from the second case on.
        ScreenText::Clear();
        Playback().nextFrame = 1;
        ASSERT_EQ(RequestMovieById(1, 100, true, false), 1);
        RunTo(20);
        EXPECT_EQ(static_cast<int>(ShownLines().size()), c.lines) << c.strings.size();
        EXPECT_EQ(Captions().nextCaptionStart, c.next);
    }
}

TEST(MovieRequests, GalleryArtworkShowsItsCaption) {
    MovieStateScope scope(2);
    CaptionStrings() = [](std::uint32_t key, std::uint32_t index) -> std::optional<std::string> {
        if (key == 0x0B00461D && index == 9)
            return "Press to return";
        // Any other lookup finds nothing, so the text below can only come from this key and index.
        return std::nullopt;
    };
    // The third argument, which starts the timed captions in the tests above, is false here: the
    // artwork's text appears with the request, without a caption update.
    ASSERT_EQ(RequestMovieById(11, 2, false, true), 1);
    const auto& slot = ScreenText::Slots()[0];
    EXPECT_TRUE(slot.used);
    EXPECT_EQ(slot.text, "Press to return");
    EXPECT_EQ(slot.x, 64);
    // Counted from the bottom, the same height as the first caption line: (1 - 0.9) x 480.
    EXPECT_EQ(slot.y, 48);
    EXPECT_EQ(slot.size, 18.0f);
    EXPECT_FALSE(Request().screenNodeAfter);
    EXPECT_TRUE(Request().galleryMode && Request().loop);
}

} // namespace
