// The race pages (chariot races, their result, both multiplayer result forms) drawn by Vulkan on lavapipe and
// read back through F12: the same spots as the Direct3D 9 pictures', and the two renderers' pictures of the
// window's size agree.
#include "RacePictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace race_pictures_gpu_test {

using Karnwick::Testing::RacePicture;

class RacePicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(RacePicturesGpuTest, VulkanDrawsTheRacePagesAsTheSoftwareDeviceDoes) {
    struct Case {
        RacePicture picture;
        const char* name;
    };
    for (const Case& c : {Case{RacePicture::RaceChosen, "vulkan-chariot-race-chosen"},
                          Case{RacePicture::Result, "vulkan-race-result"},
                          Case{RacePicture::NetworkedResult, "vulkan-multiplayer-result"},
                          Case{RacePicture::SoloResult, "vulkan-multiplayer-result-solo"}}) {
        SCOPED_TRACE(c.name);
        Karnwick::Testing::VulkanFrameCapture capture;
        std::unique_ptr<Karnwick::Testing::RacePictureScene> scene;
        ASSERT_TRUE(capture.Capture(
            [&](Engine::Render::UIFrame& frame) {
                if (!scene)
                    scene = std::make_unique<Karnwick::Testing::RacePictureScene>(c.picture, frame.width,
                                                                                  frame.height);
                scene->Draw(frame);
            },
            nullptr, {}));
        ASSERT_TRUE(scene && scene->Ready());
        WritePicture(capture.Pixels(), c.name);
        scene->Expect([&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });

        const Karnwick::Testing::TestImage dx9 = Karnwick::Testing::DrawUiPictureDx9(
            capture.Width(), capture.Height(), [&](Engine::Render::UIFrame& frame) { scene->Draw(frame); });
        const Karnwick::Testing::TestImage vulkan(capture.Width(), capture.Height(), capture.Pixels());
        const Karnwick::Testing::PictureDifference difference =
            Karnwick::Testing::ComparePictures(dx9, vulkan, 8);
        EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
    }
}

} // namespace race_pictures_gpu_test
