// The movie driver over small game folders: which source a request plays, the pictures it presents on
// the movie clock, the frozen game time, and the ways a movie ends.
#include "core/Clock.h"
#include "core/Log.h"
#include "app/SpineTestSupport.h"
#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "movies/MovieDecoder.h"
#include "movies/MovieImage.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieStateScope.h"
#include "support/NodeKit.h"
#include "support/TempFolder.h"
#include "support/VideoTree.h"
#include "text/TextLanguages.h"
#include "ui/ScreenText.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Movies;
using Karnwick::Testing::ManualTicks;
using Karnwick::Testing::MovieAudioDouble;
using Karnwick::Testing::MovieStateScope;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::ShellState;
using Karnwick::Testing::TempFolder;
using Karnwick::Testing::VideoTree;

// An index into the keyboard bit sets of the device state, both the physical and the latched one.
constexpr int EscapeKey = 41;

// The device and action states and the text languages as a test leaves them.
struct DriverScope {
    // The globals are copied in the initialiser list before the body clears them. Tests then start
    // without language packs, and a test that adds one pack finds it selected by index 0.
    DriverScope()
        : device(Engine::Input::GlobalDeviceState()), actions(Engine::Input::GlobalActionState()),
          languages(Engine::Text::TextLanguages()),
          languageIndex(Engine::Text::CurrentTextLanguageIndex()) {
        Engine::Text::TextLanguages().clear();
        Engine::Text::CurrentTextLanguageIndex() = 0;
    }
    ~DriverScope() {
        Engine::Input::GlobalDeviceState() = device;
        Engine::Input::GlobalActionState() = actions;
        Engine::Text::TextLanguages() = languages;
        Engine::Text::CurrentTextLanguageIndex() = languageIndex;
    }
    Engine::Input::DeviceState device;
    Engine::Input::ActionState actions;
    std::vector<Engine::Text::TextLanguage> languages;
    std::size_t languageIndex;
};

// Members are built in the order they are declared: the video tree comes after the folder whose
// path it uses. The state scope starts in the second game, index 1, and tests for another game put
// a scope of their own on top.
class MovieDriver : public ::testing::Test {
protected:
    MovieDriver() : scope(1) {}
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override { Engine::Log::Close(); }
    std::string Log() {
        Engine::Log::Close();
        std::string log = ReadLog();
        Engine::Log::Open();
        return log;
    }
    // One frame of the given length on the movie clock.
    void Frame(double seconds) {
        // The tick source moves before the update, so the update sees the new time. The same
        // length is also passed as the frame's delta. A frame of length zero lets a request open
        // its movie without any time passing.
        ticks.AdvanceMicros(static_cast<std::int64_t>(seconds * 1e6));
        Update(seconds);
    }
    ShellState shell;
    ManualTicks ticks;
    TempFolder folder;
    DriverScope driverScope;
    MovieStateScope scope;
    MovieAudioDouble audio;
    VideoTree video{folder / "Video"};
};

