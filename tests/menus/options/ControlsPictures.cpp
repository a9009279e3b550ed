/*
 * Puts the controls page into the process-wide menu controller with a key capture under way, and
 * judges finished pictures by their lit pixels. The scene's constructor moves the controller's
 * state aside, installs texts and a font set, and notes where the capturing key and the key below
 * it lie. Drawing goes through the controller, so a scene must be drawn before another one is
 * built. The checks then need only those two rectangles and a pixel reader for each picture.
 * Destruction closes the menus and puts the old state back.
 */
#include "ControlsPictures.h"

#include "input/InputServices.h"
#include "menus/MenuDraw.h"
#include "menus/PageFixture.h"
#include "menus/options/ControlsPage.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "text/MenuLocalization.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/BindingKey.h"
#include "ui/widgets/BindingList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {
namespace {

namespace Menu = Engine::Menu;

// Lit means that the three colour channels add up to more than 192; alpha is ignored. 0x404040
// adds up to exactly 192 and is dark, while 0xBCA07A gives 188 + 160 + 122 = 470 and is lit.
bool ControlsPixelLit(std::uint32_t pixel) {
    return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 3 * 0x40;
}

Engine::UI::Point ControlsRectCentre(const Engine::UI::Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

} // namespace

ControlsPictureScene::ControlsPictureScene(std::uint32_t tab) : bindings_(Engine::Input::DefaultBindings()) {
    InstallPageTexts();
    Engine::Input::Services::SetMenuTextLookup(
        [](std::string_view section, std::string_view key) { return Engine::Text::LookupMenuText(section, key); });
    // A scene built while another lives saves that one's state here, so scenes have to be
    // destroyed in the reverse order of their making, as locals are.
    saved_ = std::move(Menu::Controller());
    Menu::Controller() = Menu::ControllerState{};
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Menu::ControllerState& c = Menu::Controller();
    c.menuLoader = &loader_;
    auto page = std::make_unique<Engine::UI::Controls>();
    page->SelectTab(tab);
    Engine::UI::PointerState state;
    // A viewport of one by one makes the laid out rectangles come out in canvas units, which the
    // picture checks scale by the window size.
    state.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    page->Layout(state);
    const auto& rows = page->List()->Rows();
    const std::vector<Engine::UI::BindingListEntry> entries = Engine::UI::Controls::BindingListEntries();
    // Rows and entries are matched by index. Stopping one short of the end keeps rows[i + 1]
    // valid, and writing it as i + 1 < size also holds for an empty list, where size - 1 would
    // wrap round.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        if (entries[i].action == 0) {
            capturing = rows[i].keys[0]->rect;
            below = rows[i + 1].keys[0]->rect;
        }
    Engine::Platform::Event key;
    key.scancode = 40;
    key.kind = Engine::Platform::EventKind::KeyDown;
    page->HandleEvent(key, ControlsRectCentre(capturing));
    key.kind = Engine::Platform::EventKind::KeyUp;
    page->HandleEvent(key, ControlsRectCentre(capturing));
    c.page = std::move(page);
    c.currentId = 22;
    c.fade = 1.0f;
}

ControlsPictureScene::~ControlsPictureScene() {
    Engine::Input::Services::SetMenuTextLookup({});
    // The menus are closed while the scene's own state is still in the controller; the saved state
    // returns last, so the closing does not touch it.
    Menu::CloseMenus();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Menu::Controller() = std::move(saved_);
}

void ControlsPictureScene::Draw(Engine::Render::UIFrame& frame) {
    Menu::Draw(frame);
}

