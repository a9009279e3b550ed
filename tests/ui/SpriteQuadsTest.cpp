#include "render/nodes/NodeBlocks.h"
#include "support/NodeKit.h"
#include "ui/SpriteQuads.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::NodeKit;

TEST(SpriteQuads, ImagesComeFromTheObjectsVisualOverTheScaledRectangle) {
    NodeKit kit;
    vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::ImageList, 3);
    const Engine::UI::ScreenArea area{200.0f, 100.0f, 10.0f, 20.0f};
    const struct {
        std::int32_t a, b;
        float opacity;
        Engine::UI::ScreenArea area;
        int count;
        std::uint32_t alpha;
    } cases[] = {{-1, -1, 1.0f, area, 0, 0},          {0, -1, 1.0f, area, 1, 255}, {1, 5, 0.5f, area, 2, 127},
                 {-1, 4, 2.0f, area, 1, 255},         {0, 1, 1.0f, {0.0f, 100.0f, 0, 0}, 0, 0},
                 {0, 1, -1.0f, area, 2, 0}};
    for (const auto& c : cases) {
        vur::ziz::Type23Params sprite;
        sprite.rect[0] = 0.5f;
        sprite.rect[1] = 0.25f;
        sprite.rect[2] = 0.1f;
        sprite.rect[3] = 0.2f;
        sprite.imageA = c.a;
        sprite.imageB = c.b;
        sprite.opacity = c.opacity;
        sprite.object = &owner;
        const Engine::UI::SpriteQuads quads = Engine::UI::BuildSpriteQuads(sprite, c.area);
        ASSERT_EQ(quads.count, c.count) << c.a << " " << c.b;
        const std::int32_t indexes[] = {c.a >= 0 ? c.a : c.b, c.b};
        for (int q = 0; q < quads.count; ++q) {
            EXPECT_EQ(quads.quads[q].rect[0], 110.0f);
            EXPECT_EQ(quads.quads[q].rect[1], 45.0f);
            EXPECT_EQ(quads.quads[q].rect[2], 20.0f);
            EXPECT_EQ(quads.quads[q].rect[3], 20.0f);
            EXPECT_EQ(quads.quads[q].image, kit.Item(static_cast<std::size_t>(indexes[q] % 3)));
            EXPECT_EQ(quads.quads[q].colour >> 24, c.alpha);
        }
    }
}

} // namespace
