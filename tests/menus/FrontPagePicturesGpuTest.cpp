// The main menu of the first two games drawn through the menus by Vulkan on lavapipe and read back through
// F12, checked at the Direct3D 9 picture's spots (the shared GPU window is 4:3).
#include "FrontPagePictures.h"

#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

class FrontPagePicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(FrontPagePicturesGpuTest, VulkanDrawsTheColumnInTheGamesWidthAndTheBuildLabelInTheCorner) {
    for (const int game : {0, 1}) {
        SCOPED_TRACE(game);
        Karnwick::Testing::MainMenuPictureScene scene(game);
        Karnwick::Testing::VulkanFrameCapture capture;
        ASSERT_TRUE(capture.Capture([&](Engine::Render::UIFrame& frame) { scene.Draw(frame); }, nullptr, {}));
        WritePicture(capture.Pixels(), game == 0 ? "vulkan-main-menu-hollowmere" : "vulkan-main-menu-vorthane");
        Karnwick::Testing::ExpectMainMenuPicture(game, capture.Width(), capture.Height(),
                                                 [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
    }
}

} // namespace
