// The second game's load page with four saves, its save page and the first game's sounds page drawn by
// Vulkan on lavapipe and read back through F12: the Direct3D 9 pictures' spots, and the two renderers'
// pictures agree. One fixture draws all three.
#include "SaveSoundPictures.h"

#include "support/Dx9UiPicture.h"
#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace save_sound_pictures_gpu_test {

using namespace Karnwick::Testing;

class SaveSoundPicturesGpuTest : public GpuFrameTest {};

TEST_F(SaveSoundPicturesGpuTest, VulkanDrawsTheSavePagesAndTheSoundsPageAsTheSoftwareDeviceDoes) {
    struct Case {
        SaveSoundPage page;
        const char* name;
    };
    for (const Case& c : {Case{SaveSoundPage::LoadGame, "vulkan-menu-load-page-vorthane"},
                          Case{SaveSoundPage::SaveGame, "vulkan-menu-save-page-vorthane"},
                          Case{SaveSoundPage::Sounds, "vulkan-menu-sounds-page"}}) {
        SCOPED_TRACE(c.name);
        SaveSoundScene scene(c.page);
        const auto draw = [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); };
        VulkanFrameCapture capture;
        ASSERT_TRUE(capture.Capture(draw, nullptr, {}));
        WritePicture(capture.Pixels(), c.name);
        scene.Expect(capture.Width(), capture.Height(),
                     [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
        const PictureDifference difference =
            CompareWithDx9(capture.Width(), capture.Height(), capture.Pixels(), draw);
        EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
    }
}

} // namespace save_sound_pictures_gpu_test