TEST_F(MovieDriver, SourcesAreTriedFolderByFolderReplacementsFirst) {
    const std::filesystem::path pack = folder / "Languages" / "Pack";
    Engine::Text::TextLanguage language;
    language.packFolder = pack;
    Engine::Text::TextLanguages() = {language};
    // Within one folder the MP4 wins over the Bink file. The language pack is searched before the
    // game's folder, so its Bink file wins over an MP4 there, and its name matches in spite of
    // different letter case. An MP4 that cannot be decoded falls through to the Bink file. The
    // upgrade movie finds no source although an MP4 lies at its path, and a path with ".." is
    // refused although it would lead to a real file.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, char>> files; // relative to the folder; m MP4, b Bink, s still, g garbage
        std::string opened;                              // relative to the folder, "" for none
        bool still;
    } cases[] = {
        {"CINE/CINE0100.bik", {{"Video/CINE/CINE0100.bik", 'b'}, {"Video/CINE/CINE0100.mp4", 'm'}},
         "Video/CINE/CINE0100.mp4", false},
        {"CINE/CINE0100.bik",
         {{"Video/CINE/CINE0100.mp4", 'm'}, {"Languages/Pack/video/cine/cine0100.BIK", 'b'}},
         "Languages/Pack/video/cine/cine0100.BIK", false},
        {"CINE/CINE0100.bik", {{"Video/CINE/CINE0100.mp4", 'g'}, {"Video/CINE/CINE0100.bik", 'b'}},
         "Video/CINE/CINE0100.bik", false},
        {"ARTWORKS/CHARS/CHAR01.bik", {{"Video/ARTWORKS/CHARS/CHAR01.png", 's'}}, "Video/ARTWORKS/CHARS/CHAR01.png",
         true},
        {"UPGRADE/0/TANK.BIK", {{"Video/UPGRADE/0/TANK.mp4", 'm'}}, "", false},
        {"../Video/CINE/CINE0100.bik", {{"Video/CINE/CINE0100.mp4", 'm'}}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files from the previous case would otherwise still be there and could win the search.
        std::filesystem::remove_all(folder / "Video");
        std::filesystem::remove_all(folder / "Languages");
        for (const auto& [path, kind] : c.files) {
            // This tree is rooted at the temporary folder itself, because the case paths already
            // start with Video or Languages.
            VideoTree tree(folder.Path());
            if (kind == 'm')
                tree.Mp4(path);
            else if (kind == 'b')
                tree.Bink(path, 3, 30);
            else if (kind == 's')
                tree.Still(path);
            else
                tree.Bytes(path, std::vector<std::uint8_t>(300, 0x33));
        }
        audio.opens.clear();
        RequestMovie(c.name, true, false, false, -1);
        // A request only records what to play; the search and the open happen in the next update.
        // When nothing can be played, that same update also ends the request.
        Frame(0.0);
        if (c.opened.empty()) {
            EXPECT_FALSE(Request().active);
            EXPECT_FALSE(Playback().open);
            continue;
        }
        ASSERT_TRUE(Playback().open);
        EXPECT_EQ(Playback().still, c.still);
        EXPECT_EQ(audio.opens.empty(), c.still) << "a still has no sound";
        if (!c.still)
            EXPECT_EQ(std::filesystem::path(audio.opens.at(0).path), folder / c.opened);
        // Stopping takes effect in the following update, which closes the movie and clears the
        // request.
        StopMovie();
        Update(0.0);
        EXPECT_FALSE(Request().active);
    }
    const std::string log = Log();
    EXPECT_NE(log.find("[info] movie: opened '" + (folder / "Video/CINE/CINE0100.mp4").string() + "' (64x48)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(8x6, still image)"), std::string::npos);
    EXPECT_NE(log.find("[warn] movie: cannot decode '" + (folder / "Video/CINE/CINE0100.mp4").string() +
                       "'; trying the next source"),
              std::string::npos);
    EXPECT_NE(log.find("[warn] movie: no source for 'UPGRADE/0/TANK.BIK'"), std::string::npos);
    EXPECT_NE(log.find("[warn] movie: refusing the path '../Video/CINE/CINE0100.bik'"), std::string::npos);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 0) << "every opened movie unfroze game time";
}

TEST_F(MovieDriver, PicturesFollowTheMovieClockOnePerUpdateAndGameTimeStaysFrozen) {
    video.Mp4("CINE/CINE0100.mp4");
    RequestMovieById(1, 100, true, false);
    Frame(0.0);
    ASSERT_TRUE(Playback().open);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 1);
    // The clock starts when the movie opens and a picture lasts 0.1 s, so nothing is shown at time
    // 0.
    EXPECT_EQ(Playback().presentation.serial, 0u) << "the first picture is due one picture later";
    EXPECT_EQ(audio.posts, (std::vector<std::string>{"close", "open"}));

    // Not due yet, then due: the first picture starts the sound.
    Frame(0.05);
    // After 0.05 s the picture is not yet due; with 0.06 s more the clock stands at 0.11 s and it
    // is.
    EXPECT_EQ(Playback().presentation.serial, 0u);
    Frame(0.06);
    EXPECT_EQ(Playback().presentation.serial, 1u);
    // The image's identity follows the serial, so a new picture can be told from the old one
    // although the pixel pointer stays the same.
    EXPECT_EQ(CurrentMovieImage().frameIdentity, 1u);
    EXPECT_EQ(CurrentMovieImage().pixels, Playback().presentation.pixels);
    EXPECT_EQ(audio.posts, (std::vector<std::string>{"close", "open", "start"}));

    // Unfocused: the movie does not advance.
    Engine::Core::SetAppActivity(false);
    // Half a second passes without focus and must not count, or several pictures would be due as
    // soon as the focus returns.
    Frame(0.5);
    EXPECT_EQ(Playback().presentation.serial, 1u);
    Engine::Core::SetAppActivity(true);

    // Late by a second: still one new picture per update.
    Frame(1.0);
    EXPECT_EQ(Playback().presentation.serial, 2u);
    // No time passes here, but the late second left more pictures due, so the backlog is worked
    // off one update at a time.
    Frame(0.0);
    EXPECT_EQ(Playback().presentation.serial, 3u);
    EXPECT_EQ(Playback().shownFrame, 3);
    // The count only keeps a movie that never ends from hanging the test; the seven pictures left
    // need far fewer than 20 updates.
    for (int i = 0; i < 20 && Request().active; ++i)
        Frame(0.1);
    EXPECT_FALSE(Request().active);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 0);
    EXPECT_FALSE(Playback().open);
    EXPECT_EQ(Decoder().format, nullptr);
    EXPECT_EQ(audio.posts.back(), "close");
}

