// The main menu drawn through the menus by our own Direct3D 9 device's software rasteriser in a 640 x 480
// window, for the first two games: its column of entries keeps to the game's body width (480/640 and
// 220/640 of the canvas, centred) and the build label starts at (0.0078125, 0.96875) of the window. The
// pictures are kept for people.
#include "core/AppState.h"
#include "menus/MenuDraw.h"
#include "menus/Menus.h"
#include "menus/pages/MainMenu.h"
#include "resources/GameResourceLoader.h"
#include "support/Dx9UiPicture.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace Menu = Engine::Menu;

constexpr std::uint32_t Width = 640;
constexpr std::uint32_t Height = 480;

class FrontPagePictures : public ::testing::Test {
protected:
    void SetUp() override {
        savedGame_ = Engine::Core::App().gameIndex;
        saved_ = std::move(Menu::Controller());
        Menu::Controller() = Menu::ControllerState{};
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    }
    void TearDown() override {
        Menu::CloseMenus();
        Engine::UI::ClearFontSets();
        Engine::UI::EndTextFrame();
        Menu::Controller() = std::move(saved_);
        Engine::Core::App().gameIndex = savedGame_;
    }
    Karnwick::Testing::TestImage MainMenu(int game) {
        Engine::Core::App().gameIndex = game;
        Menu::ControllerState& c = Menu::Controller();
        c.menuLoader = &loader_;
        Engine::UI::ChildList widgets;
        c.page = std::make_unique<Engine::UI::Page>(std::move(Menu::BuildMainMenu(widgets)));
        c.currentId = Menu::MainMenuId;
        c.fade = 1.0f;
        return Karnwick::Testing::DrawUiPictureDx9(Width, Height,
                                                   [](Engine::Render::UIFrame& frame) { Menu::Draw(frame); });
    }
    static bool Lit(std::uint32_t pixel) {
        return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 3 * 0x40;
    }

    int savedGame_ = 0;
    Menu::ControllerState saved_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
};

TEST_F(FrontPagePictures, Direct3D9DrawsTheColumnInTheGamesWidthAndTheBuildLabelInTheCorner) {
    struct Case {
        int game;
        float column; // of the canvas width
        const char* name;
    };
    for (const Case c : {Case{0, 480.0f / 640.0f, "dx9-main-menu-hollowmere"},
                         Case{1, 220.0f / 640.0f, "dx9-main-menu-vorthane"}}) {
        SCOPED_TRACE(c.game);
        const Karnwick::Testing::TestImage shown = MainMenu(c.game);
        shown.Write(c.name);
        ASSERT_EQ(shown.Width(), Width);
        // Above the link (y 0.9229167), only the entries are lit (the logo has no texture here).
        const float left = (0.5f - c.column * 0.5f) * Width;
        const float right = (0.5f + c.column * 0.5f) * Width;
        std::uint32_t lit = 0, minX = Width, maxX = 0;
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(0.92f * Height); ++y)
            for (std::uint32_t x = 0; x < Width; ++x)
                if (Lit(shown.At(x, y))) {
                    ++lit;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        EXPECT_GT(lit, 100u) << "the entries are drawn";
        EXPECT_GE(static_cast<float>(minX), left - 1.0f);
        EXPECT_LE(static_cast<float>(maxX), right + 1.0f);
        // The build label: ink right of x 0.0078125 and below y 0.96875 of the window.
        std::uint32_t labelLit = 0, labelMinX = Width, labelMinY = Height;
        for (std::uint32_t y = static_cast<std::uint32_t>(0.95f * Height); y < Height; ++y)
            for (std::uint32_t x = 0; x < Width / 2; ++x)
                if (Lit(shown.At(x, y))) {
                    ++labelLit;
                    labelMinX = std::min(labelMinX, x);
                    labelMinY = std::min(labelMinY, y);
                }
        EXPECT_GT(labelLit, 50u);
        EXPECT_GE(labelMinX, static_cast<std::uint32_t>(0.0078125f * Width));
        EXPECT_LE(labelMinX, static_cast<std::uint32_t>(0.0078125f * Width) + 3);
        EXPECT_GE(labelMinY, static_cast<std::uint32_t>(0.96875f * Height));
    }
}

} // namespace
