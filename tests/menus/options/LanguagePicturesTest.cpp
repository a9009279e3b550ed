// The Language page drawn through the menus by our own Direct3D 9 device's software rasteriser in a
// 640 x 480 window; the picture is kept for people.
#include "menus/options/LanguagePictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Width = 640;
constexpr std::uint32_t Height = 480;

TEST(LanguagePictures, Direct3D9DrawsEveryRowWithinTheOptionsBody) {
    Karnwick::Testing::LanguagePictureScene scene;
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
        Width, Height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    shown.Write("dx9-language-page");
    ASSERT_EQ(shown.Width(), Width);
    Karnwick::Testing::ExpectLanguagePicture(
        Width, Height, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

} // namespace
