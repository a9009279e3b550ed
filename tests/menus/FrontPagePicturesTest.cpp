// The main menu of the first two games drawn through the menus by our own Direct3D 9 device's software
// rasteriser in a 640 x 480 window; the pictures are kept for people.
#include "FrontPagePictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Width = 640;
constexpr std::uint32_t Height = 480;

TEST(FrontPagePictures, Direct3D9DrawsTheColumnInTheGamesWidthAndTheBuildLabelInTheCorner) {
    for (const int game : {0, 1}) {
        SCOPED_TRACE(game);
        Karnwick::Testing::MainMenuPictureScene scene(game);
        const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
            Width, Height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
        shown.Write(game == 0 ? "dx9-main-menu-hollowmere" : "dx9-main-menu-vorthane");
        ASSERT_EQ(shown.Width(), Width);
        Karnwick::Testing::ExpectMainMenuPicture(game, Width, Height,
                                                 [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
    }
}

} // namespace
