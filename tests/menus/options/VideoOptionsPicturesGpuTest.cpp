// The video options page in each window mode drawn by Vulkan on lavapipe and read back: the rows each mode
// shows, and the same picture as the Direct3D 9 software device's.
#include "VideoPictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace video_options_pictures_gpu_test {

using namespace Karnwick::Testing;

class VideoOptionsPicturesGpuTest : public GpuFrameTest {};

TEST_F(VideoOptionsPicturesGpuTest, VulkanDrawsEachWindowModeAsTheSoftwareDeviceDoes) {
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        VideoPageScene scene(mode);
        const auto draw = [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); };
        VulkanFrameCapture capture;
        ASSERT_TRUE(capture.Capture(draw, nullptr, {}));
        WritePicture(capture.Pixels(), "vulkan-menu-video-mode-" + std::to_string(mode));
        ExpectVideoPicture(scene, capture.Width(), capture.Height(),
                           [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });

        const TestImage dx9 = DrawUiPictureDx9(capture.Width(), capture.Height(), draw);
        const TestImage vulkan(capture.Width(), capture.Height(), capture.Pixels());
        const PictureDifference difference = ComparePictures(dx9, vulkan, 8);
        EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
    }
}

} // namespace video_options_pictures_gpu_test
