// Object sprites (render-manager node type 23) drawn by the Direct3D 9 renderer's software device and read
// back: a bar, a vertical gauge, a band and a frame, their ink where the sprite geometry puts it, in their
// images' colours.
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/NodeScreenDraws.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/GameConfigScope.h"
#include "support/GeneratedGeometryBuilder.h"
#include "support/PixelCount.h"
#include "support/TextureFixtures.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace dx9_sprite_pictures_test {

using Node = vur::ziz::RenderManagerNode;
using Karnwick::Testing::ChannelDominates;
using Karnwick::Testing::ColourChannel;
using Karnwick::Testing::CountPixels;

constexpr std::uint32_t BlueKey = 0x0A000206, RedKey = 0x0A000207;
constexpr std::uint32_t Background = 0xFF606060u;

class Dx9SpritePictures : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->inScene);
        Fill(BlueKey, 0xFF0000FFu);
        Fill(RedKey, 0xFFFF0000u);
        images.children = {&blue, &red};
        visual.materialTree = &images;
        object.visual = &visual;
    }
    void TearDown() override { object.visual = nullptr; }
    static void Fill(std::uint32_t key, std::uint32_t argb) {
        Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(key);
        ASSERT_NE(texture, nullptr);
        for (std::size_t i = 0; i + 3 < texture->pixels.size(); i += 4)
            for (int b = 0; b < 4; ++b)
                texture->pixels[i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(argb >> (8 * b));
    }
    // The sprites drawn over the grey background, read back.
    Karnwick::Testing::TestImage Draw(std::initializer_list<vur::ziz::Type23Params> sprites) {
        IDirect3DDevice9& device = *context->device;
        EXPECT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0), D3D_OK);
        for (const vur::ziz::Type23Params& sprite : sprites) {
            Node node;
            node.objectSprite = sprite;
            node.objectSprite.object = &object;
            Engine::Render::DX9::DrawNodeSpriteQuads(context, node);
        }
        return Karnwick::Testing::ReadBackBuffer(device);
    }

    Karnwick::Testing::Dx9RendererFixture fixture{{.width = 640, .height = 480}};
    vur::render::PcRenderContext* context = fixture.Activate();
    Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::StoreTexture blueTexture{BlueKey, 8, 8};
    Karnwick::Testing::StoreTexture redTexture{RedKey, 8, 8};
    Karnwick::Testing::GeneratedGeometry owner;
    Engine::Render::Material& blue = owner.AddMaterial({Karnwick::Testing::GeneratedLayer(0x0, BlueKey)});
    Engine::Render::Material& red = owner.AddMaterial({Karnwick::Testing::GeneratedLayer(0x0, RedKey)});
    Engine::Resource::ListNode images;
    Engine::Render::ObjectVisual visual;
    vur::ziz::GameObject object;
};

