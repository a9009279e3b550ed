// The first game's load page drawn by our own Direct3D 9 device's software rasteriser: the newest save's
// savepoint picture in its place without the image's top and bottom eighths; the picture is kept for
// people.
#include "LoadPagePicture.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadPagePicture, Direct3D9DrawsTheNewestSavesPicture) {
    Karnwick::Testing::LoadPageScene scene(640, 480);
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
        640, 480, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    shown.Write("dx9-menu-load-page");
    Karnwick::Testing::ExpectLoadPagePicture(
        scene.PictureRect(), 640, 480, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

} // namespace
