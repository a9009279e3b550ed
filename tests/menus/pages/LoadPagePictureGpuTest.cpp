// The first game's load page drawn by Vulkan on lavapipe and read back through F12: the same spots as the
// Direct3D 9 picture's, and the two renderers' pictures agree.
#include "LoadPagePicture.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

class LoadPagePictureGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(LoadPagePictureGpuTest, VulkanDrawsTheLoadPageAsTheSoftwareDeviceDoes) {
    Karnwick::Testing::VulkanFrameCapture capture;
    std::unique_ptr<Karnwick::Testing::LoadPageScene> scene;
    ASSERT_TRUE(capture.Capture(
        [&](Engine::Render::UIFrame& frame) {
            if (!scene)
                scene = std::make_unique<Karnwick::Testing::LoadPageScene>(frame.width, frame.height);
            scene->Draw(frame);
        },
        nullptr, {}));
    WritePicture(capture.Pixels(), "vulkan-menu-load-page");
    Karnwick::Testing::ExpectLoadPagePicture(
        scene->PictureRect(), capture.Width(), capture.Height(),
        [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
    const Karnwick::Testing::TestImage dx9 = Karnwick::Testing::DrawUiPictureDx9(
        capture.Width(), capture.Height(), [&](Engine::Render::UIFrame& frame) { scene->Draw(frame); });
    const Karnwick::Testing::TestImage vulkan(capture.Width(), capture.Height(), capture.Pixels());
    const Karnwick::Testing::PictureDifference difference =
        Karnwick::Testing::ComparePictures(dx9, vulkan, 8);
    EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
}

} // namespace
