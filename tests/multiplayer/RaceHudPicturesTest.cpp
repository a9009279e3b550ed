// The race display drawn by our own Direct3D 9 device's software rasteriser; the pictures are kept for
// people.
#include "RaceHudPictures.h"

#include "HeapCount.h"
#include "support/Dx9UiPicture.h"
#include "text/EngineText.h"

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

// The waiting text and the trap warning stay up for many frames: once drawn, drawing them again
// allocates nothing, and a new translation still reaches the screen.
TEST(RaceHudPictures, TheTextsThatStayUpAllocateNothingFromFrameToFrame) {
    for (const HudPicture which : {HudPicture::Loading, HudPicture::Racing}) {
        Karnwick::Testing::RaceHudScene scene(which, 640, 480);
        ASSERT_TRUE(scene.Ready());
        Engine::Render::UIFrame frame;
        frame.width = 640;
        frame.height = 480;
        const auto drawOnce = [&] {
            frame.vertices.clear();
            frame.batches.clear();
            scene.Draw(frame);
        };
        drawOnce();
        drawOnce();
        const std::size_t quads = frame.vertices.size();
        if (const std::optional<std::uint64_t> before = Karnwick::Testing::HeapAllocations()) {
            for (int i = 0; i < 10; ++i)
                drawOnce();
            EXPECT_EQ(*Karnwick::Testing::HeapAllocations(), *before);
        }
        EXPECT_EQ(frame.vertices.size(), quads);

        // A one-letter translation draws far fewer quads than the English text; the old text again after.
        const char* key =
            which == HudPicture::Loading ? "Multiplayer.LoadingOpponent" : "Multiplayer.TrapReceived";
        Engine::Text::InstallEngineTextTranslations({{key, "W"}});
        drawOnce();
        EXPECT_LT(frame.vertices.size(), quads);
        Engine::Text::InstallEngineTextTranslations({});
        drawOnce();
        EXPECT_EQ(frame.vertices.size(), quads);
    }
}

} // namespace race_hud_pictures_test
