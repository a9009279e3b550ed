// Present: the back buffer reaches the device's window (SDL's dummy driver, and a real X server), goes
// through the gamma ramp, and a window that refuses the frame loses the device until it is reset.
#include "core/Log.h"
#include "core/platform/NativeHandles.h"
#include "core/platform/Sdl.h"
#include "core/platform/WindowFramebuffer.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"
#include "support/ScopedEnvironment.h"
#include "support/SdlSession.h"
#include "support/TempFolder.h"
#include "support/X11WindowPixels.h"
#include "support/XvfbServer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadBackBuffer;
using Karnwick::Testing::ReadPresented;
using Karnwick::Testing::TestImage;

// The members follow the order that D3DFVF_XYZRHW and D3DFVF_DIFFUSE prescribe: four floats, then
// a 32-bit colour. The size of the struct is passed as the stride, so an added or moved member
// would garble the draw.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// A dark blue frame with an orange square over the pixels [8, 24) x [8, 24).
void DrawFrame(IDirect3DDevice9* d) {
    // A failed ASSERT in this helper leaves only the helper. The calling test goes on to its own
    // expectations.
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // With depth testing off and stage 0 passing the diffuse colour through, neither the depth
    // buffer nor a texture can alter the square.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Direct3D 9 puts pixel centres at whole coordinates, so edges at 7.5 and 23.5 enclose the
    // centres 8 to 23. That is 16 pixels a side with no centre on an edge.
    const ScreenVertex quad[4] = {{7.5f, 7.5f, 0, 1, 0xFFC08040},
                                  {23.5f, 7.5f, 0, 1, 0xFFC08040},
                                  {23.5f, 23.5f, 0, 1, 0xFFC08040},
                                  {7.5f, 23.5f, 0, 1, 0xFFC08040}};
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(d->EndScene(), D3D_OK);
}

// The window surface as SDL keeps it (the dummy driver shows nothing).
TestImage WindowSurface(SDL_Window* window) {
    // The surface belongs to the window, so its pixels are copied into an image that does not
    // depend on it.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    TestImage image(static_cast<std::uint32_t>(surface->w), static_cast<std::uint32_t>(surface->h));
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            std::uint32_t pixel;
            // Rows are stepped by the pitch, which may exceed the width times four. The code takes
            // four bytes per pixel.
            std::memcpy(&pixel, static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
            // The alpha byte is forced to opaque so that the pixels can be compared with opaque
            // colours.
            image.Plot(x, y, pixel | 0xFF000000u);
        }
    return image;
}

// Runs the same frame through three routes: copied one to one, doubled in both directions, and
// sent through a ramp that inverts each channel. The back buffer, the presented frame and the
// window surface are read separately, so a failure shows at which stage the pixels went wrong.
TEST(DevicePresentTest, TheBackBufferReachesTheWindow) {
    struct Case {
        const char* name;
        int windowWidth, windowHeight;
        bool invertingRamp;
    };
    const Case cases[] = {
        {"same-size", 64, 48, false}, {"stretched", 128, 96, false}, {"gamma", 64, 48, true}};
    Karnwick::Testing::SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Window* window = SDL_CreateWindow("present", 0, 0, c.windowWidth, c.windowHeight, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        {
            // The inner scope ends the fixture, and its use of the window handle, before the
            // window is destroyed.
            Dx9DeviceOptions options;
            options.window = static_cast<HWND>(Engine::Platform::NativeWindowHandle(window));
            Dx9DeviceFixture fixture(options);
            IDirect3DDevice9* d = fixture.Device();
            ASSERT_NE(d, nullptr);
            if (c.invertingRamp) {
                D3DGAMMARAMP ramp;
                // Multiplying by 257 spreads 8 bits over 16, since 255 * 257 is 65535. Entry 0
                // becomes 65535, entry 255 becomes 0 and entry 0x10 becomes 0xEFEF.
                for (int i = 0; i < 256; ++i)
                    ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>((255 - i) * 257);
                d->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
            }
            DrawFrame(d);
            EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            EXPECT_EQ(d->Counters().presents, 1u);

            const TestImage back = ReadBackBuffer(*d);
            const TestImage presented = ReadPresented(*d);
            const TestImage shown = WindowSurface(window);
            shown.Write(std::string("dx9-present-") + c.name);
            // Inverted, 0x10, 0x20 and 0x30 become 0xEF, 0xDF and 0xCF. The square's 0xC0, 0x80
            // and 0x40 become 0x3F, 0x7F and 0xBF.
            const D3DCOLOR background = c.invertingRamp ? 0xFFEFDFCF : 0xFF102030;
            const D3DCOLOR square = c.invertingRamp ? 0xFF3F7FBF : 0xFFC08040;
            // The back buffer keeps the drawn colour even in the gamma case, because the ramp
            // applies only to what is presented.
            EXPECT_TRUE(PixelIs(back, 8, 8, 0xFFC08040));
            EXPECT_TRUE(PixelIs(presented, 8, 8, square));
            EXPECT_TRUE(PixelIs(presented, 40, 40, background));
            // 1 for the 64-pixel window and 2 for the 128-pixel one. The height grows by the same
            // factor, so one value serves both axes.
            const int scale = c.windowWidth / 64;
            // The points are the first and last pixel of the square, the first one past it, and
            // two corners of the frame. At scale 2 the point (63, 47) is looked up at (126, 94) in
            // the window.
            for (const auto& [x, y] : {std::pair{8, 8}, {23, 23}, {24, 24}, {63, 47}, {0, 0}})
                EXPECT_TRUE(PixelIs(
                    shown, static_cast<std::uint32_t>(x * scale), static_cast<std::uint32_t>(y * scale),
                    presented.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))));
        }
        SDL_DestroyWindow(window);
    }
}

