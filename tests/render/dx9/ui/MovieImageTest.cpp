/*
 * Checks how a decoded movie image is scaled, drawn and kept as a texture. FitSize is tested on
 * its own with plain numbers; the other tests hand a DrawMovieImage to RenderUIOnlyFrame, which
 * draws the image and then calls the overlay callback, if there is one. Success has two parts: the
 * return value of RenderUIOnlyFrame tells of the frame, and the result reference tells of the
 * movie. The texture and the upload counter outlive a single frame, so the reuse test compares
 * them from one frame to the next.
 */
#include "render/dx9/ui/MovieImageDraw.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9UiBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Engine::Render::DX9;
using Engine::Render::UIFrame;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::MakeQuadrantMovieImage;
using Karnwick::Testing::PixelIs;

TEST(MovieImageTest, FitSizeKeepsTheAspect) {
    struct Case {
        std::uint32_t width, height;
        float aspect;
        std::uint32_t boxWidth, boxHeight;
        float fitWidth, fitHeight;
    };
    // The aspect stretches the width before the fit, and the smaller of the two scales wins.
    // 640x480 in 1280x720 allows 2 and 1.5, giving 960x720; 720 * 0.5 = 360 wide by 480 scales by
    // 1.5 to 540x720. An aspect of zero or NaN, or an image without width, gives a size of zero.
    const Case cases[] = {{640, 480, 1.0f, 1280, 720, 960.0f, 720.0f},
                          {1920, 1080, 1.0f, 800, 600, 800.0f, 450.0f},
                          {720, 480, 1.185185f, 1280, 720, 1280.0f, 720.0f},
                          {720, 480, 0.5f, 1280, 720, 540.0f, 720.0f},
                          {640, 480, 0.0f, 1280, 720, 0.0f, 0.0f},
                          {640, 480, std::numeric_limits<float>::quiet_NaN(), 1280, 720, 0.0f, 0.0f},
                          {0, 480, 1.0f, 1280, 720, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        Engine::Movies::MovieImage image;
        image.width = c.width;
        image.height = c.height;
        image.aspect = c.aspect;
        const auto size = Engine::Render::MovieImage::FitSize(image, c.boxWidth, c.boxHeight);
        // The tolerance is for aspects such as 1.185185, a rounded number that makes 720x480 only
        // nearly 16:9.
        EXPECT_NEAR(size.width, c.fitWidth, 0.01f) << c.width << " " << c.aspect;
        EXPECT_NEAR(size.height, c.fitHeight, 0.01f) << c.width << " " << c.aspect;
    }
}

struct FitCase {
    const char* name;
    int backWidth, backHeight;
    std::uint32_t imageWidth, imageHeight;
    // The first and last drawn column and row.
    int left, right, top, bottom;
};

// The movie image fitted into the back buffer with black bars, read back from the presented frame.
TEST(MovieImageTest, TheImageIsDrawnFittedWithBlackBars) {
    // The edges are inclusive: 960 columns centred in 1280 start at (1280 - 960) / 2 = 160 and end
    // at 1119; 450 rows in 600 start at 75 and end at 524.
    const FitCase cases[] = {{"dx9-movie-640x480-on-1280x720", 1280, 720, 640, 480, 160, 1119, 0, 719},
                             {"dx9-movie-1920x1080-on-800x600", 800, 600, 1920, 1080, 0, 799, 75, 524}};
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9RendererOptions options;
        options.width = c.backWidth;
        options.height = c.backHeight;
        Dx9RendererFixture fixture(options);
        vur::render::PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        const auto movie = MakeQuadrantMovieImage(c.imageWidth, c.imageHeight, 1.0f, 1);
        // Both start false, so a true value afterwards shows that the draw set it.
        bool result = false;
        bool overlayCalled = false;
        ASSERT_TRUE(
            RenderUIOnlyFrame(DrawMovieImage{result, movie.image, [&](UIFrame&) { overlayCalled = true; }}));
        EXPECT_TRUE(result);
        EXPECT_TRUE(overlayCalled);
        const auto shown = Karnwick::Testing::ReadPresented(*context->device);
        shown.Write(c.name);
        const int midX = (c.left + c.right) / 2;
        const int midY = (c.top + c.bottom) / 2;
        // Red, green, blue and white mark the four corners, so a mirrored or turned picture fails.
        // The samples lie two pixels inside, away from the edges.
        EXPECT_TRUE(PixelIs(shown, c.left + 2, c.top + 2, 0xFFFF0000u, 2));
        EXPECT_TRUE(PixelIs(shown, c.right - 2, c.top + 2, 0xFF00FF00u, 2));
        EXPECT_TRUE(PixelIs(shown, c.left + 2, c.bottom - 2, 0xFF0000FFu, 2));
        EXPECT_TRUE(PixelIs(shown, c.right - 2, c.bottom - 2, 0xFFFFFFFFu, 2));
        // Only a case with side bars has a column left of the image; without them left - 1 would
        // be -1, outside the picture. The pairs of checks fix each edge to the pixel: 159 is black
        // and 160 is not.
        if (c.left > 0) {
            EXPECT_TRUE(PixelIs(shown, c.left - 1, midY, 0xFF000000u));
            EXPECT_FALSE(PixelIs(shown, c.left, midY, 0xFF000000u));
            EXPECT_TRUE(PixelIs(shown, c.right + 1, midY, 0xFF000000u));
            EXPECT_FALSE(PixelIs(shown, c.right, midY, 0xFF000000u));
        }
        if (c.top > 0) {
            EXPECT_TRUE(PixelIs(shown, midX, c.top - 1, 0xFF000000u));
            EXPECT_FALSE(PixelIs(shown, midX, c.top, 0xFF000000u));
            EXPECT_TRUE(PixelIs(shown, midX, c.bottom + 1, 0xFF000000u));
            EXPECT_FALSE(PixelIs(shown, midX, c.bottom, 0xFF000000u));
        }
    }
}

