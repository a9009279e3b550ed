// A world text of each of the six effects over its backdrop, drawn by the Direct3D 9 renderer's software
// device and read back: every line's ink where the first game's layout puts its two characters, in the
// colour or place its effect gives, and the backdrop darkening the grey around them.
#include "render/dx9/generated/WorldText.h"

#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/GameConfigScope.h"
#include "support/GeneratedGeometryBuilder.h"
#include "support/PixelCount.h"
#include "support/TextureFixtures.h"
#include "support/WorldTextEffects.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/WorldTextQuads.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Glyph = Engine::World::TextVisual::Glyph;
using Karnwick::Testing::ChannelDominates;
using Karnwick::Testing::ColourChannel;
using Karnwick::Testing::CountPixels;

constexpr std::uint32_t FontKey = 0x0A000204;
constexpr std::uint32_t Background = 0xFF606060u;
// The camera's scales and the depth of layer 0: a camera-space length L at that depth is L x 320 / 0.06
// pixels.
constexpr float Scale = 320.0f;
constexpr float Depth = 0.06f;
constexpr float CameraUnitsPerPixel = Depth / Scale;

class Dx9WorldTextPictures : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->inScene);
        savedSlot = Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot];
        Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].redraw = false;
        Engine::Core::App().gameIndex = 0;
        Engine::Config::CurrentSettings().game.textBackdrop = 40;
        Engine::Config::CurrentSettings().game.textSize = 100;
        Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(FontKey);
        ASSERT_NE(texture, nullptr);
        std::fill(texture->pixels.begin(), texture->pixels.end(), std::uint8_t{0xFF});
        texture->font.valid = 1;
        savedView = *context->viewFrame;
        context->viewFrame->horizontalScale = Scale;
        context->viewFrame->verticalScale = Scale;
        context->viewFrame->centreX = 320;
        context->viewFrame->centreY = 240;
        text.glyphCapacity = 32;
        for (int line = 0; line < 6; ++line) {
            const auto y = static_cast<std::int16_t>(LineTop(line));
            text.lines[line].glyphs = {Glyph{'A', 200, y, 40, 40, 0xFFFFFFFFu},
                                       Glyph{'A', 260, y, 40, 40, 0xFFFFFFFFu}};
            text.lines[line].currentIndex = 0;
            text.lines[line].shownLength = 2;
        }
        text.glyphs.clear();
        for (int line = 0; line < 6; ++line)
            text.glyphs.insert(text.glyphs.end(), text.lines[line].glyphs.begin(),
                               text.lines[line].glyphs.end());
        visual.materialTree = &material;
        object.resourceKey = 0x0B004619; // the tutorial text: drawn over its backdrop
    }
    void TearDown() override {
        if (context && context->viewFrame)
            *context->viewFrame = savedView;
        Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot] = savedSlot;
        Engine::Text::SeedTextRandom(1);
    }
    // Line i's rows start at 40 + 60 i; a character 40 high covers 0.65 of it in the first game.
    static int LineTop(int line) { return 40 + 60 * line; }

    Karnwick::Testing::Dx9RendererFixture fixture{{.width = 640, .height = 480}};
    vur::render::PcRenderContext* context = fixture.Activate();
    Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::StoreTexture font{FontKey, 8, 8};
    Karnwick::Testing::GeneratedGeometry owner;
    Engine::Render::Material& material = owner.AddMaterial({Karnwick::Testing::GeneratedLayer(0x0, FontKey)});
    Engine::World::ViewProjection savedView;
    Engine::Text::CaptureSlot savedSlot;
    vur::ziz::GameObject object;
    Engine::Render::ObjectVisual visual;
    Engine::World::TextVisual text;
};

