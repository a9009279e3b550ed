// The movie overlay over a movie picture drawn by the Direct3D 9 renderer's software device as the movie
// driver draws a frame: the screen texts with the map caption and two subtitle blocks over their
// backdrop where the layout rules put them.
#include "MovieOverlayPictures.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;

TEST(MovieOverlayPictures, Direct3D9DrawsTheScreenTextsCaptionAndSubtitlesOverTheMovie) {
    const MovieOverlayScene scene(640, 480);
    ASSERT_TRUE(scene.Ready());
    const TestImage picture = DrawMovieOverlayDx9(scene, 640, 480);
    picture.Write("dx9-movie-overlay");
    scene.Expect([&picture](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
}

} // namespace
