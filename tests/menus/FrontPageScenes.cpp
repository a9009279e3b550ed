/*
 * Sets up one front page at a time with fixed texts, fonts and images, draws it through the menus,
 * and checks where its ink falls. The constructor fills the shared controller, and for some pages
 * the profile list or texture store, and the destructor undoes what that page needed. Draw lays
 * the page out for the frame's size before drawing, so one scene can be drawn repeatedly. The
 * checks turn pixels into canvas fractions, which lets the same expectations hold for pictures of
 * different sizes.
 */
#include "FrontPageScenes.h"

#include "menus/MenuDraw.h"
#include "menus/pages/MainMenu.h"
#include "menus/pages/ProfilePages.h"
#include "menus/pages/TutorialPages.h"
#include "profiles/ProfileList.h"
#include "resources/textures/TextureStore.h"
#include "support/PageHarness.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {
namespace front_page_scenes {

namespace Menu = Engine::Menu;
namespace UI = Engine::UI;
namespace tx = Engine::Resource::Textures;

constexpr std::uint32_t FrontLogoTop = 0xFFFF0000u;    // red
constexpr std::uint32_t FrontLogoBottom = 0xFF0000FFu; // blue
// The constructor stores the two-tone texture under this key for the second game's logo, and the
// destructor removes it by the same key.
constexpr std::uint32_t SecondGameLogoKey = 0xAC0011ECu;

// Canvas rectangles of the standard frame: x 25/640, y 15/480, 590 x 442 units; the header band is
// the title's 38-unit minimum, the footer band its 32-unit minimum.
constexpr UI::Rect FrontFrame{0.0390625f, 0.03125f, 0.921875f, 0.9208333f};
// In canvas units this is 15 + 38 = 53 of 480.
constexpr float FrontHeaderBottom = 0.03125f + 0.0791667f;
// In canvas units this is 15 + 442 - 32 = 425 of 480.
constexpr float FrontFooterTop = 0.03125f + 0.9208333f - 0.0666667f;

// The sum of the three colour channels must exceed 192, and alpha is ignored. Grey 0x404040 sums
// to exactly 192 and is not ink, while pure red or blue sums to 255 and is.
bool FrontInked(std::uint32_t pixel) {
    return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 3 * 0x40;
}

// The lit pixels of a canvas band, as a box in canvas units.
struct FrontInk {
    int count = 0;
    // The starting values lie outside the canvas on the wrong sides, so the first lit pixel
    // replaces all four. An empty band keeps them and would pass a plain minimum or maximum bound,
    // so callers check the count as well.
    float minX = 2.0f, maxX = -1.0f, minY = 2.0f, maxY = -1.0f;
};

FrontInk FrontInkIn(std::uint32_t width, std::uint32_t height, const PixelReader& at, const UI::Rect& band) {
    const UI::Rect vp = CanvasViewport(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    FrontInk ink;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Pixel centres are used, hence the half. If the viewport covers a 640-wide picture,
            // pixel 25 lies at 25.5/640, just inside the frame's left edge at 25/640.
            const float cx = ((static_cast<float>(x) + 0.5f) / w - vp.x) / vp.w;
            const float cy = ((static_cast<float>(y) + 0.5f) / h - vp.y) / vp.h;
            // The band includes its left and top edges but not its right and bottom ones, so a
            // pixel on the border of two adjoining bands is counted in one of them.
            if (cx < band.x || cx >= band.x + band.w || cy < band.y || cy >= band.y + band.h ||
                !FrontInked(at(x, y)))
                continue;
            ++ink.count;
            ink.minX = std::min(ink.minX, cx);
            ink.maxX = std::max(ink.maxX, cx);
            ink.minY = std::min(ink.minY, cy);
            ink.maxY = std::max(ink.maxY, cy);
        }
    return ink;
}

// The reverse of the mapping in FrontInkIn: a canvas point becomes the pixel that contains it. The
// result is truncated, so with a viewport that fills the picture cx and cy must stay below 1, or
// the pixel would lie outside it.
std::uint32_t FrontCanvasPixel(std::uint32_t width, std::uint32_t height, const PixelReader& at, float cx,
                               float cy) {
    const UI::Rect vp = CanvasViewport(width, height);
    return at(static_cast<std::uint32_t>((vp.x + vp.w * cx) * static_cast<float>(width)),
              static_cast<std::uint32_t>((vp.y + vp.h * cy) * static_cast<float>(height)));
}

// Compares blue, green and red separately and leaves alpha out. A channel may differ by up to 16,
// so 0xEF passes for 0xFF and 0xEE does not.
bool FrontNear(std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(actual >> shift & 0xFF) - static_cast<int>(expected >> shift & 0xFF)) >
            16)
            return false;
    return true;
}

