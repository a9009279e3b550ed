// The chariot race pages drawn by our own Direct3D 9 device's software rasteriser; the pictures are kept
// for people.
#include "RacePictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace race_pictures_test {

using Karnwick::Testing::RacePicture;

TEST(RacePictures, Direct3D9DrawsBothRacePages) {
    constexpr std::uint32_t width = 640, height = 480;
    struct Case {
        RacePicture picture;
        const char* name;
    };
    for (const Case& c : {Case{RacePicture::Races, "dx9-chariot-races"},
                          Case{RacePicture::RaceChosen, "dx9-chariot-race-chosen"},
                          Case{RacePicture::Result, "dx9-race-result"}}) {
        SCOPED_TRACE(c.name);
        Karnwick::Testing::RacePictureScene scene(c.picture, width, height);
        ASSERT_TRUE(scene.Ready());
        const Karnwick::Testing::TestImage picture = Karnwick::Testing::DrawUiPictureDx9(
            width, height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
        picture.Write(c.name);
        scene.Expect([&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
    }
}

} // namespace race_pictures_test