// A file cut short while it plays: the pictures it still holds show, then the movie ends as at its end,
// with game time unfrozen and nothing left open.
TEST_F(MovieDriver, AFileCutShortWhileItPlaysEndsTheMovie) {
    // Sixty pictures make the movie long enough that most of it is still unread when the file
    // shrinks.
    video.Mp4("CINE/CINE0100.mp4", 60);
    RequestMovieById(1, 100, true, false);
    Frame(0.0);
    ASSERT_TRUE(Playback().open);
    Frame(0.1);
    const std::filesystem::path file = folder / "Video/CINE/CINE0100.mp4";
    // The file is cut to a third while the decoder has it open, so later reads meet the end of the
    // file too soon.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
    for (int i = 0; i < 200 && Request().active; ++i)
        Frame(0.1);
    EXPECT_FALSE(Request().active);
    EXPECT_FALSE(Playback().open);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 0);
}

// A movie asked to set the screen node when it ends fades the current world in from black: held 0.5 s and
// faded in 0.5 s in the first game, 0.001 s and 0.3 s in the others. Without the request, no fade.
TEST_F(MovieDriver, AMovieThatEndsFadesTheWorldInByGame) {
    const struct {
        int game;
        bool node;
        float hold;
        float fadeOut;
    } cases[] = {{0, true, 0.5f, 0.5f}, {1, true, 0.001f, 0.3f}, {2, true, 0.001f, 0.3f}, {1, false, 0, 0}};
    video.Mp4("CINE/CINE0100.mp4", 3);
    for (const auto& c : cases) {
        // The kit and the state scope live for one case, so each game starts with a world that has
        // no fade node from the case before.
        Karnwick::Testing::NodeKit kit(c.game);
        MovieStateScope game(c.game);
        RequestMovie("CINE/CINE0100.bik", true, false, c.node, 0);
        Frame(0.0);
        ASSERT_TRUE(Request().active) << c.game;
        using Node = vur::ziz::RenderManagerNode;
        EXPECT_EQ(Node::Find(kit.World(), 1023), nullptr) << "still playing";
        // Three pictures end within a few updates. The fade node may appear only once the request
        // is over, which is why it is looked up before and after this loop.
        for (int i = 0; i < 20 && Request().active; ++i)
            Frame(0.1);
        ASSERT_FALSE(Request().active);
        Node* fade = Node::Find(kit.World(), 1023);
        if (!c.node) {
            EXPECT_EQ(fade, nullptr);
            continue;
        }
        ASSERT_NE(fade, nullptr) << c.game;
        EXPECT_EQ(fade->type, 25);
        EXPECT_EQ(fade->envelope.times[1], c.hold);
        EXPECT_EQ(fade->envelope.times[2], c.fadeOut);
        EXPECT_EQ(fade->envelope.outColour, 0xFF000000u);
    }
}

TEST_F(MovieDriver, HoldingCancelForASecondEndsACinematicAndReleasingShrinksTheBar) {
    video.Mp4("CINE/CINE0100.mp4", 60);
    RequestMovieById(1, 100, true, false);
    Frame(0.0);
    ASSERT_TRUE(UsesHoldToSkip());
    auto& keyboard = Engine::Input::GlobalDeviceState().physical.keyboard;
    keyboard.set(EscapeKey);
    // Progress adds up the seconds held, and 0.125 has an exact binary form, so the sums can be
    // compared for equality: 5 * 0.125 = 0.625, less two steps is 0.375, plus four is 0.875, and
    // one more reaches 1.0 and ends the movie. Sixty pictures outlast all of this, so the end can
    // only come from the key.
    for (int i = 0; i < 5; ++i)
        Frame(0.125);
    EXPECT_EQ(Request().holdProgress, 0.625);
    keyboard.reset(EscapeKey);
    Frame(0.125);
    Frame(0.125);
    EXPECT_EQ(Request().holdProgress, 0.375) << "released, the bar shrinks at the same rate";
    keyboard.set(EscapeKey);
    for (int i = 0; i < 4; ++i)
        Frame(0.125);
    EXPECT_TRUE(Request().active);
    Frame(0.125);
    EXPECT_FALSE(Request().active) << "a full second held ends the movie";
    EXPECT_FALSE(Playback().open);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 0);
    EXPECT_TRUE(Engine::Input::GlobalDeviceState().latchedKeyboard.test(EscapeKey)) << "the held key is latched";
}

