// The loading screen through the Direct3D 9 UI-only frame, read from the presented image and from a real
// window: the X server shows the word and the bar.
#include "core/AppState.h"
#include "core/LoadHooks.h"
#include "core/Window.h"
#include "app/LoadingScreen.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/ScopedEnvironment.h"
#include "support/X11WindowPixels.h"
#include "support/XvfbServer.h"
#include "support/DemoFolder.h"
#include "support/DemoMenuFontScope.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::ScopedEnvironment;

// The same frame read from the presented image (SDL's dummy driver).
TEST(LoadingScreenFrameTest, TheBarIsPresented) {
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 240;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
    ASSERT_NE(fixture.Activate(), nullptr);
    Engine::Core::LoadingScreen::Data().progress.store(0.5f);
    const bool presented = Engine::Render::DX9::RenderUIOnlyFrame(
        [](Engine::Render::UIFrame& frame) { Engine::Core::LoadingScreen::DrawFrame(frame, true); });
    Engine::Core::LoadingScreen::Data().progress.store(0.0f);
    ASSERT_TRUE(presented);
    const auto shown = Karnwick::Testing::ReadPresented(*fixture.Device());
    shown.Write("dx9-loading-screen");
    const std::uint32_t filled = shown.At(100, 227);
    EXPECT_GT((filled >> 16) & 0xFF, 0xC0u) << std::hex << filled;
    EXPECT_EQ(shown.At(100, 200) & 0xFFFFFFu, 0u);
    EXPECT_EQ(shown.At(5, 227) & 0xFFFFFFu, 0u);
}

TEST(LoadingScreenFrameTest, TheWordIsDrawnInTheMenuFont) {
    const Karnwick::Testing::DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    ASSERT_EQ(Engine::UI::FontSets()[Engine::UI::MenuFontSet], nullptr);
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 240;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
    // The fixture starts the shell's state anew: the font scope's game is selected again.
    Engine::Core::App().gameIndex = Karnwick::Testing::DemoGame;
    ASSERT_NE(fixture.Activate(), nullptr);
    const bool presented = Engine::Render::DX9::RenderUIOnlyFrame(
        [](Engine::Render::UIFrame& frame) { Engine::Core::LoadingScreen::DrawFrame(frame, true); });
    ASSERT_TRUE(presented);
    const auto shown = Karnwick::Testing::ReadPresented(*fixture.Device());
    shown.Write("dx9-loading-screen-word");
    Karnwick::Testing::ExpectLoadingWord(320, 240, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

// The program's loading frame in a real SDL2 window: the word in the demo's menu font and the bar, read
// back from the X server.
TEST(LoadingScreenXvfbTest, TheWordAndTheBarAreSeenInTheWindow) {
    if (!Karnwick::Testing::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::XvfbServer server("800x600x24");
    ASSERT_TRUE(server.Running());
    const ScopedEnvironment display("DISPLAY", server.Display());
    const ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    const Karnwick::Testing::DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 240;
    options.shown = true;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
    // The fixture starts the shell's state anew: the font scope's game is selected again.
    Engine::Core::App().gameIndex = Karnwick::Testing::DemoGame;
    ASSERT_NE(fixture.Activate(), nullptr);
    Engine::Core::LoadingScreen::Data().progress.store(0.5f);
    const bool presented = Engine::Render::DX9::RenderUIOnlyFrame(
        [](Engine::Render::UIFrame& frame) { Engine::Core::LoadingScreen::DrawFrame(frame, true); });
    Engine::Core::LoadingScreen::Data().progress.store(0.0f);
    ASSERT_TRUE(presented);
    std::string error;
    const auto shown = Karnwick::Testing::ReadX11Window(Engine::Platform::MainWindow(), error);
    ASSERT_TRUE(shown.has_value()) << error;
    shown->Write("dx9-loading-screen-xvfb");
    ASSERT_EQ(shown->Width(), 320u);
    // The bar's row (0.94375 to 0.95 of the height): red where the progress has filled it, dark red after.
    const std::uint32_t barRow = 227;
    const std::uint32_t filled = shown->At(100, barRow);
    const std::uint32_t track = shown->At(250, barRow);
    EXPECT_GT((filled >> 16) & 0xFF, 0xC0u) << std::hex << filled;
    EXPECT_LT((filled >> 8) & 0xFF, 0x30u) << std::hex << filled;
    EXPECT_GT((track >> 16) & 0xFF, 0x10u) << std::hex << track;
    EXPECT_LT((track >> 16) & 0xFF, 0x60u) << std::hex << track;
    EXPECT_EQ(shown->At(100, 200) & 0xFFFFFFu, 0u) << "black above the bar";
    EXPECT_EQ(shown->At(5, barRow) & 0xFFFFFFu, 0u) << "black left of the bar";
    Karnwick::Testing::ExpectLoadingWord(320, 240,
                                         [&](std::uint32_t x, std::uint32_t y) { return shown->At(x, y); });
}

} // namespace
