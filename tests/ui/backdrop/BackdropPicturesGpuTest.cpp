// The backdrop scene drawn by Vulkan on lavapipe and read back through F12: the same checks as the Direct3D
// 9 picture's, at the window's size.
#include "BackdropPictures.h"

#include "input/InputFixture.h"
#include "support/GameConfigScope.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

class BackdropPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(BackdropPicturesGpuTest, VulkanDrawsTheBoxUnderTheIconsAndTheBar) {
    Karnwick::Testing::GameConfigScope gameConfig;
    Karnwick::Testing::ResetInputForTest(1);
    Engine::Config::CurrentSettings().game.textBackdrop = 40;
    Engine::Config::CurrentSettings().input.controllerIconsType = 1;
    Karnwick::Testing::VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture(Karnwick::Testing::DrawBackdropScene, nullptr, {}));
    WritePicture(capture.Pixels(), "vulkan-text-backdrop");
    Karnwick::Testing::ExpectBackdropScene(
        capture.Width(), capture.Height(),
        [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
    Karnwick::Testing::ResetInputForTest();
}

} // namespace
