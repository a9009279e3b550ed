// The multiplayer pages (root, LAN room list, lobby) drawn by Vulkan on lavapipe and read back through F12:
// the same spots as the Direct3D 9 pictures', and the two renderers' pictures of the window's size agree.
#include "MultiplayerPictures.h"

#include "multiplayer/VulkanScenePicture.h"
#include "support/GpuFrameTest.h"

#include <gtest/gtest.h>

namespace multiplayer_pictures_gpu_test {

using Karnwick::Testing::MultiplayerPicture;
using Karnwick::Testing::MultiplayerPictureScene;

class MultiplayerPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(MultiplayerPicturesGpuTest, VulkanDrawsTheMultiplayerPagesAsTheSoftwareDeviceDoes) {
    Karnwick::Testing::CheckVulkanScenePicture<MultiplayerPictureScene>(MultiplayerPicture::Root,
                                                                        "vulkan-multiplayer-root");
    Karnwick::Testing::CheckVulkanScenePicture<MultiplayerPictureScene>(MultiplayerPicture::Rooms,
                                                                        "vulkan-multiplayer-lan-rooms");
    Karnwick::Testing::CheckVulkanScenePicture<MultiplayerPictureScene>(MultiplayerPicture::Lobby,
                                                                        "vulkan-multiplayer-lobby");
}

} // namespace multiplayer_pictures_gpu_test
