// The geometry of object sprites (render-manager node type 23): which shape the two image numbers
// choose, the fill fraction, the opacity's vertex alpha and layer fade, and the frame's nine cells.
#include "ui/SpriteQuads.h"

#include "render/ObjectVisual.h"
#include "render/nodes/NodeBlocks.h"
#include "support/NodeKit.h"
#include "support/RenderNodeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Engine::UI::BuildSpriteQuads;
using Engine::UI::ScreenArea;
using Engine::UI::SpriteGeometry;
using Karnwick::Testing::NodeKit;
using Karnwick::Testing::NodeMaterials;

// One sprite, whose rectangle is in fractions of a 200 x 100 area, serves each case. Member order
// matters: owner is a reference obtained from kit, so kit has to be constructed first.
class SpriteGeometryTest : public ::testing::Test {
protected:
    SpriteGeometryTest() : owner(kit.Owner(NodeKit::Visual::Image, 0)) {
        owner.visual->materialTree = &materials.List(0, 3);
        sprite.rect[0] = 0.5f;
        sprite.rect[1] = 0.25f;
        sprite.rect[2] = 0.1f;
        sprite.rect[3] = 0.2f;
        sprite.object = &owner;
    }
    // Members are destroyed in reverse order, so materials goes before kit. Clearing the pointer
    // here keeps the owner from holding an address into destroyed materials while kit is torn
    // down.
    ~SpriteGeometryTest() override { owner.visual->materialTree = nullptr; }
    // Returns the fixture's own geometry by reference, so a test can check the draw count and then
    // read the same result through geometry. The next Build overwrites it.
    const SpriteGeometry& Build(std::int32_t a, std::int32_t b, float fill = 1.0f, float opacity = 1.0f) {
        sprite.imageA = a;
        sprite.imageB = b;
        sprite.extra = fill;
        sprite.opacity = opacity;
        BuildSpriteQuads(sprite, area, geometry);
        return geometry;
    }
    float X(std::size_t vertex) const { return geometry.positions[3 * vertex]; }
    float Y(std::size_t vertex) const { return geometry.positions[3 * vertex + 1]; }

    NodeKit kit;
    NodeMaterials materials;
    vur::ziz::GameObject& owner;
    vur::ziz::Type23Params sprite;
    ScreenArea area{200.0f, 100.0f, 10.0f, 20.0f};
    SpriteGeometry geometry;
};

