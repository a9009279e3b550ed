/*
 * Builds the main menu in an emptied menu controller, lets a renderer draw it, and judges the
 * finished pixels. While a scene lives it replaces the program-wide game index, controller and
 * menu font set; its destructor puts the index and the controller back and clears the fonts. The
 * checks read pixels through a callback, so the same bounds serve whichever renderer made the
 * picture.
 */
#include "FrontPagePictures.h"

#include "core/AppState.h"
#include "menus/MenuDraw.h"
#include "menus/pages/MainMenu.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {
namespace {

namespace Menu = Engine::Menu;

bool Lit(std::uint32_t pixel) {
    return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 3 * 0x40;
}

} // namespace

MainMenuPictureScene::MainMenuPictureScene(int game) : savedGame_(Engine::Core::App().gameIndex) {
    Engine::Core::App().gameIndex = game;
    saved_ = std::move(Menu::Controller());
    // A moved-from controller has no promised contents, so a fresh one is assigned before anything
    // is built.
    Menu::Controller() = Menu::ControllerState{};
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Menu::ControllerState& c = Menu::Controller();
    c.menuLoader = &loader_;
    Engine::UI::ChildList widgets;
    c.page = std::make_unique<Engine::UI::Page>(std::move(Menu::BuildMainMenu(widgets)));
    c.currentId = Menu::MainMenuId;
    c.fade = 1.0f;
}

MainMenuPictureScene::~MainMenuPictureScene() {
    // The menus close while the scene's own controller is in place; restoring the saved one
    // afterwards also drops the pointer to loader_ before that member dies.
    Menu::CloseMenus();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Menu::Controller() = std::move(saved_);
    Engine::Core::App().gameIndex = savedGame_;
}

void MainMenuPictureScene::Draw(Engine::Render::UIFrame& frame) {
    Menu::Draw(frame);
}

void ExpectMainMenuPicture(int game, std::uint32_t width, std::uint32_t height,
                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const float column = game == 0 ? 480.0f / 640.0f : 220.0f / 640.0f;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Above the link (y 0.9229167), only the entries are lit (the logo has no texture here).
    std::uint32_t lit = 0, minX = width, maxX = 0;
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(0.92f * h); ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (Lit(at(x, y))) {
                ++lit;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // With nothing lit, minX stays at width and maxX at 0, which would satisfy both bounds below;
    // the count rules that out.
    EXPECT_GT(lit, 100u) << "the entries are drawn";
    // At 640 wide, with a pixel of slack, the bounds are 79 to 561 for game 0 and 209 to 431
    // otherwise.
    EXPECT_GE(static_cast<float>(minX), (0.5f - column * 0.5f) * w - 1.0f);
    EXPECT_LE(static_cast<float>(maxX), (0.5f + column * 0.5f) * w + 1.0f);
    // The build label: ink right of x 0.0078125 and below y 0.96875 of the window.
    std::uint32_t labelLit = 0, labelMinX = width, labelMinY = height;
    // The scan starts above the label's top, near row 456 against 465 of 480, so a label placed
    // too high is caught.
    for (std::uint32_t y = static_cast<std::uint32_t>(0.95f * h); y < height; ++y)
        for (std::uint32_t x = 0; x < width / 2; ++x)
            if (Lit(at(x, y))) {
                ++labelLit;
                labelMinX = std::min(labelMinX, x);
                labelMinY = std::min(labelMinY, y);
            }
    EXPECT_GT(labelLit, 10u) << "the label is drawn";
    EXPECT_GE(labelMinX, static_cast<std::uint32_t>(0.0078125f * w));
    EXPECT_LE(labelMinX, static_cast<std::uint32_t>(0.0078125f * w) + 3);
    EXPECT_GE(labelMinY, static_cast<std::uint32_t>(0.96875f * h));
}

} // namespace Karnwick::Testing
