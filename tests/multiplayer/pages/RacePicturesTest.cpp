// The race pages (chariot races, their result, the multiplayer result) drawn by our own Direct3D 9
// device's software rasteriser; the pictures are kept for people.
#include "RacePictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace race_pictures_test {

using Karnwick::Testing::RacePicture;

void DrawAndCheck(RacePicture which, const char* name, std::uint32_t width, std::uint32_t height) {
    SCOPED_TRACE(name);
    Karnwick::Testing::RacePictureScene scene(which, width, height);
    ASSERT_TRUE(scene.Ready());
    const Karnwick::Testing::TestImage picture = Karnwick::Testing::DrawUiPictureDx9(
        width, height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    picture.Write(name);
    scene.Expect([&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
}

TEST(RacePictures, Direct3D9DrawsTheRacePageBeforeAndAfterARaceIsChosen) {
    DrawAndCheck(RacePicture::Races, "dx9-chariot-races", 320, 240);
    DrawAndCheck(RacePicture::RaceChosen, "dx9-chariot-race-chosen", 320, 240);
}

// At 640 x 480, where the separator lines (1/480 of the canvas) cover a pixel row.
TEST(RacePictures, Direct3D9DrawsTheResultPage) {
    DrawAndCheck(RacePicture::Result, "dx9-race-result", 640, 480);
}

TEST(RacePictures, Direct3D9DrawsTheMultiplayerResultAfterANetworkedRace) {
    DrawAndCheck(RacePicture::NetworkedResult, "dx9-multiplayer-result", 640, 480);
}

TEST(RacePictures, Direct3D9DrawsTheMultiplayerResultAfterASoloRace) {
    DrawAndCheck(RacePicture::SoloResult, "dx9-multiplayer-result-solo", 640, 480);
}

} // namespace race_pictures_test
