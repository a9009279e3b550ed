// The input widgets' scene drawn by Vulkan on lavapipe and read back through F12: the same spots as the
// Direct3D 9 picture's, and the two renderers' pictures of the window's size agree.
#include "FieldPictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace field_pictures_gpu_test {

class FieldPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(FieldPicturesGpuTest, VulkanDrawsTheSceneAsTheSoftwareDeviceDoes) {
    Karnwick::Testing::VulkanFrameCapture capture;
    std::unique_ptr<Karnwick::Testing::FieldScene> scene;
    ASSERT_TRUE(capture.Capture(
        [&](Engine::Render::UIFrame& frame) {
            if (!scene)
                scene = std::make_unique<Karnwick::Testing::FieldScene>(frame.width, frame.height);
            scene->Draw(frame);
        },
        nullptr, {}));
    ASSERT_TRUE(scene && scene->Ready());
    WritePicture(capture.Pixels(), "vulkan-fields");
    Karnwick::Testing::ExpectFieldScene(capture.Width(), capture.Height(),
                                        [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });

    const Karnwick::Testing::TestImage dx9 = Karnwick::Testing::DrawUiPictureDx9(
        capture.Width(), capture.Height(), [&](Engine::Render::UIFrame& frame) { scene->Draw(frame); });
    const Karnwick::Testing::TestImage vulkan(capture.Width(), capture.Height(), capture.Pixels());
    const Karnwick::Testing::PictureDifference difference = Karnwick::Testing::ComparePictures(dx9, vulkan, 8);
    EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
}

} // namespace field_pictures_gpu_test
