// The loading screen's word in the demo's menu font drawn by Vulkan on lavapipe and read back through F12:
// the same checks as the Direct3D 9 picture's, at the window's size.
#include "app/LoadingScreen.h"
#include "support/DemoMenuFontScope.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

namespace {

class LoadingScreenGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(LoadingScreenGpuTest, VulkanDrawsTheWordInTheMenuFont) {
    const Karnwick::Testing::DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    ASSERT_EQ(Engine::UI::FontSets()[Engine::UI::MenuFontSet], nullptr);
    Karnwick::Testing::VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture(
        [](Engine::Render::UIFrame& frame) { Engine::Core::LoadingScreen::DrawFrame(frame, true); }, nullptr, {}));
    WritePicture(capture.Pixels(), "vulkan-loading-screen-word");
    Karnwick::Testing::ExpectLoadingWord(capture.Width(), capture.Height(),
                                         [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
}

} // namespace
