// Object sprites (render-manager node type 23) drawn by the Vulkan scene's node pass on lavapipe and read
// back through F12: a bar, a vertical gauge, a band and a frame, their ink where the sprite geometry puts
// it, in their images' colours.
#include "render/ObjectVisual.h"
#include "render/SceneFrame.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/RenderNodePass.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "support/GeneratedGeometryBuilder.h"
#include "support/GpuFrameTest.h"
#include "support/PixelCount.h"
#include "support/TextureFixtures.h"
#include "support/VulkanFrameCapture.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sprite_pictures_gpu_test {

using Karnwick::Testing::ChannelDominates;
using Karnwick::Testing::ColourChannel;

constexpr std::uint32_t BlueKey = 0x0A000308, RedKey = 0x0A000309;

void Fill(std::uint32_t key, std::uint32_t argb) {
    Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(key);
    ASSERT_NE(texture, nullptr);
    for (std::size_t i = 0; i + 3 < texture->pixels.size(); i += 4)
        for (int b = 0; b < 4; ++b)
            texture->pixels[i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(argb >> (8 * b));
}

class SpritePicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

// On a W x H picture, as the Direct3D 9 picture's sprites: a bar (image 1, red) at (0.05, 0.05),
// 0.4 x 0.1, filled half; a gauge (blue, fill red) at (0.75, 0.05), 0.1 x 0.4, filled half (the fill
// level at 0.05 + 0.5 x 0.4 of the height, the fade's top at 0.05 + 0.6 x 0.4); a band (blue) at
// (0.05, 0.5), 0.4 x 0.2, its image's colour between 0.3 and 0.7 of its height; a frame (shape -4, blue),
// 0.2 x 0.2, centred on the picture.
TEST_F(SpritePicturesGpuTest, VulkanDrawsTheBarGaugeBandAndFrameWhereTheirGeometryPutsThem) {
    const Karnwick::Testing::StoreTexture blueTexture(BlueKey, 8, 8);
    const Karnwick::Testing::StoreTexture redTexture(RedKey, 8, 8);
    Fill(BlueKey, 0xFF0000FFu);
    Fill(RedKey, 0xFFFF0000u);
    Karnwick::Testing::GeneratedGeometry owner;
    Engine::Render::Material& blue = owner.AddMaterial({Karnwick::Testing::GeneratedLayer(0x0, BlueKey)});
    Engine::Render::Material& red = owner.AddMaterial({Karnwick::Testing::GeneratedLayer(0x0, RedKey)});
    Engine::Resource::ListNode images;
    images.children = {&blue, &red};
    Engine::Render::ObjectVisual visual;
    visual.materialTree = &images;
    vur::ziz::GameObject object;
    object.visual = &visual;
    std::vector<vur::ziz::RenderManagerNode> nodes(4);
    const vur::ziz::Type23Params sprites[] = {{{0.05f, 0.05f, 0.4f, 0.1f}, 0.5f, 1.0f, -1, 1, &object},
                                              {{0.75f, 0.05f, 0.1f, 0.4f}, 0.5f, 1.0f, 0, 1, &object},
                                              {{0.05f, 0.5f, 0.4f, 0.2f}, 0.0f, 1.0f, 0, -2, &object},
                                              {{0.0f, 0.0f, 0.2f, 0.2f}, 0.0f, 1.0f, 0, -4, &object}};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].type = 23;
        nodes[i].objectSprite = sprites[i];
    }
    Karnwick::Testing::VulkanFrameCapture capture;
    const bool captured = capture.Capture({}, nullptr, [&nodes](Engine::Render::SceneFrame& frame) {
        for (vur::ziz::RenderManagerNode& node : nodes)
            Engine::Render::SubmitScreenNode(node, frame);
    });
    object.visual = nullptr;
    ASSERT_TRUE(captured);
    WritePicture(capture.Pixels(), "vulkan-sprites");

    const Karnwick::Testing::TestImage picture(capture.Width(), capture.Height(), capture.Pixels());
    const auto w = static_cast<float>(capture.Width());
    const auto h = static_cast<float>(capture.Height());
    // The pixels inside [left, right) x [top, bottom) of the picture's fractions, two pixels in from each
    // edge, that pass the test, and their number.
    struct Area {
        int count;
        int pixels;
    };
    const auto inside = [&](float left, float right, float top, float bottom, auto&& test) {
        const int l = static_cast<int>(std::ceil(left * w)) + 2,
                  r = static_cast<int>(std::floor(right * w)) - 2;
        const int t = static_cast<int>(std::ceil(top * h)) + 2,
                  b = static_cast<int>(std::floor(bottom * h)) - 2;
        return Area{Karnwick::Testing::CountPixels(picture, l, r, t, b, test), (r - l) * (b - t)};
    };
    const auto dark = [](std::uint32_t p) {
        return ColourChannel(p, 16) + ColourChannel(p, 8) + ColourChannel(p, 0) <= 24;
    };
    const auto expectAll = [](Area a, const char* what) { EXPECT_EQ(a.count, a.pixels) << what; };
    expectAll(inside(0.05f, 0.25f, 0.05f, 0.15f, ChannelDominates(16)), "the bar's filled half");
    expectAll(inside(0.25f, 0.45f, 0.05f, 0.15f, dark), "the bar's empty half");
    expectAll(inside(0.75f, 0.85f, 0.05f, 0.25f, ChannelDominates(0)), "the gauge above its fill");
    expectAll(inside(0.75f, 0.85f, 0.29f, 0.45f, ChannelDominates(16)), "the gauge's fill");
    expectAll(inside(0.05f, 0.45f, 0.56f, 0.64f, ChannelDominates(0)), "the band's bright middle");
    expectAll(inside(0.4f, 0.6f, 0.4f, 0.6f, ChannelDominates(0)), "the frame");
    expectAll(inside(0.0f, 1.0f, 0.72f, 1.0f, dark), "nothing below the band and the frame");
    expectAll(inside(0.88f, 1.0f, 0.0f, 0.5f, dark), "nothing right of the gauge");
    expectAll(inside(0.62f, 0.73f, 0.0f, 0.5f, dark), "nothing between the frame and the gauge");
}

} // namespace sprite_pictures_gpu_test
