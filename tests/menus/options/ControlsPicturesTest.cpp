// The controls page on both tabs with a capture in progress, drawn through the menus by our own
// Direct3D 9 device's software rasteriser in a 640 x 480 window; the pictures are kept for people.
#include "ControlsPictures.h"

#include "menus/options/ControlsPage.h"
#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t ControlsWidth = 640;
constexpr std::uint32_t ControlsHeight = 480;

TEST(ControlsPictures, Direct3D9DrawsTheListTheTabsRowsAndTheCapturingKey) {
    using Karnwick::Testing::ControlsPictureScene;
    using Karnwick::Testing::DrawUiPictureDx9;
    ControlsPictureScene keyboardScene(Engine::UI::Controls::KeyboardTab);
    const Karnwick::Testing::TestImage keyboard = DrawUiPictureDx9(
        ControlsWidth, ControlsHeight, [&](Engine::Render::UIFrame& frame) { keyboardScene.Draw(frame); });
    keyboard.Write("dx9-controls-keyboard");
    ControlsPictureScene gamepadScene(Engine::UI::Controls::GamepadTab);
    const Karnwick::Testing::TestImage gamepad = DrawUiPictureDx9(
        ControlsWidth, ControlsHeight, [&](Engine::Render::UIFrame& frame) { gamepadScene.Draw(frame); });
    gamepad.Write("dx9-controls-gamepad");
    Karnwick::Testing::ExpectControlsPictures(
        ControlsWidth, ControlsHeight, keyboardScene,
        [&](std::uint32_t x, std::uint32_t y) { return keyboard.At(x, y); },
        [&](std::uint32_t x, std::uint32_t y) { return gamepad.At(x, y); });
}

} // namespace