// On the 640 x 480 viewport: a bar (A = -1, image B = 1, red) at (0.05, 0.05), 0.4 x 0.1, filled half:
// columns 32-160 of 32-288, rows 24-72; a gauge (A = 0 blue, B = 1 red) at (0.55, 0.05), 0.1 x 0.4,
// filled half: columns 352-416, rows 24-216, the fill level r = 24 + 0.5 x 192 = 120 and the fade's top
// m = 24 + 0.6 x 192 = 139.2: blue above r, red below m; a band (A = 0, B = -2) at (0.05, 0.5),
// 0.4 x 0.2: columns 32-288, rows 240-336, black at its edges and its image's full colour between 0.3
// and 0.7 of its height (rows 268.8-307.2).
TEST_F(Dx9SpritePictures, TheBarGaugeAndBandLieWhereTheirGeometryPutsThem) {
    const Karnwick::Testing::TestImage picture =
        Draw({{{0.05f, 0.05f, 0.4f, 0.1f}, 0.5f, 1.0f, -1, 1, nullptr},
              {{0.55f, 0.05f, 0.1f, 0.4f}, 0.5f, 1.0f, 0, 1, nullptr},
              {{0.05f, 0.5f, 0.4f, 0.2f}, 0.0f, 1.0f, 0, -2, nullptr}});
    picture.Write("dx9-sprites");
    const auto background = [](std::uint32_t p) { return (p & 0xFFFFFFu) == (Background & 0xFFFFFFu); };
    EXPECT_EQ(CountPixels(picture, 33, 159, 25, 71, ChannelDominates(16)), 126 * 46)
        << "the bar's filled half";
    EXPECT_EQ(CountPixels(picture, 161, 288, 24, 72, background), 127 * 48) << "the bar's empty half";
    EXPECT_EQ(CountPixels(picture, 353, 415, 25, 119, ChannelDominates(0)), 62 * 94)
        << "the gauge above its fill";
    EXPECT_EQ(CountPixels(picture, 353, 415, 141, 215, ChannelDominates(16)), 62 * 74) << "the gauge's fill";
    EXPECT_EQ(CountPixels(picture, 353, 415, 217, 240, background), 62 * 23) << "below the gauge";
    EXPECT_EQ(CountPixels(picture, 33, 287, 270, 306, ChannelDominates(0)), 254 * 36)
        << "the band's bright middle";
    const auto sum = [](std::uint32_t p) {
        return ColourChannel(p, 16) + ColourChannel(p, 8) + ColourChannel(p, 0);
    };
    EXPECT_LT(sum(picture.At(160, 240)), sum(picture.At(160, 288)) / 4) << "the band's dark top edge";
    EXPECT_LT(sum(picture.At(160, 335)), sum(picture.At(160, 288)) / 4) << "the band's dark bottom edge";
    EXPECT_EQ(CountPixels(picture, 0, 640, 340, 480, background), 640 * 140) << "nothing below the band";
}

// A frame of shape -4 (A = 0, blue), 0.3 x 0.3, centred on the viewport: half sizes 96 x 72 give the
// outer edges x 224-416 and y 168-312, and nothing outside them.
TEST_F(Dx9SpritePictures, TheFrameIsCentredOnTheViewport) {
    const Karnwick::Testing::TestImage picture =
        Draw({{{0.0f, 0.0f, 0.3f, 0.3f}, 0.0f, 1.0f, 0, -4, nullptr}});
    picture.Write("dx9-sprite-frame");
    const auto blueInk = [](std::uint32_t p) { return ColourChannel(p, 0) > ColourChannel(p, 16) + 100; };
    EXPECT_EQ(CountPixels(picture, 225, 415, 169, 311, blueInk), 190 * 142) << "the frame";
    EXPECT_EQ(CountPixels(picture, 0, 640, 0, 480, blueInk),
              CountPixels(picture, 223, 417, 167, 313, blueInk))
        << "nothing outside it";
}

// A frame of shape -3 is centred on the viewport's bottom-right corner and tints the whole viewport
// first: black at alpha OpacityByte / 2, blended over the grey background (0x60 = 96). Opacity 1 gives
// alpha 255 / 2 = 127 and 96 x (255 - 127) / 255 = 48.2; opacity 0.5 gives trunc(127.5) / 2 = 63 and
// 96 x (255 - 63) / 255 = 72.3. The frame (half sizes 96 x 72) covers x 544-736 and y 408-552, so the
// region left of and above it shows the tint alone; the frame's blue ink lies in the corner.
TEST_F(Dx9SpritePictures, TheTintedFrameDarkensTheViewportByHalfItsOpacity) {
    struct Case {
        float opacity;
        int grey;
    };
    for (const Case& c : {Case{1.0f, 48}, Case{0.5f, 72}}) {
        SCOPED_TRACE(c.opacity);
        const Karnwick::Testing::TestImage picture =
            Draw({{{0.0f, 0.0f, 0.3f, 0.3f}, 0.0f, c.opacity, 0, -3, nullptr}});
        picture.Write("dx9-sprite-tinted-frame");
        const auto tinted = [&c](std::uint32_t p) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(ColourChannel(p, shift) - c.grey) > 1)
                    return false;
            return true;
        };
        EXPECT_EQ(CountPixels(picture, 0, 540, 0, 400, tinted), 540 * 400)
            << "the tint over the background; the pixel at (100, 100) is " << std::hex
            << picture.At(100, 100);
        const std::uint32_t ink = picture.At(560, 460);
        EXPECT_GT(ColourChannel(ink, 0), ColourChannel(ink, 16) + 50)
            << "the frame's blue border in the corner";
    }
}

} // namespace dx9_sprite_pictures_test
