// The video options page in each window mode drawn by our own Direct3D 9 device's software rasteriser in
// DejaVuSans; the pictures are kept for people.
#include "VideoPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint32_t Width = 320;
constexpr std::uint32_t Height = 240;

void DrawAndCheck(int mode) {
    Karnwick::Testing::VideoPageScene scene(mode);
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
        Width, Height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    shown.Write("dx9-menu-video-mode-" + std::to_string(mode));
    Karnwick::Testing::ExpectVideoPicture(scene, Width, Height,
                                          [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

TEST(VideoOptionsPictures, WindowedShowsTheResolutionRowWithoutThePictureRows) {
    DrawAndCheck(0);
}

TEST(VideoOptionsPictures, FullscreenShowsThePictureRows) {
    DrawAndCheck(1);
}

TEST(VideoOptionsPictures, BorderlessHidesTheResolutionRow) {
    DrawAndCheck(2);
}

} // namespace
