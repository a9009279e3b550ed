/*
 * Builds a menu state by hand, has the controller draw it and checks single pixels of the result.
 * The scene swaps its own controller state in for its lifetime, so one scene should end before the
 * next begins. No tick runs, which keeps the fade at the given value. The expected spots come from
 * the same viewport calculation that places the pointer, so the checks fit any window size.
 */
#include "MenuPictures.h"

#include "core/AppState.h"
#include "menus/Canvas.h"
#include "menus/MenuDraw.h"
#include "menus/PageFactory.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace Karnwick::Testing {
namespace {

namespace Menu = Engine::Menu;

// Shift 16 gives red and 8 gives green. Green tells the two images apart: 0xFF in the white page,
// 0 in the red pointer.
std::uint32_t Channel(std::uint32_t argb, int shift) {
    return (argb >> shift) & 0xFFu;
}

} // namespace

MenuPictureScene::MenuPictureScene(float fade) : savedGame_(Engine::Core::App().gameIndex) {
    Engine::Core::App().gameIndex = 0;
    images_.AddMenuImage(2, 8, 8, 0xFFFFFFFFu); // the page's image
    images_.AddMenuImage(3, 8, 8, 0xFFFF0000u); // the pointer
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
    c.fade = fade;
    // The state has to agree with the fade: 0.5 is a page still being revealed, 1.0 one at rest.
    c.state = fade < 1.0f ? Menu::TransitionState::Revealing : Menu::TransitionState::Idle;
}

MenuPictureScene::~MenuPictureScene() {
    // Closes the scene's own menu while its loader and images still exist; only then does the
    // saved state return.
    Menu::CloseMenus();
    Menu::Controller() = std::move(saved_);
    Engine::Core::App().gameIndex = savedGame_;
}

void MenuPictureScene::Draw(Engine::Render::UIFrame& frame) {
    const auto width = static_cast<float>(frame.width);
    const auto height = static_cast<float>(frame.height);
    // Placed before each draw, since the pointer's position depends on the frame's size.
    Menu::WarpPointer({0.5f, 0.5f}, Menu::ComputeCanvasViewport(width, height), width, height);
    Menu::Draw(frame);
}

void ExpectMenuPicture(std::uint32_t width, std::uint32_t height, float fade,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const Menu::CanvasViewport v =
        Menu::ComputeCanvasViewport(static_cast<float>(width), static_cast<float>(height));
    // Offset and scale are fractions of the window. At 480 x 270 the 4:3 canvas is 360 wide, so
    // canvas 0.5 gives (0.125 + 0.75 * 0.5) * 480 = 240.
    const auto x = [&](float canvas) {
        return static_cast<std::uint32_t>((v.offsetX + v.scaleX * canvas) * width);
    };
    const auto y = [&](float canvas) {
        return static_cast<std::uint32_t>((v.offsetY + v.scaleY * canvas) * height);
    };
    // The bars beside the canvas of a window wider than 4:3 stay clear.
    if (v.offsetX > 0.0f) {
        // The middle of the left bar, column 30 at a width of 480; its mirror on the right is 449.
        EXPECT_LT(Channel(at(static_cast<std::uint32_t>(v.offsetX * width * 0.5f), height / 2), 8), 0x10u);
        EXPECT_LT(
            Channel(at(width - 1 - static_cast<std::uint32_t>(v.offsetX * width * 0.5f), height / 4), 8),
            0x10u);
    }
    // The page's white image at the page's fade.
    const auto page = static_cast<int>(std::lround(255.0f * fade));
    // At fade 0.5 the value is 127.5, rounded to 128, so 122 to 134 pass.
    EXPECT_NEAR(static_cast<int>(Channel(at(x(0.1f), y(0.1f)), 8)), page, 6) << "fade " << fade;
    EXPECT_NEAR(static_cast<int>(Channel(at(x(0.9f), y(0.9f)), 8)), page, 6);
    // The pointer: its corner at the canvas pointer, 35 x 35 units, red at full opacity.
    const std::uint32_t pointer = at(x(0.5f + 17.5f / 640.0f), y(0.5f + 17.5f / 480.0f));
    // Half of 35 units is 17.5, the pointer's middle. It must stay full red at fade 0.5 too, as
    // the page's fade does not apply to it.
    EXPECT_GT(Channel(pointer, 16), 0xF0u);
    EXPECT_LT(Channel(pointer, 8), 0x10u);
    EXPECT_NEAR(static_cast<int>(Channel(at(x(0.5f + 45.0f / 640.0f), y(0.5f + 45.0f / 480.0f)), 8)), page, 6)
        << "beyond the pointer";
    EXPECT_NEAR(static_cast<int>(Channel(at(x(0.5f - 5.0f / 640.0f), y(0.5f - 5.0f / 480.0f)), 8)), page, 6)
        << "before its corner";
}

} // namespace Karnwick::Testing
