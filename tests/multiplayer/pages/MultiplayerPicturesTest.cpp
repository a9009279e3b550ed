// The multiplayer pages drawn by our own Direct3D 9 device's software rasteriser: the root, the LAN room
// list, and the lobby with two players during the countdown. The pictures are kept for people; spots are
// checked against the colours worked out from the pages' tints.
#include "MultiplayerPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace multiplayer_pictures_test {

using Karnwick::Testing::MultiplayerPicture;

void DrawAndCheck(MultiplayerPicture which, const char* name, std::uint32_t width, std::uint32_t height) {
    SCOPED_TRACE(name);
    Karnwick::Testing::MultiplayerPictureScene scene(which, width, height);
    ASSERT_TRUE(scene.Ready());
    const Karnwick::Testing::TestImage picture = Karnwick::Testing::DrawUiPictureDx9(
        width, height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    picture.Write(name);
    scene.Expect([&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
}

TEST(MultiplayerPictures, Direct3D9DrawsTheRoot) {
    DrawAndCheck(MultiplayerPicture::Root, "dx9-multiplayer-root", 320, 240);
}

TEST(MultiplayerPictures, Direct3D9DrawsTheRoomList) {
    DrawAndCheck(MultiplayerPicture::Rooms, "dx9-multiplayer-lan-rooms", 320, 240);
}

// At 640 x 480, where the course frames' 3-unit bars cover whole pixels.
TEST(MultiplayerPictures, Direct3D9DrawsTheLobbyWithTwoPlayersAndACountdown) {
    DrawAndCheck(MultiplayerPicture::Lobby, "dx9-multiplayer-lobby", 640, 480);
}

} // namespace multiplayer_pictures_test
