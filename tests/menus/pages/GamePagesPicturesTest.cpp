// The third game's in-game menu with its dust line, a combo page and a gallery with locked, priced and
// unlocked items (their images absent, so only the price caption shows), drawn by our own Direct3D 9 device's software
// rasteriser in DejaVuSans; the pictures are kept for people.
#include "menus/pages/ComboList.h"
#include "menus/pages/Gallery.h"
#include "menus/pages/InGamePages.h"
#include "menus/pages/Thumbnails.h"

#include "support/Dx9UiPicture.h"
#include "support/GamePageScope.h"
#include "support/MovieStateScope.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using namespace Karnwick::Testing;

constexpr std::uint32_t PictureWidth = 320;
constexpr std::uint32_t PictureHeight = 240;

struct SansMenuFont {
    SansMenuFont() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
            std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    }
    ~SansMenuFont() { Engine::UI::ClearFontSets(); }
};

TestImage DrawPage(Engine::UI::Page& page) {
    Engine::UI::PointerState pointer;
    pointer.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    page.Layout(pointer);
    TestImage picture = DrawUiPictureDx9(PictureWidth, PictureHeight, [&](Engine::Render::UIFrame& frame) {
        page.Draw({&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f});
        Engine::UI::EndTextFrame();
    });
    return picture;
}

// Pixels inside the canvas rectangle that match.
int Count(const TestImage& picture, const Engine::UI::Rect& r, const std::function<bool(std::uint32_t)>& match) {
    int count = 0;
    for (auto y = static_cast<std::uint32_t>(r.y * PictureHeight); y < (r.y + r.h) * PictureHeight && y < PictureHeight; ++y)
        for (auto x = static_cast<std::uint32_t>(r.x * PictureWidth); x < (r.x + r.w) * PictureWidth && x < PictureWidth; ++x)
            count += match(picture.At(x, y)) ? 1 : 0;
    return count;
}

bool Orange(std::uint32_t c) {
    const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r > 200 && g > 120 && g < 210 && b < 150;
}
bool Light(std::uint32_t c) {
    return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) > 180;
}
bool Lit(std::uint32_t c) {
    return (c & 0xFFFFFFu) != 0;
}

TEST(GamePagesPictures, TheThirdGamesInGameMenuShowsItsEntriesAndTheDustLineAtTheRight) {
    GamePageScope scope(2);
    const SansMenuFont font;
    Engine::Menu::DustCredits() = 600;
    const std::unique_ptr<Engine::UI::Page> page = Engine::Menu::MakeInGameMenuPage();
    const TestImage picture = DrawPage(*page);
    picture.Write("dx9-menu-in-game-third");
    EXPECT_GT(Count(picture, {0.5f, 0.85f, 0.5f, 0.15f}, Orange), 0) << "the dust line, right-aligned in the footer";
    EXPECT_EQ(Count(picture, {0.0f, 0.85f, 0.45f, 0.15f}, Orange), 0);
    EXPECT_GT(Count(picture, {0.3f, 0.15f, 0.4f, 0.7f}, Light), 0) << "the entries in the centred column";
    EXPECT_EQ(Count(picture, {0.0f, 0.15f, 0.2f, 0.7f}, Lit), 0) << "nothing beside the column";
}

TEST(GamePagesPictures, AGalleryShowsThePriceOfALockedItemAndNothingForMissingImages) {
    GamePageScope scope(2);
    MovieStateScope movies(2);
    const SansMenuFont font;
    Engine::Menu::DustCredits() = 600;
    Engine::UI::Gallery page(10, std::nullopt); // items 0-5 open at 600 credits, 6-14 priced 900 to 1500
    const TestImage picture = DrawPage(page);
    picture.Write("dx9-menu-gallery-third");
    const Engine::UI::Rect open = page.Grid().Slot(0).rect;
    const Engine::UI::Rect priced = page.Grid().Slot(6).rect;
    ASSERT_GT(priced.w, 0.0f);
    EXPECT_EQ(Count(picture, open, Lit), 0) << "an open item without its image draws nothing";
    EXPECT_GT(Count(picture, priced, Light), 0) << "the price caption";
}

TEST(GamePagesPictures, AComboPageShowsItsRedHeadingsAndTheMoveColumnsInTheBody) {
    GamePageScope scope(2);
    const SansMenuFont font;
    GamePageScope::SetMenuTexts({{"P_Combo_1", "Title", "Combos"},
                                 {"P_Combo_1", "SubTitle", "Hands"},
                                 {"P_Combo_1", "RightHand", "RIGHT HAND"},
                                 {"P_Combo_1", "Move Keys", "X X Y\nY Y X"},
                                 {"P_Combo_1", "Description", "Slash\nSweep"},
                                 {"P_Combo_1", "LeftHand", "LEFT HAND"}});
    Engine::UI::ComboList page;
    const TestImage picture = DrawPage(page);
    picture.Write("dx9-menu-combo-third");
    const auto red = [](std::uint32_t c) {
        const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        return r > 180 && g < 120 && b < 120;
    };
    EXPECT_GT(Count(picture, {0.0625f, 0.2270833f, 0.875f, 0.6395833f}, red), 0) << "the headings";
    const auto grey = [](std::uint32_t c) {
        const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        return r > 90 && std::abs(r - g) < 30 && std::abs(g - b) < 30;
    };
    EXPECT_GT(Count(picture, {0.0625f, 0.2270833f, 0.4f, 0.6395833f}, grey), 0) << "the move keys (small white text)";
    EXPECT_GT(Count(picture, {0.4625f, 0.2270833f, 0.475f, 0.6395833f}, grey), 0) << "the descriptions";
    EXPECT_EQ(Count(picture, {0.0f, 0.0f, 0.04f, 1.0f}, Lit), 0) << "nothing left of the frame";
}

} // namespace
