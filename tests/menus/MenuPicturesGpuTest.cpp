// The in-game menu drawn through the controller by Vulkan on lavapipe and read back through F12: the same
// spots as the Direct3D 9 picture's (the shared GPU window is 4:3, so without bars), at full opacity and
// mid-fade.
#include "MenuPictures.h"

#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

class MenuPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(MenuPicturesGpuTest, VulkanDrawsThePageInTheCanvasWithThePointerOverIt) {
    for (const float fade : {1.0f, 0.5f}) {
        SCOPED_TRACE(fade);
        Karnwick::Testing::MenuPictureScene scene(fade);
        Karnwick::Testing::VulkanFrameCapture capture;
        ASSERT_TRUE(capture.Capture([&](Engine::Render::UIFrame& frame) { scene.Draw(frame); }, nullptr, {}));
        WritePicture(capture.Pixels(), fade == 1.0f ? "vulkan-menu-in-game" : "vulkan-menu-mid-fade");
        Karnwick::Testing::ExpectMenuPicture(
            capture.Width(), capture.Height(), fade,
            [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
    }
}

} // namespace
