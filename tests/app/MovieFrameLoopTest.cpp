// A movie requested by kind and number plays through the frame loop: pictures on rising serials, game
// time frozen while it plays, and a held Escape ends it.
#include "app/Frame.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "app/SpineTestSupport.h"
#include "input/DeviceState.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"
#include "audio/media/MovieAudio.h"
#include "audio/media/PlayerService.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieWriter.h"
#include "support/OutputLoopback.h"
#include "support/StreamReaderKit.h"
#include "support/ToneAnalysis.h"
#include "support/MovieStateScope.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/VideoTree.h"

#include <SDL.h>
#include <cmath>
#include <span>
#include <gtest/gtest.h>

namespace {

using namespace Engine::Core;

class MovieFrameLoop : public ::testing::Test {
protected:
    // Declared first so that the variable is set before SetUp initialises SDL. Members are
    // destroyed after TearDown, so it also stays set until SDL_Quit has run.
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        // The Escape test presses a key in the global state and never releases it. Putting the
        // copy back here also covers a test that stopped at a failed ASSERT.
        Engine::Input::GlobalDeviceState() = device;
        Engine::Log::Close();
        SDL_Quit();
    }
    // Time moves only here, by 16666 microseconds a frame, and before Frame() so that the frame
    // sees the step. Forty frames are about 0.67 s.
    void RunFrame() {
        ticks.AdvanceMicros(1000000 / 60);
        Frame();
    }
    Karnwick::Testing::ShellState shell;
    Karnwick::Testing::ManualTicks ticks;
    Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::MovieStateScope movies{1};
    Karnwick::Testing::MovieAudioDouble audio;
    // Copied while the fixture is constructed, before a test can change the keys.
    Engine::Input::DeviceState device = Engine::Input::GlobalDeviceState();
};

TEST_F(MovieFrameLoop, ARequestedCinematicPlaysFreezesGameTimeAndEndsOnAHeldEscape) {
    Karnwick::Testing::VideoTree(folder / "Video").Mp4("CINE/CINE0100.mp4", 60);
    // Kind 1 and number 100 lead to CINE/CINE0100.mp4, the file written above.
    ASSERT_EQ(Engine::Movies::RequestMovieById(1, 100, true, false), 1);
    std::uint64_t serial = 0;
    int rises = 0;
    for (int frame = 0; frame < 40; ++frame) {
        RunFrame();
        ASSERT_TRUE(Engine::Movies::Request().active);
        // The depth has to stay at exactly 1: a freeze added on every frame would climb, and the
        // single release at the end would not bring it back to 0.
        EXPECT_EQ(Clock::Data().freezeDepth, 1) << frame;
        const std::uint64_t now = Engine::Movies::Playback().presentation.serial;
        EXPECT_GE(now, serial);
        // Counts the frames that brought a new picture. The movie's rate may be lower than the
        // loop's, so many frames keep the same serial and only five rises are asked for.
        rises += now > serial;
        serial = now;
    }
    EXPECT_GE(rises, 5);
    // 41 is SDL's scancode for Escape. The bit stays set, so every following frame sees the key
    // held.
    Engine::Input::GlobalDeviceState().physical.keyboard.set(41);
    // One frame is not enough for a hold, so up to 70 frames, about 1.17 s, are allowed for it to
    // end the movie.
    for (int frame = 0; frame < 70 && Engine::Movies::Request().active; ++frame)
        RunFrame();
    EXPECT_FALSE(Engine::Movies::Request().active);
    EXPECT_EQ(Clock::Data().freezeDepth, 0);
    // Closed so that the file is complete when read, then opened again below because TearDown
    // closes it.
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(log.find("movie: opened '"), std::string::npos) << log;
    Engine::Log::Open();
}

// The same loop with the real movie audio on the loopback device: the soundtrack's tone is heard once the
// first picture shows, and not while the application is inactive (the movie pauses).
TEST(MovieFrameLoopThreaded, TheToneIsHeardAfterTheFirstPictureAndNotWhilePaused) {
    namespace Media = Engine::Audio::Media;
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_TRUE(Engine::Log::Open());
    {
        // The inner blocks fix the order of teardown: the movie state goes first, then the media
        // service stops, then the loopback output goes, and the log and SDL close last.
        Karnwick::Testing::ShellState shell;
        Karnwick::Testing::ManualTicks ticks;
        Karnwick::Testing::TempFolder folder;
        Karnwick::Testing::OutputLoopback output;
        ASSERT_TRUE(output.Started()) << output.Error();
        Media::StartService();
        {
            Karnwick::Testing::MovieStateScope movies{1};
            Karnwick::Testing::MovieTrack track;
            track.rate = 48000;
            // Four seconds of a 1000 Hz tone. At amplitude 0.5 the peak is about 16383, well
            // inside 16 bits.
            for (float sample : Karnwick::Testing::Sine(48000 * 4, 48000, 1000.0, 0.5))
                track.samples.push_back(static_cast<std::int16_t>(sample * 32767.0f));
            Karnwick::Testing::MovieSpec movie;
            movie.tracks = {track};
            movie.video = true;
            folder.Write("Video/CINE/CINE0100.mp4", Karnwick::Testing::WriteMovie(movie));
            const auto runFrame = [&ticks] {
                ticks.AdvanceMicros(1000000 / 60);
                Frame();
            };
            // Silence until a picture shows.
            ASSERT_EQ(Engine::Movies::RequestMovieById(1, 100, true, false), 1);
            runFrame();
            ASSERT_TRUE(Engine::Movies::Playback().open);
            // The movie is open but has shown no picture, so a tenth of a second of output must be
            // silent.
            EXPECT_LT(Karnwick::Testing::Rms(output.Render(4800)), 0.001);
            for (int frame = 0; frame < 60 && Engine::Movies::Playback().presentation.serial == 0; ++frame)
                runFrame();
            ASSERT_GT(Engine::Movies::Playback().presentation.serial, 0u);
            // The tone, once the player has decoded ahead of the device.
            ASSERT_TRUE(Karnwick::Testing::WaitUntil([] { return Media::QueryStatus().stream.written >= 9600; }));
            const std::vector<float> heard = Karnwick::Testing::ChannelOf(output.Render(4800), 0);
            EXPECT_GT(Karnwick::Testing::ToneAmplitude(heard, 48000, 1000.0), 0.1);
            // Inactive (the shell's focus loss): the movie pauses and its sound with it.
            struct Reactivate {
                // The active flag is global, so the destructor restores it even when an ASSERT
                // leaves the test early.
                ~Reactivate() { Engine::Core::SetAppActive(true); }
            } reactivate;
            Engine::Core::SetAppActive(false);
            // The inactive state reaches the player through the frame loop, so a frame has to run
            // before the wait for Paused.
            runFrame();
            ASSERT_TRUE(Karnwick::Testing::WaitUntil(
                [] { return Media::QueryStatus().state == Engine::Audio::Media::PlayerState::Paused; }));
            // Drops the first 20 ms after the pause, so that a remainder of the tone does not
            // count in the measurement.
            output.Render(960);
            const std::vector<float> paused = output.Render(4800);
            EXPECT_LT(Karnwick::Testing::Rms(paused), 0.001);
            Engine::Core::SetAppActive(true);
            Engine::Movies::StopMovie();
            // Lets the loop run once after the stop while the movie state and the service still
            // exist.
            runFrame();
        }
        Media::StopService();
    }
    Engine::Log::Close();
    SDL_Quit();
}

} // namespace
