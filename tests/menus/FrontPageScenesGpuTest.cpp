// The profile list, the new-profile page, message box 44 and the main menu's logo drawn through the
// menus by Vulkan on lavapipe and read back through F12: the Direct3D 9 picture's spots, and the two
// renderers' pictures agree. One fixture draws all of them.
#include "FrontPageScenes.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace front_page_scenes_gpu_test {

using Karnwick::Testing::FrontPage;

class FrontPageScenesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(FrontPageScenesGpuTest, VulkanDrawsTheProfilePagesTheMessageBoxAndTheLogoAsTheSoftwareDeviceDoes) {
    struct Case {
        FrontPage page;
        int game;
        const char* name;
    };
    for (const Case& c :
         {Case{FrontPage::ProfileList, 0, "profile-list"}, Case{FrontPage::NewProfile, 0, "new-profile"},
          Case{FrontPage::MessageBox, 0, "message-box"},
          Case{FrontPage::MainMenuWithLogo, 0, "main-menu-logo-hollowmere"},
          Case{FrontPage::MainMenuWithLogo, 1, "main-menu-logo-vorthane"}}) {
        SCOPED_TRACE(c.name);
        Karnwick::Testing::FrontPageScene scene(c.page, c.game);
        Karnwick::Testing::VulkanFrameCapture capture;
        ASSERT_TRUE(capture.Capture([&](Engine::Render::UIFrame& frame) { scene.Draw(frame); }, nullptr, {}));
        WritePicture(capture.Pixels(), std::string("vulkan-") + c.name);
        scene.Expect(capture.Width(), capture.Height(),
                     [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
        const Karnwick::Testing::PictureDifference difference =
            Karnwick::Testing::CompareWithDx9(capture.Width(), capture.Height(), capture.Pixels(),
                                              [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
        EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
    }
}

} // namespace front_page_scenes_gpu_test
