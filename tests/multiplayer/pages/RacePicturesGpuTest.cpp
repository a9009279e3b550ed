// The race pages (chariot races, their result, both multiplayer result forms) drawn by Vulkan on lavapipe and
// read back through F12: the same spots as the Direct3D 9 pictures', and the two renderers' pictures of the
// window's size agree.
#include "RacePictures.h"

#include "multiplayer/VulkanScenePicture.h"
#include "support/GpuFrameTest.h"

#include <gtest/gtest.h>

namespace race_pictures_gpu_test {

using Karnwick::Testing::RacePicture;
using Karnwick::Testing::RacePictureScene;

class RacePicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(RacePicturesGpuTest, VulkanDrawsTheRacePagesAsTheSoftwareDeviceDoes) {
    Karnwick::Testing::CheckVulkanScenePicture<RacePictureScene>(RacePicture::RaceChosen,
                                                                 "vulkan-chariot-race-chosen");
    Karnwick::Testing::CheckVulkanScenePicture<RacePictureScene>(RacePicture::Result, "vulkan-race-result");
    Karnwick::Testing::CheckVulkanScenePicture<RacePictureScene>(RacePicture::NetworkedResult,
                                                                 "vulkan-multiplayer-result");
    Karnwick::Testing::CheckVulkanScenePicture<RacePictureScene>(RacePicture::SoloResult,
                                                                 "vulkan-multiplayer-result-solo");
}

} // namespace race_pictures_gpu_test
