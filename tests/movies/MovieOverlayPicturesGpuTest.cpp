// The movie overlay over a movie picture drawn by Vulkan on lavapipe and read back through F12: the same
// checks as the Direct3D 9 picture's at the window's size; and the overlay alone agrees with the software
// device's picture of it.
#include "MovieOverlayPictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;

class MovieOverlayPicturesGpuTest : public GpuFrameTest {};

TEST_F(MovieOverlayPicturesGpuTest, VulkanDrawsTheOverlayOverTheMovieAsTheSoftwareDeviceDoes) {
    const MovieOverlayScene scene(extent_.width, extent_.height);
    ASSERT_TRUE(scene.Ready());
    VulkanFrameCapture capture;
    ASSERT_TRUE(
        capture.Capture([&scene](Engine::Render::UIFrame& frame) { scene.Draw(frame); }, &scene.Frame(), {}));
    WritePicture(capture.Pixels(), "vulkan-movie-overlay");
    scene.Expect([&capture](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
    // The overlay alone over black against the software device's picture of the same frame.
    const auto draw = [&scene](Engine::Render::UIFrame& frame) { scene.Draw(frame); };
    VulkanFrameCapture overlay;
    ASSERT_TRUE(overlay.Capture(draw, nullptr, {}));
    WritePicture(overlay.Pixels(), "vulkan-movie-overlay-alone");
    const PictureDifference difference =
        CompareWithDx9(overlay.Width(), overlay.Height(), overlay.Pixels(), draw);
    EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
}

} // namespace
