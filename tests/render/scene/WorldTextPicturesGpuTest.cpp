// A world text of each of the six effects drawn by the Vulkan scene's world-text pass on lavapipe and read
// back through F12: every line's ink where the first game's layout puts its two characters, in the colour
// or place its effect gives.
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneFrame.h"
#include "render/scene/WorldTextPass.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "support/GameConfigScope.h"
#include "support/GpuFrameTest.h"
#include "support/PixelCount.h"
#include "support/TextureFixtures.h"
#include "support/WorldTextEffects.h"
#include "support/VulkanFrameCapture.h"
#include "ui/gametext/WorldTextQuads.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace world_text_pictures_gpu_test {

using Glyph = Engine::World::TextVisual::Glyph;
using Karnwick::Testing::ChannelDominates;
using Karnwick::Testing::ColourChannel;
using Karnwick::Testing::CountPixels;

constexpr std::uint32_t FontKey = 0x0A000305;

class WorldTextPicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

// On a W x H viewport (x and y scales W/2, centre W/2, H/2, depth 0.06) in the first game a character at
// x, y, 30 wide and high, spans the columns [trunc(W/2 - (W/2 - x) x 0.65), trunc(that + 19.5)) and the
// rows [y, y + 20). Effects as in the Direct3D 9 picture: line 0 colour (blue), 1 pulse (green), 2 faded
// out (colour 0: black), 3 gradient (red over blue), 4 wave (10 px of camera y: up), 5 shake (X = 6 px:
// the draws 41 and 6334 move the characters by 6 x (-1 + 2 x 41 / 32767) = -5.99 and
// 6 x (-1 + 2 x 6334 / 32767) = -3.68 px).
TEST_F(WorldTextPicturesGpuTest, VulkanDrawsEachEffectWhereTheLayoutPutsIt) {
    const Karnwick::Testing::GameConfigScope config;
    Engine::Core::App().gameIndex = 0;
    Engine::Config::CurrentSettings().game.textBackdrop = 0;
    const Karnwick::Testing::StoreTexture store(FontKey, 8, 8);
    Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(FontKey);
    ASSERT_NE(texture, nullptr);
    std::fill(texture->pixels.begin(), texture->pixels.end(), std::uint8_t{0xFF});
    texture->font.valid = 1;
    Engine::Render::Material font;
    font.layers.emplace_back().textureKey = FontKey;

    const auto w = static_cast<float>(extent_.width);
    const auto h = static_cast<float>(extent_.height);
    const float scale = w / 2.0f;
    const float pixel = 0.06f / scale; // camera units of a pixel at depth 0.06
    const auto lineTop = [h](int line) {
        return static_cast<int>(h * 0.05f) + static_cast<int>(h * 0.15f) * line;
    };
    const int x0 = static_cast<int>(w / 2) - 28, x1 = static_cast<int>(w / 2) + 22;
    Engine::World::TextVisual text;
    text.glyphCapacity = 32;
    for (int line = 0; line < 6; ++line) {
        const auto y = static_cast<std::int16_t>(lineTop(line));
        text.lines[line].glyphs = {Glyph{'A', static_cast<std::int16_t>(x0), y, 30, 30, 0xFFFFFFFFu},
                                   Glyph{'A', static_cast<std::int16_t>(x1), y, 30, 30, 0xFFFFFFFFu}};
        text.lines[line].currentIndex = 0;
        text.lines[line].shownLength = 2;
        text.glyphs.insert(text.glyphs.end(), text.lines[line].glyphs.begin(), text.lines[line].glyphs.end());
    }
    text.runningEffects = Karnwick::Testing::EachWorldTextEffect(10.0f * pixel, 6.0f * pixel);
    Engine::Render::ObjectVisual visual;
    visual.graphicTree = &text;
    visual.materialTree = &font;
    vur::ziz::GameObject object;
    object.visual = &visual;
    Engine::Text::WorldTextProjection projection;
    projection.viewportWidth = w;
    projection.viewportHeight = h;
    projection.xScale = projection.yScale = scale;
    projection.xOffset = w / 2.0f;
    projection.yOffset = h / 2.0f;
    vur::ziz::GameObject* objects[] = {&object};

    Karnwick::Testing::VulkanFrameCapture capture;
    const bool captured = capture.Capture({}, nullptr, [&](Engine::Render::SceneFrame& frame) {
        Engine::Text::SeedTextRandom(1);
        Engine::Render::DrawWorldTexts(objects, projection, frame);
    });
    Engine::Text::SeedTextRandom(1);
    object.visual = nullptr;
    ASSERT_TRUE(captured);
    WritePicture(capture.Pixels(), "vulkan-world-text-effects");

    const Karnwick::Testing::TestImage picture(capture.Width(), capture.Height(), capture.Pixels());
    const auto light = [](std::uint32_t p) {
        return ColourChannel(p, 16) > 0xC0 && ColourChannel(p, 8) > 0xC0 && ColourChannel(p, 0) > 0xC0;
    };
    const auto lit = [](std::uint32_t p) {
        return ColourChannel(p, 16) + ColourChannel(p, 8) + ColourChannel(p, 0) > 48;
    };
    const auto left = [w](int x) {
        return static_cast<int>(w / 2 - (w / 2 - static_cast<float>(x)) * 0.65f);
    };
    const int cells[2][2] = {{left(x0), static_cast<int>(static_cast<float>(left(x0)) + 19.5f)},
                             {left(x1), static_cast<int>(static_cast<float>(left(x1)) + 19.5f)}};
    // The inner cells of both characters of a line (a pixel in from each edge), moved up by dy.
    const auto inCells = [&](int line, int dy, auto&& test) {
        int n = 0;
        for (const auto& c : cells)
            n += CountPixels(picture, c[0] + 1, c[1] - 1, lineTop(line) - dy + 1, lineTop(line) - dy + 19,
                             test);
        return n;
    };
    const int cellPixels = ((cells[0][1] - cells[0][0] - 2) + (cells[1][1] - cells[1][0] - 2)) * 18;
    EXPECT_EQ(inCells(0, 0, ChannelDominates(0)), cellPixels) << "colour: blue";
    EXPECT_EQ(inCells(1, 0, ChannelDominates(8)), cellPixels) << "pulse: green";
    EXPECT_EQ(inCells(2, 0, lit), 0) << "faded out";
    EXPECT_GT(CountPixels(picture, cells[0][0] + 1, cells[0][1] - 1, lineTop(3) + 1, lineTop(3) + 4,
                          ChannelDominates(16)),
              0)
        << "gradient: red on top";
    EXPECT_GT(CountPixels(picture, cells[0][0] + 1, cells[0][1] - 1, lineTop(3) + 16, lineTop(3) + 19,
                          ChannelDominates(0)),
              0)
        << "gradient: blue below";
    EXPECT_EQ(inCells(4, 10, light), cellPixels) << "wave: 10 px up";
    EXPECT_EQ(CountPixels(picture, cells[0][0] + 1, cells[0][1] - 1, lineTop(4) + 11, lineTop(4) + 19, lit),
              0)
        << "wave: nothing where it was";
    EXPECT_GT(CountPixels(picture, cells[0][0] - 5, cells[0][0] - 1, lineTop(5) + 2, lineTop(5) + 18, light),
              0)
        << "shake: the first 6 px left";
    EXPECT_EQ(CountPixels(picture, cells[0][1] - 5, cells[1][0] - 4, lineTop(5) + 2, lineTop(5) + 18, lit), 0)
        << "shake: between the characters";
    EXPECT_EQ(CountPixels(picture, 0, cells[0][0] - 7, 0, static_cast<int>(capture.Height()), lit), 0)
        << "left of the text";
    EXPECT_EQ(CountPixels(picture, cells[1][1] + 1, static_cast<int>(capture.Width()), 0,
                          static_cast<int>(capture.Height()), lit),
              0)
        << "right of the text";
}

} // namespace world_text_pictures_gpu_test
