/*
 * Builds one page of the third game, a combo list or a gallery, draws it into a caller's UI frame
 * and judges the finished picture by counting matching pixels in canvas rectangles. The
 * constructor fills the global font sets, the dust credits and, for the combo page, the menu texts
 * before it makes the page; the destructor drops the page before the fonts. Draw lays the page out
 * each time, and Expect takes the gallery's slot rectangles from that same page, so callers draw
 * first and check afterwards.
 */
#include "GamePagesPictures.h"

#include "menus/Unlocks.h"
#include "menus/pages/ComboList.h"
#include "menus/pages/Gallery.h"
#include "menus/pages/Thumbnails.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {
namespace game_page_scene_spots {

using Reader = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;

// Pixels inside the canvas rectangle that match.
int SceneCount(std::uint32_t width, std::uint32_t height, const Reader& at, const Engine::UI::Rect& r,
               const std::function<bool(std::uint32_t)>& match) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    int count = 0;
    // The start is cut down to a whole pixel and the end is compared as a float, so a pixel that
    // an edge cuts is counted: x 0 and width 0.04 at 320 pixels cover columns 0 to 12, as 12 <
    // 12.8. The second bound keeps the reader inside the picture when a rectangle reaches past 1.
    for (auto y = static_cast<std::uint32_t>(r.y * h); y < (r.y + r.h) * h && y < height; ++y)
        for (auto x = static_cast<std::uint32_t>(r.x * w); x < (r.x + r.w) * w && x < width; ++x)
            count += match(at(x, y)) ? 1 : 0;
    return count;
}

bool SceneLight(std::uint32_t c) {
    return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) > 180;
}
// Lower bar than SceneLight for text thinned by blending: a grey of 150 passes here and fails
// there.
bool SceneBright(std::uint32_t c) {
    return (c >> 16 & 0xFF) > 120 && (c >> 8 & 0xFF) > 120 && (c & 0xFF) > 120;
}
// The mask drops alpha, so opaque black (0xFF000000) counts as unlit.
bool SceneLit(std::uint32_t c) {
    return (c & 0xFFFFFFu) != 0;
}
bool SceneRed(std::uint32_t c) {
    const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r > 180 && g < 120 && b < 120;
}
// The channels are signed ints so that their differences can go below zero before std::abs. A dim
// 0x606060 passes (96 > 90); pure red fails because r - g is 255.
bool SceneGrey(std::uint32_t c) {
    const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r > 90 && std::abs(r - g) < 30 && std::abs(g - b) < 30;
}

} // namespace game_page_scene_spots

// The scope members are constructed before this body runs, so the font, credits and texts are set
// with the third game's scope already in place.
GamePageScene::GamePageScene(GamePagePicture picture) : picture_(picture) {
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Engine::Menu::DustCredits() = 600;
    if (picture_ == GamePagePicture::Combo) {
        GamePageScope::SetMenuTexts({{"P_Combo_1", "Title", "Combos"},
                                     {"P_Combo_1", "SubTitle", "Hands"},
                                     {"P_Combo_1", "RightHand", "RIGHT HAND"},
                                     {"P_Combo_1", "Move Keys", "X X Y\nY Y X"},
                                     {"P_Combo_1", "Description", "Slash\nSweep"},
                                     {"P_Combo_1", "LeftHand", "LEFT HAND"}});
        page_ = std::make_unique<Engine::UI::ComboList>();
    } else {
        // Items 0-5 open at 600 credits, 6-14 priced 900 to 1500.
        page_ = std::make_unique<Engine::UI::Gallery>(10, std::nullopt);
    }
}

// The page goes while the fonts and, as members die after this body, the scopes still exist.
GamePageScene::~GamePageScene() {
    page_.reset();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
}

void GamePageScene::Draw(Engine::Render::UIFrame& frame) {
    Engine::UI::PointerState pointer;
    pointer.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    page_->Layout(pointer);
    page_->Draw({&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f});
    Engine::UI::EndTextFrame();
}

void GamePageScene::Expect(std::uint32_t width, std::uint32_t height,
                           const game_page_scene_spots::Reader& at) const {
    using namespace game_page_scene_spots;
    if (picture_ == GamePagePicture::Combo) {
        EXPECT_GT(SceneCount(width, height, at, {0.0625f, 0.2270833f, 0.875f, 0.6395833f}, SceneRed), 0)
            << "the headings";
        EXPECT_GT(SceneCount(width, height, at, {0.0625f, 0.2270833f, 0.4f, 0.6395833f}, SceneGrey), 0)
            << "the move keys (small white text)";
        EXPECT_GT(SceneCount(width, height, at, {0.4625f, 0.2270833f, 0.475f, 0.6395833f}, SceneGrey), 0)
            << "the descriptions";
        // The frame starts at x 25/640; below 320 pixels across the band stops short of the pixel the
        // frame's edge cuts.
        const float left = width >= 320 ? 0.04f : 0.035f;
        EXPECT_EQ(SceneCount(width, height, at, {0.0f, 0.0f, left, 1.0f}, SceneLit), 0)
            << "nothing left of the frame";
        return;
    }
    // The cast holds because the constructor makes a Gallery for the one other picture kind.
    const auto& gallery = static_cast<const Engine::UI::Gallery&>(*page_);
    const Engine::UI::Rect open = gallery.Grid().Slot(0).rect;
    const Engine::UI::Rect priced = gallery.Grid().Slot(6).rect;
    // Stops here if the grid has no laid-out slots, since an empty rectangle would let the check
    // for unlit pixels pass without reading one.
    ASSERT_GT(priced.w, 0.0f);
    EXPECT_EQ(SceneCount(width, height, at, open, SceneLit), 0)
        << "an open item without its image draws nothing";
    // The white caption, blended below 320 pixels across.
    EXPECT_GT(SceneCount(width, height, at, priced, width >= 320 ? SceneLight : SceneBright), 0)
        << "the price caption";
}

} // namespace Karnwick::Testing