TEST_F(SpriteGeometryTest, NoImagesOrNoViewportGiveNothingAndBMinusOneIsAPlainQuad) {
    EXPECT_EQ(Build(-1, -1).DrawCount(), 0u);
    EXPECT_TRUE(geometry.positions.empty());
    area.width = 0.0f;
    EXPECT_EQ(Build(0, -1).DrawCount(), 0u) << "a viewport of width 0";
    area.width = 200.0f;
    ASSERT_EQ(Build(1, -1).DrawCount(), 1u);
    // left 200 x 0.5 + 10, top 100 x 0.25 + 20, 20 x 20 pixels; vertices (l, t), (l, b), (r, t), (r, b).
    EXPECT_EQ(X(0), 110.0f);
    EXPECT_EQ(Y(0), 45.0f);
    EXPECT_EQ(Y(1), 65.0f);
    EXPECT_EQ(X(3), 130.0f);
    EXPECT_EQ(geometry.positions[2], 1.0f);
    EXPECT_EQ(geometry.Draws()[0].material, &materials.At(1));
    // Vertices 1 and 2, the bottom-left and top-right corners, form the diagonal that both
    // triangles share.
    EXPECT_EQ(geometry.Draws()[0].positionIndices, (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(geometry.colours[0], 0xFF808080u);
}

TEST_F(SpriteGeometryTest, ABarOfImageBAndAGaugeFollowTheFill) {
    ASSERT_EQ(Build(-1, 3, 0.25f).DrawCount(), 1u);
    EXPECT_EQ(geometry.Draws()[0].material, &materials.At(0)) << "image 3 past the list of three: entry 0";
    // Vertex 2 is the top-right corner: 110 + 20 x 0.25 = 115. Its u is cut to 0.25 too, so a bar
    // crops the image instead of squeezing it.
    EXPECT_EQ(X(2), 115.0f) << "a quarter of the width";
    EXPECT_EQ(geometry.uvs[4], 0.25f);
    Build(-1, 3, 0.0f);
    EXPECT_EQ(X(2), X(0)) << "fill 0: no width";

    // The fill level sits at 65 - 20 x fill: 65 when empty, 55 at one half. The fade row lies a
    // tenth of the height, 2 pixels, below it at one half, and vertex 4 on the level itself has
    // alpha 0.
    ASSERT_EQ(Build(0, 2, 0.0f).DrawCount(), 2u);
    EXPECT_EQ(Y(4), 65.0f) << "the fill level on the bottom edge";
    EXPECT_GT(Y(6), 65.0f) << "and the fade row below it";
    EXPECT_EQ(geometry.colours[4], 0x00808080u);
    EXPECT_EQ(geometry.Draws()[1].material, &materials.At(2));
    EXPECT_EQ(geometry.Draws()[1].positionIndices.size(), 12u);
    Build(0, 2, 0.5f);
    EXPECT_FLOAT_EQ(Y(4), 55.0f);
    EXPECT_FLOAT_EQ(Y(6), 57.0f);
    EXPECT_FLOAT_EQ(geometry.uvs[12], 0.4f);
}

TEST_F(SpriteGeometryTest, AnOpacityBelowOneFadesTheFadingLayersOfTheDrawnImages) {
    for (std::size_t n = 0; n < 3; ++n) {
        // Full alpha makes the fade easy to read: 255 x 0.5 = 127.5 is cut to 0x7F, while the
        // second layer, without these flags, keeps 0xFF.
        materials.At(n).layers[0].alpha = 0xFF;
        materials.At(n).layers[0].layerFlags = 0x4400; // blend kind 2 with bit 10
        materials.At(n).layers.emplace_back().alpha = 0xFF; // not a fading layer
    }
    Build(1, -1, 1.0f, 1.0f);
    EXPECT_TRUE(geometry.Draws()[0].alphas.empty()) << "opacity 1 fades nothing";
    Build(1, -1, 1.0f, 0.5f);
    EXPECT_EQ(geometry.Draws()[0].alphas, (std::vector<std::uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(geometry.colours[0], 0x7F808080u);
    // Image 4 of three: drawn with entry 0 but faded through entry 1 (4 mod 3).
    Build(4, -1, 1.0f, 0.5f);
    EXPECT_EQ(geometry.Draws()[0].material, &materials.At(0));
    EXPECT_TRUE(geometry.Draws()[0].alphas.empty());
}

TEST_F(SpriteGeometryTest, FramesHaveNineCellsAndShapeMinusThreeTintsTheScreen) {
    // Shape -4 centres the frame on the area, at (10 + 200 / 2, 20 + 100 / 2); the rectangle's own
    // position would have put y at 45.
    ASSERT_EQ(Build(0, -4, 1.0f, 0.5f).DrawCount(), 1u);
    EXPECT_FALSE(geometry.tinted);
    // Sixteen vertices of three floats make a 4 x 4 grid. The side borders equal the half width,
    // so the two inner columns meet at x = 110 and the middle cells have no width.
    ASSERT_EQ(geometry.positions.size(), 48u);
    // Centred at (110, 70): half sizes 10 and 10, borders 10 and 6.6667.
    EXPECT_FLOAT_EQ(X(0), 100.0f);
    EXPECT_FLOAT_EQ(X(1), 110.0f);
    EXPECT_FLOAT_EQ(X(3), 120.0f);
    EXPECT_FLOAT_EQ(Y(4), 60.0f + 0.066667f * 100.0f);
    const Engine::UI::SpriteDraw& draw = geometry.Draws()[0];
    ASSERT_EQ(draw.positionIndices.size(), 54u);
    // Cell corner UVs (top-left, top-right, bottom-left, bottom-right) by cell, as the triangles take them:
    // (a, a + 4, a + 1) and (a + 4, a + 1, a + 5).
    const std::uint16_t cells[9][4] = {{0, 1, 2, 3}, {1, 1, 3, 3}, {1, 0, 3, 2}, {2, 3, 2, 3}, {3, 3, 3, 3},
                                       {3, 2, 3, 2}, {2, 3, 0, 1}, {3, 1, 1, 1}, {1, 2, 1, 0}};
    for (std::size_t cell = 0; cell < 9; ++cell) {
        // A cell's first vertex is 4 x row + column. Cell 5 is row 1, column 2, so a = 6 and its
        // triangles are (6, 10, 7) and (10, 7, 11).
        const std::uint16_t a = static_cast<std::uint16_t>(4 * (cell / 3) + cell % 3);
        const std::vector<std::uint16_t> positions(draw.positionIndices.begin() + 6 * cell,
                                                   draw.positionIndices.begin() + 6 * cell + 6);
        EXPECT_EQ(positions, (std::vector<std::uint16_t>{a, static_cast<std::uint16_t>(a + 4),
                                                          static_cast<std::uint16_t>(a + 1),
                                                          static_cast<std::uint16_t>(a + 4),
                                                          static_cast<std::uint16_t>(a + 1),
                                                          static_cast<std::uint16_t>(a + 5)}));
        const std::vector<std::uint16_t> uvs(draw.uvIndices.begin() + 6 * cell, draw.uvIndices.begin() + 6 * cell + 6);
        const auto* c = cells[cell];
        // The table lists corners row by row, but the triangles visit the bottom-left corner
        // before the top-right, hence 0, 2, 1, 2, 1, 3. The cells mirror four shared UV pairs, so
        // UVs need an index list separate from the positions'.
        EXPECT_EQ(uvs, (std::vector<std::uint16_t>{c[0], c[2], c[1], c[2], c[1], c[3]})) << cell;
    }
    Build(0, -3, 1.0f, 0.5f);
    EXPECT_TRUE(geometry.tinted);
    EXPECT_EQ(geometry.screenTint, 0x3F000000u) << "OpacityByte(0.5) = 127, halved";
    EXPECT_FLOAT_EQ(X(0), 210.0f - 10.0f) << "centred on (W + x offset, H + y offset)";
    Build(0, -5);
    EXPECT_FLOAT_EQ(X(0), 100.0f) << "centred on the rectangle's top-left corner";
    EXPECT_FLOAT_EQ(X(1), 103.0f);
}

// Twelve vertices form six rows of two, and the five bands between them take 5 x 6 = 30 indices.
// Row 2, vertices 4 and 5, is already white at 0.3 of the height.
TEST_F(SpriteGeometryTest, BandRowsShadeFromBlackToWhite) {
    ASSERT_EQ(Build(2, -2, 1.0f, 0.5f).DrawCount(), 1u);
    ASSERT_EQ(geometry.colours.size(), 12u);
    EXPECT_EQ(geometry.colours[0], 0x7F000000u);
    EXPECT_EQ(geometry.colours[2], 0x7F3E3E3Eu);
    EXPECT_EQ(geometry.colours[5], 0x7FFFFFFFu);
    EXPECT_FLOAT_EQ(Y(4), 45.0f + 20.0f * 0.3f);
    EXPECT_EQ(geometry.Draws()[0].positionIndices.size(), 30u);
}

TEST_F(SpriteGeometryTest, APositionThatIsNotFiniteEmptiesTheResult) {
    // The left edge becomes 200 x infinity + 10, which is still infinite; one such coordinate
    // drops the whole sprite.
    sprite.rect[0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Build(0, -1).DrawCount(), 0u);
    EXPECT_TRUE(geometry.positions.empty());
}

} // namespace
