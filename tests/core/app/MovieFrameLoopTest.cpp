// A movie requested by kind and number plays through the frame loop: pictures on rising serials, game
// time frozen while it plays, and a held Escape ends it.
#include "core/app/Frame.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/app/SpineTestSupport.h"
#include "input/DeviceState.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieStateScope.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/VideoTree.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using namespace Engine::Core;

// Sets up what the frame loop needs without a screen or real time. The driver variable is set when
// the fixture is built, before SetUp starts SDL.
class MovieFrameLoop : public ::testing::Test {
protected:
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        // The test presses a key in the global device state, so the copy taken at construction is
        // put back for later tests.
        Engine::Input::GlobalDeviceState() = device;
        Engine::Log::Close();
        SDL_Quit();
    }
    void RunFrame() {
        // Whole division gives 16666 microseconds per frame. Time moves before Frame, so each
        // frame sees a later clock.
        ticks.AdvanceMicros(1000000 / 60);
        Frame();
    }
    Karnwick::Testing::ShellState shell;
    Karnwick::Testing::ManualTicks ticks;
    Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::MovieStateScope movies{1};
    Karnwick::Testing::MovieAudioDouble audio;
    Engine::Input::DeviceState device = Engine::Input::GlobalDeviceState();
};

TEST_F(MovieFrameLoop, ARequestedCinematicPlaysFreezesGameTimeAndEndsOnAHeldEscape) {
    Karnwick::Testing::VideoTree(folder / "Video").Mp4("CINE/CINE0100.mp4", 60);
    // Kind 1 and number 100 lead to the file CINE/CINE0100.mp4 made above.
    ASSERT_EQ(Engine::Movies::RequestMovieById(1, 100, true, false), 1);
    std::uint64_t serial = 0;
    int rises = 0;
    for (int frame = 0; frame < 40; ++frame) {
        RunFrame();
        ASSERT_TRUE(Engine::Movies::Request().active);
        // A depth of exactly one in each frame shows that the freeze is taken once and not again
        // per frame.
        EXPECT_EQ(Clock::Data().freezeDepth, 1) << frame;
        const std::uint64_t now = Engine::Movies::Playback().presentation.serial;
        EXPECT_GE(now, serial);
        // Adds one when the serial has risen. A frame may show the same picture again, so not each
        // one has to count.
        rises += now > serial;
        serial = now;
    }
    EXPECT_GE(rises, 5);
    // 41 is SDL's scancode for Escape. The bit stays set, so the key counts as held in the frames
    // that follow, at most 70 or about 1.2 seconds.
    Engine::Input::GlobalDeviceState().physical.keyboard.set(41);
    for (int frame = 0; frame < 70 && Engine::Movies::Request().active; ++frame)
        RunFrame();
    EXPECT_FALSE(Engine::Movies::Request().active);
    EXPECT_EQ(Clock::Data().freezeDepth, 0);
    // Routine lines may still be buffered, so the log is closed before reading and opened again
    // for TearDown.
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(log.find("movie: opened '"), std::string::npos) << log;
    Engine::Log::Open();
}

} // namespace