TEST(MovieImageTest, TheTextureIsReusedAndUploadedOncePerDecodedFrame) {
    Dx9RendererFixture fixture;
    ASSERT_NE(fixture.Activate(), nullptr);
    auto movie = MakeQuadrantMovieImage(16, 8, 1.0f, 1);
    bool result = false;
    // The counter is not reset for a test, so only its growth from here is compared.
    const std::uint64_t uploads = MovieUploadCount();
    ASSERT_TRUE(RenderUIOnlyFrame(DrawMovieImage{result, movie.image, {}}));
    IDirect3DTexture9* texture = CurrentMovieTexture().texture;
    ASSERT_NE(texture, nullptr);
    // The same frameIdentity again: the picture is drawn from the texture already filled, and the
    // count stays at one upload.
    ASSERT_TRUE(RenderUIOnlyFrame(DrawMovieImage{result, movie.image, {}}));
    EXPECT_EQ(MovieUploadCount(), uploads + 1);
    // A new identity at the same size asks for new pixels but not for a new texture, so the
    // pointer must stay the same.
    movie.image.frameIdentity = 2;
    ASSERT_TRUE(RenderUIOnlyFrame(DrawMovieImage{result, movie.image, {}}));
    EXPECT_EQ(MovieUploadCount(), uploads + 2);
    EXPECT_EQ(CurrentMovieTexture().texture, texture);

    // No image: nothing to do, a success, the overlay still drawn.
    Engine::Movies::MovieImage none;
    bool overlay = false;
    // Cleared because the earlier draws wrote to the same variable; a leftover true would hide a
    // call that never set it.
    result = false;
    ASSERT_TRUE(RenderUIOnlyFrame(DrawMovieImage{result, none, [&](UIFrame&) { overlay = true; }}));
    EXPECT_TRUE(result);
    EXPECT_TRUE(overlay);
    // An image that cannot be used is a failure.
    auto broken = MakeQuadrantMovieImage(16, 8, 0.0f, 3);
    // The aspect of 0 leaves nothing to fit. The frame itself still succeeds, and result, true
    // until now, has to be turned to false.
    ASSERT_TRUE(RenderUIOnlyFrame(DrawMovieImage{result, broken.image, {}}));
    EXPECT_FALSE(result);
}

} // namespace
