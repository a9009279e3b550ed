// Movies and the audio session: the selected voice pack's "Video" folder is searched before the text
// language's and the game's, and a movie request waits for a loading bank set, but not for ever.
#include "audio/session/Session.h"
#include "app/SpineTestSupport.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "support/AudioAssetKit.h"
#include "support/AudioSessionKit.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieStateScope.h"
#include "support/StreamReaderKit.h"
#include "audio/streaming/Reader.h"
#include "support/VideoTree.h"
#include "text/TextLanguages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace Karnwick::Testing;
namespace Movies = Engine::Movies;
using Engine::Audio::Session;

// The first candidate of the search that exists on disk as it is spelt: the one the driver opens first.
std::filesystem::path FirstExisting(const std::filesystem::path& relative) {
    for (const Movies::MovieCandidate& candidate : Movies::MovieCandidates(Movies::MovieSearchFolders(), relative)) {
        std::error_code error;
        const std::filesystem::path path = candidate.folder / candidate.name;
        if (std::filesystem::is_regular_file(path, error))
            return path;
    }
    return {};
}

TEST(MovieSessionThreaded, TheSelectedVoicePacksBinkBeatsTheLanguagePackAndTheGamesMp4) {
    AudioSessionKit kit(1);
    kit.Project().Localised(true);
    kit.Folder()
        .SoundLocal("sound/english/voices.sb0", ToneBank(1, 0x300).Build().bytes)
        .LanguagePack("Extra", "sound/french/voices.sb0", ToneBank(1, 0x301).Build().bytes);
    Engine::Config::CurrentSettings().sound.voicePack = "extra/FRENCH";
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    ASSERT_EQ(Session::SelectedVoicePack(), 1u);

    const std::vector<Engine::Text::TextLanguage> savedLanguages = Engine::Text::TextLanguages();
    const std::size_t savedIndex = Engine::Text::CurrentTextLanguageIndex();
    Engine::Text::TextLanguage language;
    language.packFolder = kit.Path() / "Languages" / "Pack";
    Engine::Text::TextLanguages() = {language};
    Engine::Text::CurrentTextLanguageIndex() = 0;

    VideoTree tree(kit.Path());
    tree.Mp4("Video/CINE/CINE0100.mp4");
    tree.Bink("Languages/Pack/video/CINE/CINE0100.bik", 3, 0);
    EXPECT_EQ(FirstExisting("CINE/CINE0100.bik"), kit.Path() / "Languages/Pack/video/CINE/CINE0100.bik");
    tree.Bink("Languages/Extra/Video/CINE/CINE0100.bik", 3, 0);
    EXPECT_EQ(FirstExisting("CINE/CINE0100.bik"), kit.Path() / "Languages/Extra/Video/CINE/CINE0100.bik");
    // The voice pack's folder comes first, the game's last.
    const std::vector<std::filesystem::path> folders = Movies::MovieSearchFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders.front(), kit.Path() / "Languages/Extra/Video");
    EXPECT_EQ(folders.back().filename(), "Video");

    Engine::Text::TextLanguages() = savedLanguages;
    Engine::Text::CurrentTextLanguageIndex() = savedIndex;
}

// A bank set whose reads sit behind a blocked stream read stays loading: the wait gives up at its limit
// with a warning; once the read is released the set loads and the wait ends at once.
TEST(MovieSessionThreaded, AMovieRequestWaitsForALoadingBankSetUpToItsLimit) {
    AudioSessionKit kit(1);
    kit.Project().BankSet("common", {"tone"});
    kit.Folder().Sound("sound/tone.sb0", ToneBank(1, 0x100).Build().bytes);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    EXPECT_TRUE(Movies::WaitForBankSets(std::chrono::milliseconds(50))) << "nothing loads: no wait";

    BlockingAudioFile blocker(kit.Path(), 4);
    const auto held = Engine::Audio::Streaming::QueueRead(blocker.File(), 0, 4);
    ASSERT_GT(Session::SetBankSetLoaded("common", true, true), 0);
    ASSERT_TRUE(Session::IsBankSetLoading());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Movies::WaitForBankSets(std::chrono::milliseconds(100)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(blocker.Release("abcd"));
    EXPECT_TRUE(Movies::WaitForBankSets(std::chrono::seconds(5)));
    EXPECT_FALSE(Session::IsBankSetLoading());
    const std::string log = kit.TakeLog();
    EXPECT_NE(log.find("[warn] movie: a bank set is still loading after 100 ms; the movie starts without it\n"),
              std::string::npos)
        << log;
}

// A looping movie (the gallery's) that ends plays the skip sound 0xE0005.
TEST(MovieSessionThreaded, ALoopingMovieThatEndsPlaysTheSkipSound) {
    AudioSessionKit kit(1);
    kit.Project().BankSet("common", {"skip"});
    kit.Folder().Sound("sound/skip.sb0", ToneBank(1, 0xE0005).Build().bytes);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    ASSERT_TRUE(kit.LoadBankSets({"common"}));
    ShellState shell;
    ManualTicks ticks;
    MovieStateScope scope(1);
    MovieAudioDouble audio;
    VideoTree(kit.Path() / "Video").Mp4("GALLERY/LOOP.mp4");
    Movies::RequestMovie("GALLERY/LOOP.mp4", true, true, false, -1);
    Movies::Update(0.0);
    ASSERT_TRUE(Movies::Playback().open);
    EXPECT_TRUE(Session::ListVoicePositions().empty());
    Movies::StopMovie();
    Movies::Update(0.0);
    EXPECT_FALSE(Movies::Request().active);
    EXPECT_TRUE(WaitUntil([] {
        Session::Update();
        return !Session::ListVoicePositions().empty();
    })) << "the skip sound plays";
}

} // namespace
