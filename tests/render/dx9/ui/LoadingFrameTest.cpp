// The loading screen through the Direct3D 9 UI-only frame into a real window: the X server shows the bar.
#include "core/LoadHooks.h"
#include "core/Window.h"
#include "app/LoadingScreen.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/ScopedEnvironment.h"
#include "support/X11WindowPixels.h"
#include "support/XvfbServer.h"
#include "archive/MainArchive.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "support/DemoFolder.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

namespace tx = Engine::Resource::Textures;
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

// The demo's menu font (the second game's texture 0x2F008574 of its menu pack) installed as start-up
// installs it, with no TrueType font set: the loading screen's word is drawn in the bitmap font.
class DemoMenuFontScope {
public:
    DemoMenuFontScope() {
        Karnwick::Testing::ResetResourceState(Karnwick::Testing::DemoGame);
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::ResetRegistry();
        Karnwick::Testing::MainArchiveWriter archive;
        archive.Pack(Karnwick::Testing::DemoMenuPackKey, Karnwick::Testing::DemoMenuPack());
        archive.Write(folder.Path(), Karnwick::Testing::DemoGame);
        if (!vur::Archive::MountMainArchive())
            return;
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
        loader->OpenPack(Karnwick::Testing::DemoMenuPackKey);
        installed = Engine::Text::SelectMenuFont(*loader);
        loader->EndLoad();
    }
    ~DemoMenuFontScope() {
        Engine::Text::ReleaseMenuFonts();
        Engine::UI::EndTextFrame();
        loader.reset();
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
        tx::ClearDecodesInProgress();
        Karnwick::Testing::ResetResourceState();
    }
    bool installed = false;

private:
    Karnwick::Testing::TempFolder folder;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
};

// The word in the demo font (first two games' formulas, nominal size 0): each letter's cell is 12 / 128
// of the texture across, times size / 0.05 = 2/3 on the canvas, so "LOADING" advances 7 x 0.0625 of the
// canvas (the full window width at 4:3); the glyph boxes start at 0.89375 + size / 6 of the height. Ink
// lies inside those boxes, centred on x = 0.5, and nothing is lit above them.
void ExpectTheWord(const Karnwick::Testing::TestImage& shown, std::uint32_t width, std::uint32_t height) {
    const float advance = 12.0f / 128.0f * (0.033333335f / 0.05f);
    const float boxTop = (0.89375f + 0.033333335f * 0.16666669f) * static_cast<float>(height);
    std::uint32_t lit = 0, left = width, right = 0, top = height;
    for (std::uint32_t y = 0; y < height * 15 / 16; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if ((shown.At(x, y) & 0xFFFFFFu) != 0) {
                ++lit;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
            }
    ASSERT_GT(lit, 20u) << "the word's pixels";
    const float centre = (static_cast<float>(left) + static_cast<float>(right)) * 0.5f / static_cast<float>(width);
    EXPECT_NEAR(centre, 0.5f, 0.02f) << left << ".." << right;
    const float span = static_cast<float>(right - left) / static_cast<float>(width);
    EXPECT_LE(span, 7.0f * advance + 0.01f);
    EXPECT_GE(span, 7.0f * advance * 0.8f);
    EXPECT_GE(static_cast<float>(top), boxTop - 1.0f) << "nothing above the glyph boxes";
    EXPECT_LE(static_cast<float>(top), boxTop + 0.04f * static_cast<float>(height));
}

TEST(LoadingScreenFrameTest, TheWordIsDrawnInTheMenuFont) {
    const DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    ASSERT_EQ(Engine::UI::FontSets()[Engine::UI::MenuFontSet], nullptr);
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 240;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
    ASSERT_NE(fixture.Activate(), nullptr);
    const bool presented = Engine::Render::DX9::RenderUIOnlyFrame(
        [](Engine::Render::UIFrame& frame) { Engine::Core::LoadingScreen::DrawFrame(frame, true); });
    ASSERT_TRUE(presented);
    const auto shown = Karnwick::Testing::ReadPresented(*fixture.Device());
    shown.Write("dx9-loading-screen-word");
    ExpectTheWord(shown, 320, 240);
}

TEST(LoadingScreenXvfbTest, TheBarIsSeenInTheWindow) {
    if (!Karnwick::Testing::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::XvfbServer server("800x600x24");
    ASSERT_TRUE(server.Running());
    const ScopedEnvironment display("DISPLAY", server.Display());
    const ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 240;
    options.shown = true;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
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
}

} // namespace