// Ink counts are given for a 640 x 480 picture and scaled to the picture's area.
float FrontArea(std::uint32_t width, std::uint32_t height) {
    // A 1280 x 960 picture gives 4, so a threshold of 100 lit pixels becomes 400 there.
    return static_cast<float>(width * height) / (640.0f * 480.0f);
}

// One canvas unit of slack for a shadow or a pixel's rounding.
constexpr float FrontSlack = 3.0f / 640.0f;

void FrontExpectInsideFrame(std::uint32_t width, std::uint32_t height, const PixelReader& at) {
    const FrontInk all = FrontInkIn(width, height, at, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_GT(static_cast<float>(all.count), 100.0f * FrontArea(width, height));
    EXPECT_GE(all.minX, FrontFrame.x - FrontSlack);
    EXPECT_LE(all.maxX, FrontFrame.x + FrontFrame.w + FrontSlack);
    EXPECT_GE(all.minY, FrontFrame.y - FrontSlack);
    EXPECT_LE(all.maxY, FrontFrame.y + FrontFrame.h + FrontSlack);
    // The title is left-aligned in the header band, from the frame's left edge.
    const FrontInk title = FrontInkIn(width, height, at, {0.0f, 0.0f, 1.0f, FrontHeaderBottom});
    EXPECT_GT(static_cast<float>(title.count), 20.0f * FrontArea(width, height)) << "the title";
    // Unlike the frame check above, this also fails when the title starts too far to the right.
    EXPECT_NEAR(title.minX, FrontFrame.x, 4.0f / 640.0f);
    EXPECT_LT(title.maxX, 0.5f);
}

} // namespace front_page_scenes

// Members are initialised in the order they are declared, so game_ is settled before scope_ is
// built from it. A game given with a page other than the main menu is ignored.
FrontPageScene::FrontPageScene(FrontPage page, int game)
    : page_(page), game_(page == FrontPage::MainMenuWithLogo ? game : 0), scope_(game_) {
    using namespace front_page_scenes;
    UI::FontSets()[UI::MenuFontSet] =
        std::make_unique<UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    UI::ClearTextureCache();
    GamePageScope::SetMenuTexts({{"P_ProfileMenu", "Title", "Profiles"},
                                 {"P_ProfileMenu", "CreateNew", "New"},
                                 {"P_ProfileMenu", "Delete", "Delete"},
                                 {"P_ProfileMenu", "Select", "Select"},
                                 {"P_ProfileMenu", "Quit", "Quit"},
                                 {"P_CreateProfile", "Title", "New profile"},
                                 {"P_CreateProfile", "Create", "Create"},
                                 {"P_CreateProfile", "Back", "Back"},
                                 {"P_CreateProfile", "Quit", "Quit"},
                                 {"P_MessageBox", "OK", "OK"},
                                 {"P_MainMenu", "NewGame", "New game"},
                                 {"P_MainMenu", "LoadGame", "Load game"},
                                 {"P_MainMenu", "Options", "Options"},
                                 {"P_MainMenu", "Back", "Back"},
                                 {"P_MainMenu", "Credits", "Credits"},
                                 {"P_MainMenu", "ExtraFeatures", "Extras"},
                                 {"P_MainMenu", "Quit", "Quit"}});
    Menu::ControllerState& c = Menu::Controller();
    switch (page_) {
    case FrontPage::ProfileList:
        // These two entries are the rows whose ink Expect looks for in the body; the destructor
        // clears the list again.
        Engine::Profiles::DiscoveredProfiles() = {{"Ann", "VURHollowProfiles/Ann/Profile.DAT", 0},
                                                  {"Bob", "VURHollowProfiles/Bob/Profile.DAT", 0}};
        c.page = std::make_unique<UI::ProfileSelection>();
        c.currentId = 0;
        break;
    case FrontPage::NewProfile: {
        // The page is held by its own type until the name is typed, and then handed to the
        // controller as a general page.
        auto created = std::make_unique<UI::NewProfile>();
        created->name->InsertText("Ann");
        c.page = std::move(created);
        c.currentId = 1;
        break;
    }
    case FrontPage::MessageBox:
        c.page = std::make_unique<UI::Page>(Menu::BuildMessageBox(44, 0x10000));
        c.currentId = 44;
        break;
    case FrontPage::MainMenuWithLogo: {
        if (game_ == 0) {
            images_.AddMenuImage(1, 8, 4, FrontLogoTop,
                                 FrontLogoBottom); // 2:1, fitted with its aspect ratio kept
        } else {
            // Noted before CreateStore, because it must tell whether a store was there beforehand;
            // the destructor takes down the whole store only when it was not.
            ownStore_ = tx::CurrentStore() == nullptr;
            tx::CreateStore();
            // Game textures keep their rows bottom up: the rows stored first show at the bottom.
            tx::InsertTexture(std::make_unique<tx::Texture>(
                TwoToneTexture(SecondGameLogoKey, 8, 4, FrontLogoBottom, FrontLogoTop)));
        }
        UI::ChildList widgets;
        c.page = std::make_unique<UI::Page>(std::move(Menu::BuildMainMenu(widgets)));
        c.currentId = Menu::MainMenuId;
        break;
    }
    }
    // The controller keeps a plain pointer to this member, so the scene must outlive any drawing
    // of its page.
    c.menuLoader = &loader_;
    c.fade = 1.0f;
}

