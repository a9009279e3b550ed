#include "MovieOverlayPictures.h"

#include "core/config/Settings.h"
#include "movies/MoviePlayback.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ui/MovieImageDraw.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "subtitles/Subtitles.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/PixelCount.h"
#include "support/TrueTypeFonts.h"
#include "ui/ScreenText.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Karnwick::Testing {

namespace {

namespace st = Engine::Text::ScreenText;
using Engine::Text::ScreenTextGroup;

// Every channel within the tolerance of the movie's colour.
bool IsMovie(std::uint32_t p, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(ColourChannel(p, shift) - ColourChannel(MovieOverlayScene::MovieColour, shift)) >
            tolerance)
            return false;
    return true;
}

int Sum(std::uint32_t p) {
    return ColourChannel(p, 16) + ColourChannel(p, 8) + ColourChannel(p, 0);
}

} // namespace

MovieOverlayScene::MovieOverlayScene(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height) {
    if (!font_.installed)
        return;
    // The renderers keep the last movie picture they uploaded by its serial and size: a serial that no
    // other test's movie picture uses, so a picture another test left in the renderer is not shown instead.
    movie_ = MakeMovieFrame(width, height, 0x4D4F5631u, [](std::uint32_t, std::uint32_t) { return MovieColour; });
    image_.pixels = movie_.pixels.data();
    image_.width = width;
    image_.height = height;
    image_.frameIdentity = 0x4D4F5631u;
    image_.aspect = 1.0f;

    Engine::Config::GameSettings& game = Engine::Config::CurrentSettings().game;
    game.textSize = 100;
    game.textBackdrop = 40;
    game.subtitleSpeakerNames = true;

    // Screen texts: a red one at (0.1, 0.5) of the canvas, 24 high, and the map caption, its group faded
    // in over half a second and run past the end.
    st::Clear();
    ScreenTextGroup::ResetGroups();
    st::Show("ABC", 0.1f, 0.5f, 0xFF0000FFu, 1.0f, 1.0f, 24.0f);
    st::ShowMapCaption("MAP");
    Engine::Text::ScreenTextGroupParams fadeIn;
    fadeIn.duration = 0.5f;
    ScreenTextGroup::Start(Engine::Text::ScreenTextGroups()[Engine::Text::MapCaptionGroup], fadeIn);
    ScreenTextGroup::RunGroups(10.0);
    ScreenTextGroup::RunGroups(11.0);

    // Two subtitle blocks in DejaVuSans: a plain cue, then the speaker's.
    Engine::Subtitles::Faces().subtitleFace =
        Engine::UI::TrueType::CreateFromBytes({ReadFontFile(DejaVuSansPath())});
    first_.text = "The opening movie";
    second_.speaker = "Deck";
    second_.text = "A tone from the deck";
    Engine::Subtitles::ActiveCues() = {&first_, &second_};
    ready_ = Engine::Subtitles::Faces().subtitleFace != nullptr;
}

MovieOverlayScene::~MovieOverlayScene() {
    Engine::Subtitles::ActiveCues().clear();
    Engine::Subtitles::DestroyFonts();
    st::Clear();
    ScreenTextGroup::ResetGroups();
}

void MovieOverlayScene::Draw(Engine::Render::UIFrame& frame) const {
    Engine::Movies::DrawOverlay(frame);
}