// The first game's layout on the 640 x 480 viewport: a character at x, 40 wide, spans the columns
// [trunc(320 - (320 - x) x 0.65), that + 26): x = 200 gives 242-268, x = 260 gives 281-307; its rows
// run from its y down 26. Effects (the world-text rules worked out by hand):
// line 0, colour (type 4), no duration: p = 1, colour B (blue);
// line 1, pulse (type 2), not timed, not inverted: colour B (green);
// line 2, fade out (type 1), elapsed = duration: colour 0 (black through this opaque layer);
// line 3, gradient (type 3), A = B red, C = D blue: red at the top, blue at the bottom;
// line 4, wave (type 5), d = 1, speed pi/2, frequency 0: camera y less |sin(pi/2)| x amplitude, 20 px
// of camera y, which grows down the screen (camera y = (y offset - sy) x z / y scale with sy upwards):
// 20 px up;
// line 5, shake (type 6), p = 0, X = 10 px: from seed 1 the draws 41 (x of the first character),
// 18467, 6334 (x of the second), 26500: x moves by 10 x (-1 + 2 x 41 / 32767) = -9.97 px and by
// 10 x (-1 + 2 x 6334 / 32767) = -6.13 px.
TEST_F(Dx9WorldTextPictures, EachEffectColoursOrMovesItsLineAndTheBackdropLiesAround) {
    text.runningEffects = Karnwick::Testing::EachWorldTextEffect(20.0f * CameraUnitsPerPixel, 10.0f * CameraUnitsPerPixel);
    Engine::Text::SeedTextRandom(1);

    IDirect3DDevice9& device = *context->device;
    ASSERT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0), D3D_OK);
    Engine::Render::DX9::DrawTextVisual(context, object, visual, text);
    const Karnwick::Testing::TestImage picture = Karnwick::Testing::ReadBackBuffer(device);
    picture.Write("dx9-world-text-effects");

    const auto light = [](std::uint32_t p) {
        return ColourChannel(p, 16) > 0xC0 && ColourChannel(p, 8) > 0xC0 && ColourChannel(p, 0) > 0xC0;
    };
    const auto notBackground = [](std::uint32_t p) { return (p & 0xFFFFFFu) != (Background & 0xFFFFFFu); };
    // The inner cells of both characters of a line (a pixel in from each edge), shifted by dx, dy.
    struct Cell {
        int left, right;
    };
    const Cell cells[2] = {{242, 268}, {281, 307}};
    const auto inCells = [&](int line, int dy, auto&& test) {
        int n = 0;
        for (const Cell& c : cells)
            n += CountPixels(picture, c.left + 1, c.right - 1, LineTop(line) + dy + 1,
                             LineTop(line) + dy + 25, test);
        return n;
    };
    const int cellPixels = 2 * 24 * 24;

    EXPECT_EQ(inCells(0, 0, ChannelDominates(0)), cellPixels) << "colour: blue";
    EXPECT_EQ(inCells(1, 0, ChannelDominates(8)), cellPixels) << "pulse: green";
    EXPECT_EQ(inCells(2, 0, [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0; }), cellPixels) << "faded out";
    EXPECT_GT(CountPixels(picture, 243, 267, LineTop(3) + 1, LineTop(3) + 6, ChannelDominates(16)), 0)
        << "gradient: red on top";
    EXPECT_GT(CountPixels(picture, 243, 267, LineTop(3) + 20, LineTop(3) + 25, ChannelDominates(0)), 0)
        << "gradient: blue below";
    EXPECT_EQ(CountPixels(picture, 243, 267, LineTop(3) + 20, LineTop(3) + 25, ChannelDominates(16)), 0);
    EXPECT_EQ(inCells(4, -20, light), cellPixels) << "wave: 20 px up";
    EXPECT_EQ(CountPixels(picture, 243, 267, LineTop(4) + 8, LineTop(4) + 25, light), 0)
        << "wave: nothing where it was";
    EXPECT_EQ(CountPixels(picture, 233, 257, LineTop(5) + 3, LineTop(5) + 20, light), 24 * 17)
        << "shake: the first 10 px left";
    EXPECT_EQ(CountPixels(picture, 259, 274, LineTop(5) + 3, LineTop(5) + 20, light), 0)
        << "shake: between the characters";
    EXPECT_EQ(CountPixels(picture, 276, 300, LineTop(5) + 8, LineTop(5) + 20, light), 24 * 12)
        << "shake: the second 6 px left";

    // The backdrop: the rounded box around all the quads (x 232-307 with the shaken line, pads of 0.45 and
    // 0.12 of the tallest quad, 26 px: 12 and 3 px) darkens the grey beside and between the characters,
    // and nothing lies well outside it.
    const auto darker = [](std::uint32_t p) {
        return ColourChannel(p, 8) < ColourChannel(Background, 8) - 20;
    };
    EXPECT_EQ(CountPixels(picture, 225, 230, LineTop(1), LineTop(1) + 20, darker), 5 * 20)
        << "left of the characters";
    EXPECT_EQ(CountPixels(picture, 270, 279, LineTop(0), LineTop(0) + 20, darker), 9 * 20) << "between them";
    EXPECT_EQ(CountPixels(picture, 330, 640, 0, 480, notBackground), 0) << "right of the box";
    EXPECT_EQ(CountPixels(picture, 0, 210, 0, 480, notBackground), 0) << "left of the box";
}

} // namespace