FrontPageScene::~FrontPageScene() {
    // The page goes first, while the fonts, the texture cache and the scene's loader and images
    // still exist. Those members are destroyed after this body has run.
    Engine::Menu::Controller().page.reset();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Engine::UI::ClearTextureCache();
    if (page_ == FrontPage::ProfileList)
        Engine::Profiles::ClearProfiles();
    if (page_ == FrontPage::MainMenuWithLogo && game_ != 0) {
        // Destroying the scene's own store takes the logo with it; in a store that was already
        // there just the logo is removed, and other textures stay.
        if (ownStore_)
            Engine::Resource::Textures::DestroyStore();
        else
            Engine::Resource::Textures::RemoveTexture(front_page_scenes::SecondGameLogoKey);
    }
}

void FrontPageScene::Draw(Engine::Render::UIFrame& frame) {
    Engine::UI::PointerState pointer;
    // The viewport is worked out afresh for each frame, because the same scene may be drawn by two
    // renderers in turn.
    pointer.viewport = CanvasViewport(frame.width, frame.height);
    Engine::Menu::Controller().page->Layout(pointer);
    Engine::Menu::Draw(frame);
}

void FrontPageScene::Expect(std::uint32_t width, std::uint32_t height, const PixelReader& at) const {
    using namespace front_page_scenes;
    switch (page_) {
    case FrontPage::ProfileList: {
        FrontExpectInsideFrame(width, height, at);
        // The footer: "Select" in the left half, "Quit" right-aligned to the frame's right edge.
        const UI::Rect footer{0.0f, FrontFooterTop, 1.0f, 1.0f - FrontFooterTop};
        const FrontInk left = FrontInkIn(width, height, at, {0.0f, FrontFooterTop, 0.5f, footer.h});
        const FrontInk right = FrontInkIn(width, height, at, {0.5f, FrontFooterTop, 0.5f, footer.h});
        EXPECT_GT(static_cast<float>(left.count), 20.0f * FrontArea(width, height)) << "Select";
        // Left-aligned (a button glyph may come first): centred in its half it would start near 165 units.
        EXPECT_GE(left.minX, FrontFrame.x - FrontSlack);
        // The 30 units leave room for a glyph before the text.
        EXPECT_LE(left.minX, FrontFrame.x + 30.0f / 640.0f) << "Select starts at the frame's left";
        EXPECT_GT(static_cast<float>(right.count), 20.0f * FrontArea(width, height)) << "Quit";
        EXPECT_NEAR(right.maxX, FrontFrame.x + FrontFrame.w, 6.0f / 640.0f)
            << "Quit ends at the frame's right";
        // The body between header and footer holds the two rows and the two buttons.
        const FrontInk body = FrontInkIn(width, height, at,
                                         {0.0f, FrontHeaderBottom, 1.0f, FrontFooterTop - FrontHeaderBottom});
        EXPECT_GT(static_cast<float>(body.count), 100.0f * FrontArea(width, height));
        break;
    }
    case FrontPage::NewProfile: {
        FrontExpectInsideFrame(width, height, at);
        // The body column is 340 units wide, centred in the frame: x 150..490 of 640.
        const FrontInk body = FrontInkIn(
            width, height, at,
            {0.0f, FrontHeaderBottom + FrontSlack, 1.0f, FrontFooterTop - FrontHeaderBottom - FrontSlack});
        // The slack is taken off the band's height as well as added to its top, so the band still
        // ends at the footer, and a title shadow just under the header is not taken for body ink.
        EXPECT_GT(static_cast<float>(body.count), 40.0f * FrontArea(width, height))
            << "the typed name and Create";
        // The frame's centre is 25 + 295 = 320, and half the column is 170, which gives 150 and
        // 490.
        EXPECT_GE(body.minX, 150.0f / 640.0f - FrontSlack);
        EXPECT_LE(body.maxX, 490.0f / 640.0f + FrontSlack);
        break;
    }
    case FrontPage::MessageBox: {
        // The popup's container: placement (40, 24, 560, 432), centred both ways; its texts centred.
        const FrontInk all = FrontInkIn(width, height, at, {0.0f, 0.0f, 1.0f, 1.0f});
        // This count carries the other checks: with no ink the box keeps 2 and -1, whose middle is
        // exactly 0.5, so an empty picture would pass as centred.
        EXPECT_GT(static_cast<float>(all.count), 100.0f * FrontArea(width, height)) << "the message and OK";
        // The placement as fractions: 40/640 and 600/640 across, 24/480 and 456/480 down.
        EXPECT_GE(all.minX, 0.0625f);
        EXPECT_LE(all.maxX, 0.9375f);
        EXPECT_GE(all.minY, 0.05f);
        EXPECT_LE(all.maxY, 0.95f);
        EXPECT_NEAR((all.minX + all.maxX) * 0.5f, 0.5f, 4.0f / 640.0f) << "centred across";
        EXPECT_NEAR((all.minY + all.maxY) * 0.5f, 0.5f, 12.0f / 480.0f) << "centred down";
        break;
    }
    case FrontPage::MainMenuWithLogo: {
        // The logo rectangle: 480 x 137 units, the header centred in the frame at its top: x 80..560,
        // y 15..152. The first game fits its 2:1 image into it (274 x 137 units, x 183..457); the
        // second stretches it over the whole rectangle.
        const float top = 15.0f / 480.0f, bottom = 152.0f / 480.0f;
        const float left = (game_ == 0 ? 183.0f : 80.0f) / 640.0f;
        const float right = (game_ == 0 ? 457.0f : 560.0f) / 640.0f;
        // Four canvas units each way; the fractions differ because the canvas is 640 units wide
        // but 480 high.
        const float in = 4.0f / 640.0f, down = 4.0f / 480.0f;
        // A quarter and three quarters down are about 49 and 118 units, well clear of the colour
        // change near 83.5, where filtering may mix red and blue.
        const float upper = top + (bottom - top) * 0.25f, lower = top + (bottom - top) * 0.75f;
        for (const float x : {left + in, (left + right) * 0.5f, right - in}) {
            EXPECT_TRUE(FrontNear(FrontCanvasPixel(width, height, at, x, upper), FrontLogoTop)) << x;
            EXPECT_TRUE(FrontNear(FrontCanvasPixel(width, height, at, x, lower), FrontLogoBottom)) << x;
        }
        EXPECT_TRUE(FrontNear(FrontCanvasPixel(width, height, at, 0.5f, top + down), FrontLogoTop));
        EXPECT_TRUE(FrontNear(FrontCanvasPixel(width, height, at, 0.5f, bottom - down), FrontLogoBottom));
        // These points tell the two fits apart: in the first game they lie at 179 and 461 units,
        // which a logo stretched over 80 to 560 would cover.
        for (const float x : {left - in, right + in})
            for (const float y : {upper, lower})
                EXPECT_FALSE(FrontInked(FrontCanvasPixel(width, height, at, x, y)))
                    << "beside the logo at " << x;
        EXPECT_FALSE(FrontInked(FrontCanvasPixel(width, height, at, 0.5f, top - down))) << "above the logo";
        break;
    }
    }
}

} // namespace Karnwick::Testing