void MovieOverlayScene::Expect(
    const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& pixel) const {
    const auto w = static_cast<float>(width_);
    const auto h = static_cast<float>(height_);
    // The pixels of columns [left, right) and rows [top, bottom) that pass the test.
    const auto count = [&](float left, float right, float top, float bottom, auto&& test) {
        return CountPixels(
            width_, height_, left, right, top, bottom,
            [&pixel](std::uint32_t x, std::uint32_t y) { return pixel(x, y) & 0xFFFFFFu; }, test);
    };
    const auto light = [](std::uint32_t p) { return Sum(p) >= Sum(MovieColour) + 150; };
    const auto red = [](std::uint32_t p) {
        return ColourChannel(p, 16) > ColourChannel(p, 8) + 100 &&
               ColourChannel(p, 16) > ColourChannel(p, 0) + 60;
    };

    // A run's baseline lies (1 - y) x 480 virtual pixels up from the bottom, y counted from the top: its
    // glyphs stand about the baseline, within 1.5 sizes above and a size below it.
    const auto band = [h](float y, float size) {
        const float baseline = 480.0f - std::trunc((1.0f - y) * 480.0f);
        return std::pair{(baseline - 1.5f * size) / 480.0f * h, (baseline + size) / 480.0f * h};
    };
    // The map caption: white, size 18, on the baseline of y = 0.906, its run ending at 0.914 of the width;
    // its shadow is dark, so nothing light lies right of that.
    const auto [captionTop, captionBottom] = band(0.906f, 18.0f);
    EXPECT_GE(count(0.914f * w - 0.15f * w, 0.914f * w + 1, captionTop, captionBottom, light), 3)
        << "the caption";
    EXPECT_EQ(count(0.914f * w + 2, w, captionTop, captionBottom, light), 0) << "right of the caption";
    EXPECT_EQ(count(0, w, 0, 0.6f * h, light), 0) << "nothing light in the upper part";

    // The red text: size 24 on the baseline of y = 0.5, starting at x = 0.1 of the canvas.
    const auto [redTop, redBottom] = band(0.5f, 24.0f);
    EXPECT_GE(count(0.1f * w - 1, 0.5f * w, redTop, redBottom, red), 3) << "the red screen text";
    EXPECT_EQ(count(0, 0.1f * w - 2, 0, h, red), 0) << "left of the red screen text";
    EXPECT_EQ(count(0, w, 0, redTop - 1, red) + count(0, w, redBottom + 1, h, red), 0) << "above or below it";

    // The subtitles: size lround(0.036 h) (at least 12); the last baseline a little above 0.93 h. Along
    // the middle row of the last line, the backdrop (the movie darkened by its alpha 0.4) starts first,
    // the speaker's "D" about the padding (0.55 x size) further in, and the box is centred.
    const float size = std::max(12.0f, std::round(h * 0.036f));
    const int row = static_cast<int>(0.93f * h - 0.46f * size);
    // The box's edges, along the middle row of the first block (a line of about 1.17 sizes and the gap of
    // 0.3 above; clear of the caption on small pictures): from the middle column outwards, the last
    // pixels that are not the movie's.
    const auto firstRow = static_cast<std::uint32_t>(0.93f * h - (0.46f + 1.17f + 0.3f) * size);
    int boxLeft = static_cast<int>(width_ / 2), boxRight = static_cast<int>(width_ / 2), inkLeft = -1;
    ASSERT_FALSE(IsMovie(pixel(width_ / 2, firstRow), 12)) << "the backdrop in row " << firstRow;
    while (boxLeft > 0 && !IsMovie(pixel(static_cast<std::uint32_t>(boxLeft - 1), firstRow), 12))
        --boxLeft;
    while (boxRight + 1 < static_cast<int>(width_) &&
           !IsMovie(pixel(static_cast<std::uint32_t>(boxRight + 1), firstRow), 12))
        ++boxRight;
    for (std::uint32_t x = 0; x < width_ && inkLeft < 0; ++x)
        if (Sum(pixel(x, static_cast<std::uint32_t>(row))) >= Sum(MovieColour) + 120)
            inkLeft = static_cast<int>(x);
    EXPECT_LE(Sum(pixel(static_cast<std::uint32_t>(boxLeft) + 1, static_cast<std::uint32_t>(row))),
              Sum(MovieColour) - 45)
        << "the backdrop darkens the movie";
    EXPECT_GE(inkLeft, boxLeft + std::round(size * 0.55f) - 3) << "the padding before the speaker";
    EXPECT_LT(inkLeft, static_cast<int>(w / 2)) << "the line starts left of the middle";
    EXPECT_NEAR((boxLeft + boxRight) / 2.0f, w / 2.0f, 2.0f) << "centred";
    const auto speaker = [](std::uint32_t p) {
        return std::abs(ColourChannel(p, 16) - 0xEC) < 40 && std::abs(ColourChannel(p, 8) - 0xC4) < 40 &&
               std::abs(ColourChannel(p, 0) - 0x78) < 40;
    };
    EXPECT_GE(count(static_cast<float>(boxLeft), w / 2, row - 0.4f * size, row + 0.4f * size, speaker), 2)
        << "the speaker in its colour";
    // The first block a line and the block gap above, in the subtitle colour 0xF0F0F0.
    const auto white = [](std::uint32_t p) {
        return ColourChannel(p, 16) > 190 && ColourChannel(p, 8) > 190 && ColourChannel(p, 0) > 190;
    };
    EXPECT_GE(count(static_cast<float>(boxLeft), static_cast<float>(boxRight), 0.93f * h - 3.5f * size,
                    0.93f * h - 1.2f * size, white),
              3)
        << "the first block";
    // Nothing between the screen texts and the blocks.
    EXPECT_EQ(count(0.4f * w, 0.7f * w, 0.2f * h, 0.93f * h - 5.0f * size,
                    [](std::uint32_t p) { return !IsMovie(p, 12); }),
              0)
        << "above the subtitles";
}

TestImage DrawMovieOverlayDx9(const MovieOverlayScene& scene, std::uint32_t width, std::uint32_t height) {
    Dx9RendererOptions options;
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
    Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    if (!context) {
        ADD_FAILURE() << "no Direct3D 9 renderer";
        return TestImage(width, height);
    }
    bool drawn = false;
    EXPECT_TRUE(Engine::Render::DX9::RenderUIOnlyFrame(Engine::Render::DX9::DrawMovieImage{
        drawn, scene.Image(), [&scene](Engine::Render::UIFrame& frame) { scene.Draw(frame); }}));
    EXPECT_TRUE(drawn);
    return ReadPresented(*context->device);
}

} // namespace Karnwick::Testing
