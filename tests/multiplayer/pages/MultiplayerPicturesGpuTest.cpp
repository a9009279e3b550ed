// The multiplayer pages (root, LAN room list, lobby) drawn by Vulkan on lavapipe and read back through F12:
// the same spots as the Direct3D 9 pictures', and the two renderers' pictures of the window's size agree.
#include "MultiplayerPictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace multiplayer_pictures_gpu_test {

using Karnwick::Testing::MultiplayerPicture;

class MultiplayerPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(MultiplayerPicturesGpuTest, VulkanDrawsTheMultiplayerPagesAsTheSoftwareDeviceDoes) {
    struct Case {
        MultiplayerPicture picture;
        const char* name;
    };
    for (const Case& c : {Case{MultiplayerPicture::Root, "vulkan-multiplayer-root"},
                          Case{MultiplayerPicture::Rooms, "vulkan-multiplayer-lan-rooms"},
                          Case{MultiplayerPicture::Lobby, "vulkan-multiplayer-lobby"}}) {
        SCOPED_TRACE(c.name);
        Karnwick::Testing::VulkanFrameCapture capture;
        std::unique_ptr<Karnwick::Testing::MultiplayerPictureScene> scene;
        ASSERT_TRUE(capture.Capture(
            [&](Engine::Render::UIFrame& frame) {
                if (!scene)
                    scene = std::make_unique<Karnwick::Testing::MultiplayerPictureScene>(
                        c.picture, frame.width, frame.height);
                if (scene->Ready())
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

} // namespace multiplayer_pictures_gpu_test
