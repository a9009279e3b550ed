// The third game's in-game menu with its dust line, a combo page and a gallery with locked, priced and
// unlocked items (their images absent, so only the price caption shows), drawn by our own Direct3D 9 device's
// software rasteriser in DejaVuSans; the pictures are kept for people.
#include "menus/pages/InGamePages.h"

#include "GamePagesPictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GamePageScope.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using namespace Karnwick::Testing;

// A 4:3 window, so the canvas fills it and canvas fractions turn straight into pixels: the footer
// at 0.85 starts at row 204. A width of 320 also selects the stricter branches in
// GamePageScene::Expect.
constexpr std::uint32_t PictureWidth = 320;
constexpr std::uint32_t PictureHeight = 240;

// Must be declared before the page that uses it; locals die in reverse order, so the fonts are
// cleared after the page is gone.
struct SansMenuFont {
    SansMenuFont() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
            std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    }
    ~SansMenuFont() { Engine::UI::ClearFontSets(); }
};

// Lays the page out once, then draws it over the same whole-window rectangle. The two must agree,
// or the page would be drawn in a different place from where it was arranged.
TestImage DrawPage(Engine::UI::Page& page) {
    Engine::UI::PointerState pointer;
    pointer.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    page.Layout(pointer);
    TestImage picture = DrawUiPictureDx9(PictureWidth, PictureHeight, [&](Engine::Render::UIFrame& frame) {
        page.Draw({&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f});
        // Ends the text frame inside the callback, so it closes with the frame it belongs to.
        Engine::UI::EndTextFrame();
    });
    return picture;
}

// Pixels inside the canvas rectangle that match.
int Count(const TestImage& picture, const Engine::UI::Rect& r,
          const std::function<bool(std::uint32_t)>& match) {
    int count = 0;
    // The rectangle {0.5, 0.85, 0.5, 0.15} covers columns 160 to 319 and rows 204 to 239. The
    // comparison with the picture's size stops the loop there even if rounding lifts the sum of
    // start and size above 1.
    for (auto y = static_cast<std::uint32_t>(r.y * PictureHeight);
         y < (r.y + r.h) * PictureHeight && y < PictureHeight; ++y)
        for (auto x = static_cast<std::uint32_t>(r.x * PictureWidth);
             x < (r.x + r.w) * PictureWidth && x < PictureWidth; ++x)
            count += match(picture.At(x, y)) ? 1 : 0;
    return count;
}

// Takes the dust line near full strength: 255, 180, 100 passes, while white fails on both g and b.
// A pixel blended half with black fails on r, so the line must have some solid pixels at this
// size.
bool Orange(std::uint32_t c) {
    const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r > 200 && g > 120 && g < 210 && b < 150;
}
bool Light(std::uint32_t c) {
    return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) > 180;
}
// Ignores alpha, so the opaque black background is not lit.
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
    EXPECT_GT(Count(picture, {0.5f, 0.85f, 0.5f, 0.15f}, Orange), 0)
        << "the dust line, right-aligned in the footer";
    // Stops at 0.45, leaving columns 144 to 159 unchecked between the two footer areas.
    EXPECT_EQ(Count(picture, {0.0f, 0.85f, 0.45f, 0.15f}, Orange), 0);
    EXPECT_GT(Count(picture, {0.3f, 0.15f, 0.4f, 0.7f}, Light), 0) << "the entries in the centred column";
    // Uses Lit rather than Light, so even a faint pixel in columns 0 to 63 fails the test.
    EXPECT_EQ(Count(picture, {0.0f, 0.15f, 0.2f, 0.7f}, Lit), 0) << "nothing beside the column";
}

TEST(GamePagesPictures, AGalleryShowsThePriceOfALockedItemAndNothingForMissingImages) {
    GamePageScene scene(GamePagePicture::Gallery);
    const TestImage picture = DrawUiPictureDx9(PictureWidth, PictureHeight,
                                               [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    picture.Write("dx9-menu-gallery-third");
    // Reads the picture just drawn; the scene's layout from that draw supplies the slot
    // rectangles. At 320 pixels the caption must reach SceneLight's 180 in each channel.
    scene.Expect(PictureWidth, PictureHeight,
                 [&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
}

TEST(GamePagesPictures, AComboPageShowsItsRedHeadingsAndTheMoveColumnsInTheBody) {
    GamePageScene scene(GamePagePicture::Combo);
    const TestImage picture = DrawUiPictureDx9(PictureWidth, PictureHeight,
                                               [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    picture.Write("dx9-menu-combo-third");
    // At this width the empty band left of the frame is columns 0 to 12, and one lit pixel in it
    // is a failure.
    scene.Expect(PictureWidth, PictureHeight,
                 [&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
}

} // namespace