TEST_F(MovieDriver, StillsStayUntilSkippedAndLoopsRestartTheirSound) {
    // Replaces the fixture's second game with the third for this test, and is undone before the
    // fixture's own scope.
    MovieStateScope gallery(2);
    video.Still("ARTWORKS/CHARS/CHAR01.png");
    RequestMovieById(10, 1, false, true);
    Frame(0.0);
    ASSERT_TRUE(Playback().still);
    // Three seconds go by, many times the length of a still's single frame, without an end and
    // without a second presentation.
    for (int i = 0; i < 30; ++i)
        Frame(0.1);
    EXPECT_TRUE(Request().active) << "a still stays";
    EXPECT_EQ(Playback().presentation.serial, 1u);
    // Set directly in place of key input; the next update reads it and ends the still.
    Request().releaseSkip = true;
    Frame(0.1);
    EXPECT_FALSE(Request().active);

    video.Mp4("ARTWORKS/VIDEOS/VIDEO01.mp4", 3);
    video.Bink("ARTWORKS/VIDEOS/VIDEO01.bik", 3);
    RequestMovieById(16, 1, false, true);
    Frame(0.0);
    ASSERT_TRUE(Playback().open);
    // The movie has three pictures and each update of 0.11 s shows one, so seven updates are two
    // full rounds and the first picture of the third. The serial keeps counting across the loops
    // and does not start again at 1.
    for (int i = 0; i < 7; ++i)
        Frame(0.11);
    EXPECT_TRUE(Request().active) << "a looping movie goes on";
    EXPECT_EQ(Playback().presentation.serial, 7u);
    EXPECT_NE(std::find(audio.posts.begin(), audio.posts.end(), "seek 0.00"), audio.posts.end())
        << "the loop restarted the sound";
}

TEST_F(MovieDriver, AHeldUpgradeMovieChainsItsSecondPartWithOneFreezeEach) {
    MovieStateScope upgrade(2);
    video.Mp4("UP_WIND1.mp4", 3).Mp4("UP_WIND2.mp4", 3);
    RequestMovie("UP_WIND1.bik", false, false, false, -1);
    Frame(0.0);
    ASSERT_TRUE(Playback().open);
    // The hold is set after the movie has opened. Six updates are 0.66 s, enough to finish three
    // pictures, so a movie that is still active really is being held.
    SetHoldAtEnd(1);
    for (int i = 0; i < 6; ++i)
        Frame(0.11);
    EXPECT_TRUE(Request().active) << "held once the next picture is the last";
    // The hold stops one short of the end: picture 2 stays on screen while picture 3 is the next
    // and last one.
    EXPECT_EQ(Playback().shownFrame, 2);
    EXPECT_EQ(Playback().nextFrame, 3);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 1);

    // Action 0 released: the second part replaces the first.
    Engine::Input::GlobalActionState().current.released |= Engine::Input::ActionBit(std::size_t{0});
    Frame(0.11);
    Engine::Input::GlobalActionState().current.released = 0;
    // That update only swaps the request; the second file is opened by the zero-length frame
    // below.
    EXPECT_STREQ(Request().name, "UP_WIND2.bik");
    EXPECT_FALSE(Request().skippable);
    // The first part has three pictures, so the second part's first picture counts as the fourth
    // for the text effects.
    EXPECT_EQ(Engine::Text::ScreenText::FrameOffset(), 3) << "the effects' movie frames go on from the first part";
    EXPECT_FALSE(Engine::Text::ScreenText::EffectsSuspended()) << "the held picture's suspension ended";
    Frame(0.0);
    ASSERT_TRUE(Playback().open);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 1) << "the first part was finished before the second";
    // The second part is not held, so it runs to its end and gives back the last freeze.
    for (int i = 0; i < 10 && Request().active; ++i)
        Frame(0.11);
    EXPECT_FALSE(Request().active);
    EXPECT_EQ(Engine::Core::Clock::Data().freezeDepth, 0);
}

} // namespace
