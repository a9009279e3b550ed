/*
 * Exercises the tick clock, cursor, mouse and keyboard functions against a running SDL session.
 * Each test opens an SdlSession and asserts Ok() before relying on SDL; the mouse and keyboard
 * tests feed no input and so expect states at rest.
 */
#include "core/platform/Keyboard.h"
#include "core/platform/Mouse.h"
#include "core/platform/Sdl.h"
#include "core/platform/Ticks.h"

#include "support/SdlSession.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Engine::Platform;
using Karnwick::Testing::SdlSession;

namespace {

TEST(TicksTest, SdlStartUpSetsTheOrigin) {
    (void)TicksNs();
    // If starting the session left the origin where it was, the later reading would include these
    // 30 ms; a value below 30,000,000 ns shows that it moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_GE(TicksNs(), 30'000'000u);
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    const std::uint64_t first = TicksNs();
    EXPECT_LT(first, 30'000'000u);
    EXPECT_GE(TicksNs(), first);
}

TEST(CursorTest, ShowHideAndQuery) {
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    ASSERT_TRUE(ChangeCursorVisibility(false)) << LastError();
    EXPECT_FALSE(CursorVisible());
    RefreshCursor();
    EXPECT_FALSE(CursorVisible());
    ASSERT_TRUE(ChangeCursorVisibility(true)) << LastError();
    EXPECT_TRUE(CursorVisible());
}

TEST(MouseTest, RelativeModeNeedsAWindowAndStatesReadZeroWithoutInput) {
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    EXPECT_FALSE(SetRelativeMouseMode(nullptr, true));

    // Starting from -1 shows that the zeros were written by the call.
    float x = -1;
    float y = -1;
    EXPECT_EQ(GetRelativeMouseState(x, y), 0u);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    x = y = -1;
    EXPECT_EQ(GetMouseState(x, y), 0u);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST(KeyboardTest, StateIsAllUpWithoutInputAndNamesFollowScancodes) {
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    EXPECT_EQ(GetKeyboardState(), KeyboardBits{});
    EXPECT_STREQ(ScancodeName(SDL_SCANCODE_A), "A");
    EXPECT_STREQ(ScancodeName(SDL_SCANCODE_F12), "F12");
    // Values out of range on either side give an empty string rather than null, which EXPECT_STREQ
    // tells apart.
    EXPECT_STREQ(ScancodeName(-1), "");
    EXPECT_STREQ(ScancodeName(ScancodeCount), "");
    EXPECT_STREQ(ScancodeName(0), "");
}

} // namespace
