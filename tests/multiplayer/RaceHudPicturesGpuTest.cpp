// The race display drawn by Vulkan on lavapipe and read back through F12: the same checks as the Direct3D
// 9 pictures', and the two renderers' pictures of the window's size agree.
#include "RaceHudPictures.h"
#include "VulkanScenePicture.h"

#include "support/GpuFrameTest.h"

#include <gtest/gtest.h>

namespace race_hud_pictures_gpu_test {

using Karnwick::Testing::HudPicture;
using Karnwick::Testing::RaceHudScene;

class RaceHudPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(RaceHudPicturesGpuTest, VulkanDrawsTheRaceDisplayAsTheSoftwareDeviceDoes) {
    Karnwick::Testing::CheckVulkanScenePicture<RaceHudScene>(HudPicture::Racing, "vulkan-race-hud");
    Karnwick::Testing::CheckVulkanScenePicture<RaceHudScene>(HudPicture::Loading, "vulkan-race-hud-loading");
    Karnwick::Testing::CheckVulkanScenePicture<RaceHudScene>(HudPicture::Solo, "vulkan-race-hud-solo");
}

} // namespace race_hud_pictures_gpu_test