TEST(DevicePresentTest, ARefusedFrameLosesTheDeviceUntilReset) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    // Holds the sink that was installed before the test and puts it back on every way out,
    // including an early return from a failed ASSERT. Otherwise the refusing sink would stay in
    // place for later tests.
    struct SinkGuard {
        Engine::Platform::FramebufferSink previous;
        ~SinkGuard() { Engine::Platform::ReplaceFramebufferSinkForTesting(std::move(previous)); }
    } guard{Engine::Platform::ReplaceFramebufferSinkForTesting(
        [](void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {
            return Engine::Platform::FramebufferResult::Refused;
        })};
    {
        // The fixture lives in an inner scope so that the device is gone before the log is closed
        // and read.
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        DrawFrame(d);
        // The first call fails because the sink refuses the frame, and the second because the
        // device is already lost.
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        // A refused frame leads straight to DEVICENOTRESET, with no DEVICELOST phase to wait out,
        // so the Reset that follows is accepted at once.
        EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        D3DPRESENT_PARAMETERS parameters = fixture.Parameters();
        EXPECT_EQ(d->Reset(&parameters), D3D_OK);
        EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
        // The window takes frames again.
        Engine::Platform::ReplaceFramebufferSinkForTesting(
            [](void*, const std::uint32_t*, std::uint32_t, std::uint32_t) {
                return Engine::Platform::FramebufferResult::Shown;
            });
        DrawFrame(d);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Two failed presents and one shown frame leave the count at 1.
        EXPECT_EQ(d->Counters().presents, 1u);
    }
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    const std::string line = "[warn] render: the window refused the presented frame";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and last occurrence coincide only if there is a single one. The check before it is
    // still needed, because both searches also agree when the line is absent.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once: " << log;
}

TEST(DevicePresentXvfbTest, TheFrameIsWhatTheXServerShows) {
    if (!Karnwick::Testing::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::XvfbServer server("320x240x24");
    ASSERT_TRUE(server.Running());
    // Both variables must be set before the subsystems start, since SDL picks its video driver and
    // display at that point. Being declared after the server, these objects are also destroyed
    // before it.
    const Karnwick::Testing::ScopedEnvironment display("DISPLAY", server.Display());
    const Karnwick::Testing::ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    ASSERT_TRUE(Engine::Platform::InitializeSubsystems()) << Engine::Platform::LastError();
    SDL_Window* window = SDL_CreateWindow("present", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        Dx9DeviceOptions options;
        options.window = static_cast<HWND>(Engine::Platform::NativeWindowHandle(window));
        Dx9DeviceFixture fixture(options);
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        DrawFrame(d);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::string error;
        // Reads the pixels from the X window itself, so this covers the way to the server as well
        // as what SDL holds in memory.
        const std::optional<TestImage> shown = Karnwick::Testing::ReadX11Window(window, error);
        ASSERT_TRUE(shown.has_value()) << error;
        shown->Write("dx9-present-xvfb");
        const TestImage back = ReadBackBuffer(*d);
        // The sizes must agree first, because the loop indexes both images with the same
        // coordinates.
        ASSERT_EQ(shown->Width(), back.Width());
        ASSERT_EQ(shown->Height(), back.Height());
        // Mismatches are counted so that a bad frame gives one failure instead of up to 64 * 48 =
        // 3072.
        int different = 0;
        for (std::uint32_t y = 0; y < back.Height(); ++y)
            for (std::uint32_t x = 0; x < back.Width(); ++x)
                different += !PixelIs(*shown, x, y, back.At(x, y) | 0xFF000000u);
        EXPECT_EQ(different, 0);
        // (16, 16) lies inside the square. This rules out a pass in which the window and the back
        // buffer agree only because both are blank.
        EXPECT_TRUE(PixelIs(*shown, 16, 16, 0xFFC08040));
    }
    SDL_DestroyWindow(window);
    Engine::Platform::ShutdownSubsystems();
}

} // namespace
