/*
 * Sets up global menu state so that the Language page can be drawn on its own, and judges the
 * resulting picture. The scene's constructor fills the language lists, the menu font set and the
 * controller; its destructor clears the fonts and the subtitle list and gives the controller its
 * former state back. Draw passes the frame to the menus, which work from that state, so a scene
 * must live until its picture is drawn. The check reads pixels through a callback and so does not
 * depend on the renderer.
 */
#include "menus/options/LanguagePictures.h"

#include "menus/MenuDraw.h"
#include "menus/PageFixture.h"
#include "menus/options/LanguagePage.h"
#include "subtitles/Subtitles.h"
#include "support/TrueTypeFonts.h"
#include "text/TextLanguages.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {
namespace {

namespace Menu = Engine::Menu;

// Sums the three colour channels and ignores alpha. The sum must exceed 192: 0xFF404040 gives
// exactly 192 and is dark, 0xFF414141 gives 195 and is lit.
bool Lit(std::uint32_t pixel) {
    return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 3 * 0x40;
}

} // namespace

LanguagePictureScene::LanguagePictureScene() {
    InstallPageTexts();
    Engine::Text::TextLanguages() = {{"English", "English", 0, {}, {}, {}, {}},
                                     {"French", "Fran{E7}ais", 1, {}, {}, {}, {}}};
    Engine::Subtitles::SubtitleLanguages() = {{"Alpha", "Alpha/hlm.json"}};
    // Moved out before the fresh state is assigned, so the destructor can put it back.
    saved_ = std::move(Menu::Controller());
    Menu::Controller() = Menu::ControllerState{};
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Menu::ControllerState& c = Menu::Controller();
    c.menuLoader = &loader_;
    c.page = std::make_unique<Engine::UI::LanguageOptions>();
    c.currentId = 26;
    c.fade = 1.0f;
}

LanguagePictureScene::~LanguagePictureScene() {
    Menu::CloseMenus();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Engine::Subtitles::SubtitleLanguages().clear();
    // Replaces the state whose menuLoader points at loader_, before that member is destroyed.
    Menu::Controller() = std::move(saved_);
}

void LanguagePictureScene::Draw(Engine::Render::UIFrame& frame) {
    Menu::Draw(frame);
}

void ExpectLanguagePicture(std::uint32_t width, std::uint32_t height,
                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    // The options body is at most 0.8078125 of the canvas wide, centred: every row between the title
    // (above 0.2 of the height) and the footer (below 0.85) lies within it.
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float body = 0.8078125f;
    // With no lit pixel minX stays at the width and maxX at 0, which pass both edge checks; the
    // lit count is what fails then.
    std::uint32_t lit = 0, minX = width, maxX = 0;
    std::vector<std::uint32_t> litRows(height, 0);
    for (std::uint32_t y = static_cast<std::uint32_t>(0.2f * h); y < static_cast<std::uint32_t>(0.85f * h);
         ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (Lit(at(x, y))) {
                ++lit;
                ++litRows[y];
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // 500 lit pixels in a 640 x 480 picture, in proportion to the area in others.
    EXPECT_GT(static_cast<float>(lit), 500.0f * w * h / (640.0f * 480.0f)) << "the rows are drawn";
    // At a width of 640 the body runs from 61.5 to 578.5, and one pixel of slack allows 60.5 to
    // 579.5.
    EXPECT_GE(static_cast<float>(minX), (0.5f - body * 0.5f) * w - 1.0f);
    EXPECT_LE(static_cast<float>(maxX), (0.5f + body * 0.5f) * w + 1.0f);
    // Five rows (language, subtitles, speakers, size, backdrop): bands of lit lines separated by dark ones.
    int bands = 0;
    // A band is counted where a lit line follows a dark one. Lines outside the scanned part keep a
    // count of 0, so title and footer add none.
    bool inBand = false;
    for (std::uint32_t y = 0; y < height; ++y) {
        const bool any = litRows[y] > 0;
        if (any && !inBand)
            ++bands;
        inBand = any;
    }
    EXPECT_EQ(bands, 5);
}

} // namespace Karnwick::Testing