// The area is turned into whole pixels by truncation, with the far edges left out and clipped to
// the picture: x 0.25 and w 0.5 at a width of 640 cover columns 160 to 479.
double LitShare(std::uint32_t width, std::uint32_t height, const Engine::UI::Rect& area,
                const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const auto x0 = static_cast<std::uint32_t>(area.x * static_cast<float>(width));
    const auto y0 = static_cast<std::uint32_t>(area.y * static_cast<float>(height));
    const auto x1 = static_cast<std::uint32_t>((area.x + area.w) * static_cast<float>(width));
    const auto y1 = static_cast<std::uint32_t>((area.y + area.h) * static_cast<float>(height));
    std::uint32_t lit = 0, all = 0;
    for (std::uint32_t y = y0; y < y1 && y < height; ++y)
        for (std::uint32_t x = x0; x < x1 && x < width; ++x) {
            ++all;
            lit += ControlsPixelLit(at(x, y)) ? 1 : 0;
        }
    // An area without pixels gives 0.0, where the division would give NaN.
    return all == 0 ? 0.0 : static_cast<double>(lit) / all;
}

void ExpectControlsPictures(std::uint32_t width, std::uint32_t height, const ControlsPictureScene& keyboard,
                            const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& keyboardAt,
                            const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& gamepadAt) {
    // Below the navigation row of the right column: the icon and vibration rows, on the gamepad tab only.
    const Engine::UI::Rect lowerRight{0.62f, 0.6f, 0.36f, 0.18f};
    EXPECT_EQ(LitShare(width, height, lowerRight, keyboardAt), 0.0) << "no icon or vibration row";
    // In a 640 x 480 picture the area is 231 x 86 = 19866 pixels, so 0.2 percent asks for at least
    // 40 lit ones.
    EXPECT_GT(LitShare(width, height, lowerRight, gamepadAt), 0.002) << "the icon and vibration rows";
    // The binding list's labels fill the left of the body on both tabs.
    const Engine::UI::Rect labels{0.05f, 0.18f, 0.1f, 0.6f};
    EXPECT_GT(LitShare(width, height, labels, keyboardAt), 0.02);
    EXPECT_GT(LitShare(width, height, labels, gamepadAt), 0.02);
    // In the first game a capturing key writes its cursor in white, the others their binding in
    // 0xBCA07A: the brightest pixel of the capturing key is grey, the one of the key below is tan. The
    // keys' texts are about 10/480 of the canvas high: too small to tell colours apart in the shared GPU
    // window, so only a window of 480 lines or more is checked.
    if (height < 480)
        return;
    const auto brightest = [&](const Engine::UI::Rect& r) {
        // Starting from 0 with a strict comparison keeps the first of equally bright pixels. A
        // wholly black key returns 0, which then fails the lit check.
        std::uint32_t best = 0;
        int bestSum = 0;
        for (auto y = static_cast<std::uint32_t>(r.y * height); y < static_cast<std::uint32_t>((r.y + r.h) * height); ++y)
            for (auto x = static_cast<std::uint32_t>(r.x * width); x < static_cast<std::uint32_t>((r.x + r.w) * width); ++x) {
                const std::uint32_t pixel = keyboardAt(x, y);
                const int sum = static_cast<int>((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF));
                if (sum > bestSum) {
                    bestSum = sum;
                    best = pixel;
                }
            }
        return best;
    };
    // The channels become signed before the subtraction, so a bluish pixel gives a negative
    // number. White gives 0, within the 8 allowed for the cursor; 0xBCA07A gives 188 - 122 = 66,
    // above the 48 asked of the binding.
    const auto redOverBlue = [](std::uint32_t pixel) {
        return static_cast<int>(pixel >> 16 & 0xFF) - static_cast<int>(pixel & 0xFF);
    };
    const std::uint32_t cursor = brightest(keyboard.capturing);
    const std::uint32_t name = brightest(keyboard.below);
    EXPECT_TRUE(ControlsPixelLit(cursor)) << "the capture cursor is drawn";
    EXPECT_LE(std::abs(redOverBlue(cursor)), 8) << std::hex << cursor;
    EXPECT_TRUE(ControlsPixelLit(name)) << "the key below shows its binding";
    EXPECT_GE(redOverBlue(name), 0x30) << std::hex << name;
}

} // namespace Karnwick::Testing
