// The race display drawn by our own Direct3D 9 device's software rasteriser; the pictures are kept for
// people.
#include "RaceHudPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace race_hud_pictures_test {

using Karnwick::Testing::HudPicture;

// At 640 x 480, where the bars' borders and the texts' strokes cover whole pixels.
TEST(RaceHudPictures, Direct3D9DrawsTheRaceDisplay) {
    struct Case {
        HudPicture picture;
        const char* name;
    };
    for (const Case& c :
         {Case{HudPicture::Racing, "dx9-race-hud"}, Case{HudPicture::Loading, "dx9-race-hud-loading"},
          Case{HudPicture::Solo, "dx9-race-hud-solo"}}) {
        SCOPED_TRACE(c.name);
        Karnwick::Testing::RaceHudScene scene(c.picture, 640, 480);
        ASSERT_TRUE(scene.Ready());
        const Karnwick::Testing::TestImage picture = Karnwick::Testing::DrawUiPictureDx9(
            640, 480, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
        picture.Write(c.name);
        scene.Expect([&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
    }
}

} // namespace race_hud_pictures_test
