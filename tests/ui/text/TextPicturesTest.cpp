// The text scene in both font kinds drawn by our own Direct3D 9 device's software rasteriser, in a 16:10
// frame whose canvas is letterboxed; the pictures are kept for people.
#include "TextPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

namespace text_pictures_test {

using Karnwick::Testing::SceneFont;

TEST(TextPictures, Direct3D9DrawsTheSceneInBothFontKinds) {
    constexpr std::uint32_t width = 320, height = 200;
    for (const SceneFont font : {SceneFont::Bitmap, SceneFont::TrueType}) {
        const char* name = font == SceneFont::Bitmap ? "dx9-text-bitmap" : "dx9-text-truetype";
        SCOPED_TRACE(name);
        Karnwick::Testing::TextScene scene(font, width, height);
        ASSERT_TRUE(scene.Ready());
        const Karnwick::Testing::TestImage picture = Karnwick::Testing::DrawUiPictureDx9(
            width, height, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
        picture.Write(name);
        Karnwick::Testing::ExpectTextScene(
            width, height, [&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
    }
}

} // namespace text_pictures_test
