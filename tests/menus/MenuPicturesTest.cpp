// The in-game menu's page and the mouse pointer drawn through the controller by our own Direct3D 9
// device's software rasteriser in a 16:9 window: nothing in the bars beside the 4:3 canvas, the page's
// white image over the canvas at the page's fade, and the 35 x 35-unit pointer at the canvas pointer at
// full opacity. The pictures are kept for people.
#include "core/AppState.h"
#include "menus/Canvas.h"
#include "menus/MenuDraw.h"
#include "menus/Menus.h"
#include "menus/PageFactory.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "resources/GameResourceLoader.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/MenuImageDouble.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Texture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace Menu = Engine::Menu;

constexpr std::uint32_t Width = 480; // 16:9, as 1920 x 1080
constexpr std::uint32_t Height = 270;

std::uint32_t Channel(std::uint32_t argb, int shift) {
    return (argb >> shift) & 0xFFu;
}

class MenuPictures : public ::testing::Test {
protected:
    void SetUp() override {
        savedGame_ = Engine::Core::App().gameIndex;
        Engine::Core::App().gameIndex = 0;
        images_.AddMenuImage(2, 8, 8, 0xFFFFFFFFu);       // the page's image
        images_.AddMenuImage(3, 8, 8, 0xFFFF0000u);       // the pointer: red
        saved_ = std::move(Menu::Controller());
        Menu::Controller() = Menu::ControllerState{};
        Menu::ControllerState& c = Menu::Controller();
        c.menuLoader = &loader_;
        Engine::UI::ChildList widgets;
        auto image = std::make_unique<Engine::UI::Texture>(Engine::UI::ImageSource{2, 1});
        image->rect = {0.0f, 0.0f, 1.0f, 1.0f};
        widgets.Add(std::move(image));
        c.page = Menu::MakePlainPage(std::move(widgets));
        c.currentId = Menu::InGameMenuId;
        c.inGameMenuOpen = true;
        c.mouseInUse = true;
        Menu::WarpPointer({0.5f, 0.5f}, Menu::ComputeCanvasViewport(Width, Height), Width, Height);
    }
    void TearDown() override {
        Menu::CloseMenus();
        Menu::Controller() = std::move(saved_);
        Engine::Core::App().gameIndex = savedGame_;
    }
    Karnwick::Testing::TestImage Picture(float fade, const char* name) {
        Menu::Controller().fade = fade;
        Karnwick::Testing::Dx9RendererOptions options;
        options.width = Width;
        options.height = Height;
        Karnwick::Testing::Dx9RendererFixture fixture(options);
        vur::render::PcRenderContext* context = fixture.Activate();
        EXPECT_NE(context, nullptr);
        if (!context)
            return Karnwick::Testing::TestImage(1, 1);
        EXPECT_TRUE(Engine::Render::DX9::RenderUIOnlyFrame([](Engine::Render::UIFrame& frame) { Menu::Draw(frame); }));
        Karnwick::Testing::TestImage shown = Karnwick::Testing::ReadPresented(*context->device);
        shown.Write(name);
        return shown;
    }

private:
    int savedGame_ = 0;
    Karnwick::Testing::MenuImageDouble images_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Menu::ControllerState saved_;
};

TEST_F(MenuPictures, Direct3D9DrawsThePageInTheCanvasWithThePointerOverIt) {
    const Karnwick::Testing::TestImage shown = Picture(1.0f, "dx9-menu-in-game");
    ASSERT_EQ(shown.Width(), Width);
    // The canvas spans x 60 .. 420 (offset 0.125, scale 0.75).
    const std::uint32_t bar = shown.At(20, 200);
    EXPECT_LT(Channel(bar, 8), 0x10u) << "the bars stay clear";
    EXPECT_LT(Channel(shown.At(460, 40), 8), 0x10u);
    EXPECT_GT(Channel(shown.At(80, 40), 8), 0xF0u) << "the page's white image";
    EXPECT_GT(Channel(shown.At(400, 250), 8), 0xF0u);
    // The pointer's corner at (240, 135), 35 units across: 19.7 pixels both ways.
    const std::uint32_t pointer = shown.At(248, 143);
    EXPECT_GT(Channel(pointer, 16), 0xF0u);
    EXPECT_LT(Channel(pointer, 8), 0x10u) << "red over the page";
    EXPECT_GT(Channel(shown.At(264, 159), 8), 0xF0u) << "outside the pointer";
    EXPECT_GT(Channel(shown.At(236, 131), 8), 0xF0u);
}

TEST_F(MenuPictures, Direct3D9DrawsThePageAtHalfAlphaMidFade) {
    Menu::Controller().state = Menu::TransitionState::Revealing;
    const Karnwick::Testing::TestImage shown = Picture(0.5f, "dx9-menu-mid-fade");
    ASSERT_EQ(shown.Width(), Width);
    const std::uint32_t half = Channel(shown.At(80, 40), 8);
    EXPECT_NEAR(static_cast<int>(half), 0x80, 4) << "half of the white image";
    EXPECT_GT(Channel(shown.At(248, 143), 16), 0xF0u) << "the pointer at full opacity";
}

} // namespace
