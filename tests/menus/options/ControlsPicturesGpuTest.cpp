// The controls page on both tabs with a capture in progress, drawn through the menus by Vulkan on
// lavapipe and read back through F12, checked like the Direct3D 9 pictures (the shared GPU window is 4:3).
#include "ControlsPictures.h"

#include "menus/options/ControlsPage.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

class ControlsPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(ControlsPicturesGpuTest, VulkanDrawsTheListTheTabsRowsAndTheCapturingKey) {
    using Karnwick::Testing::ControlsPictureScene;
    ControlsPictureScene keyboardScene(Engine::UI::Controls::KeyboardTab);
    Karnwick::Testing::VulkanFrameCapture keyboard;
    ASSERT_TRUE(keyboard.Capture([&](Engine::Render::UIFrame& frame) { keyboardScene.Draw(frame); }, nullptr, {}));
    WritePicture(keyboard.Pixels(), "vulkan-controls-keyboard");
    ControlsPictureScene gamepadScene(Engine::UI::Controls::GamepadTab);
    Karnwick::Testing::VulkanFrameCapture gamepad;
    ASSERT_TRUE(gamepad.Capture([&](Engine::Render::UIFrame& frame) { gamepadScene.Draw(frame); }, nullptr, {}));
    WritePicture(gamepad.Pixels(), "vulkan-controls-gamepad");
    ASSERT_EQ(keyboard.Width(), gamepad.Width());
    Karnwick::Testing::ExpectControlsPictures(
        keyboard.Width(), keyboard.Height(), keyboardScene,
        [&](std::uint32_t x, std::uint32_t y) { return keyboard.At(x, y); },
        [&](std::uint32_t x, std::uint32_t y) { return gamepad.At(x, y); });
}

} // namespace
