// The race display drawn by our own Direct3D 9 device's software rasteriser; the pictures are kept for
// people.
#include "RaceHudPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace race_hud_pictures_test {

using Karnwick::Testing::HudPicture;

// At 640 x 480, where the bars' borders and the texts' strokes cover whole pixels.
void DrawAndCheck(HudPicture which, const char* name) {
    SCOPED_TRACE(name);
    Karnwick::Testing::RaceHudScene scene(which, 640, 480);
    ASSERT_TRUE(scene.Ready());
    const Karnwick::Testing::TestImage picture = Karnwick::Testing::DrawUiPictureDx9(
        640, 480, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    picture.Write(name);
    scene.Expect([&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
}

TEST(RaceHudPictures, Direct3D9DrawsANetworkedRaceWithMarkersAndTheTrapWarning) {
    DrawAndCheck(HudPicture::Racing, "dx9-race-hud");
}

TEST(RaceHudPictures, Direct3D9DrawsTheWaitingTextWhileThePlayersLoad) {
    DrawAndCheck(HudPicture::Loading, "dx9-race-hud-loading");
}

TEST(RaceHudPictures, Direct3D9DrawsTheLocalBarAloneInASoloRace) {
    DrawAndCheck(HudPicture::Solo, "dx9-race-hud-solo");
}

} // namespace race_hud_pictures_test
