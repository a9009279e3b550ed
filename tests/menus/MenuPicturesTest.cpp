// The in-game menu drawn through the controller by our own Direct3D 9 device's software rasteriser in a
// 16:9 window (as 1920 x 1080), at full opacity and mid-fade; the pictures are kept for people.
#include "MenuPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Width = 480;
constexpr std::uint32_t Height = 270;

TEST(MenuPictures, Direct3D9DrawsThePageInTheCanvasWithThePointerOverIt) {
    for (const float fade : {1.0f, 0.5f}) {
        SCOPED_TRACE(fade);
        Karnwick::Testing::MenuPictureScene scene(fade);
        const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
            Width, Height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
        shown.Write(fade == 1.0f ? "dx9-menu-in-game" : "dx9-menu-mid-fade");
        ASSERT_EQ(shown.Width(), Width);
        Karnwick::Testing::ExpectMenuPicture(
            Width, Height, fade, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
    }
}

} // namespace
