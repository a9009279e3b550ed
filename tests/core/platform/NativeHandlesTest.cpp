/*
 * Checks the opaque handles given out for windows and monitors: an existing one has a non-null
 * handle of its own, the same on repeated calls, and null answers for what does not exist. Window
 * handles are tried on the dummy driver and on an X server, monitor handles with a scripted
 * display list and with SDL's own. The surroundings decide which source answers, so they have to
 * be in place before the calls that depend on them.
 */
#include "core/platform/NativeHandles.h"

#include "support/FakeDisplays.h"
#include "support/ScopedEnvironment.h"
#include "support/SdlSession.h"
#include "support/XvfbServer.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace Engine::Platform;
using Karnwick::Testing::FakeDisplay;
using Karnwick::Testing::FakeDisplays;
using Karnwick::Testing::ScopedEnvironment;
using Karnwick::Testing::SdlSession;
using Karnwick::Testing::XvfbServer;

namespace {

TEST(NativeHandlesTest, DummyDriverGivesASyntheticWindowHandlePerWindow) {
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    SDL_Window* first = SDL_CreateWindow("a", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    SDL_Window* second = SDL_CreateWindow("b", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(first && second) << SDL_GetError();
    void* a = NativeWindowHandle(first);
    void* b = NativeWindowHandle(second);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Asked again after the second window got its handle, so a value that depended on the order of
    // calls would show.
    EXPECT_EQ(NativeWindowHandle(first), a);
    EXPECT_EQ(NativeWindowHandle(nullptr), nullptr);
    SDL_DestroyWindow(second);
    SDL_DestroyWindow(first);
}

TEST(NativeHandlesTest, RealX11WindowGivesItsWindowId) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    ASSERT_TRUE(server.Running());
    // Both variables must be set before the session below, as SDL reads them when its video
    // starts. The locals are destroyed in reverse: the session ends first, then the environment is
    // restored, then the server goes.
    const ScopedEnvironment display("DISPLAY", server.Display());
    const ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    SDL_Window* window = SDL_CreateWindow("x", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // An X window id: not null, below 2^32, the same on every call, and not a synthetic handle.
    const auto handle = reinterpret_cast<std::uintptr_t>(NativeWindowHandle(window));
    EXPECT_NE(handle, 0u);
    EXPECT_LT(handle, std::uintptr_t{1} << 32);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(NativeWindowHandle(window)), handle);
    SDL_DestroyWindow(window);
}

TEST(NativeHandlesTest, OneMonitorHandlePerListedDisplay) {
    std::vector<FakeDisplay> list(3);
    list[0].id = 1;
    list[1].id = 2;
    // The gap is deliberate test data: a lookup that took an id for position plus one would find 3
    // and miss 5, the opposite of what is expected below.
    list[2].id = 5;
    FakeDisplays displays(list);
    std::vector<DisplayId> ids;
    ASSERT_TRUE(MonitorDisplays(ids));
    EXPECT_EQ(ids, (std::vector<DisplayId>{1, 2, 5}));
    void* one = DisplayMonitor(1);
    void* five = DisplayMonitor(5);
    EXPECT_NE(one, nullptr);
    EXPECT_NE(five, nullptr);
    EXPECT_NE(one, five);
    EXPECT_EQ(DisplayMonitor(1), one);
    EXPECT_EQ(DisplayMonitor(3), nullptr);
    EXPECT_EQ(DisplayMonitor(0), nullptr);
    // Once listing fails, even id 1, which had a handle a moment ago, must give null, so a
    // remembered handle is no answer by itself.
    displays.listFails = true;
    EXPECT_FALSE(MonitorDisplays(ids));
    EXPECT_EQ(DisplayMonitor(1), nullptr);
}

TEST(NativeHandlesTest, WithoutScriptedDisplaysSdlsListServes) {
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    std::vector<DisplayId> ids;
    ASSERT_TRUE(MonitorDisplays(ids));
    // SDL's index 0 is listed as id 1, which makes 2 the first id past the end.
    EXPECT_EQ(ids, std::vector<DisplayId>{1});
    EXPECT_NE(DisplayMonitor(1), nullptr);
    EXPECT_EQ(DisplayMonitor(2), nullptr);
}

} // namespace
