/*
 * Builds frames in memory and checks the vertices and batches that AddQuad appends, without
 * drawing. A visible quad adds six vertices, which extend the last batch when the draw state
 * matches and start a new batch otherwise. AddQuad can also write to the caller's state, filling a
 * null one with the default texture.
 */
#include "core/UIFrame.h"

#include <gtest/gtest.h>

namespace {

using Engine::Render::UIFrame;

// Positions are left, top, right and bottom as fractions of the frame, and the quad covers the
// whole texture.
void Quad(UIFrame& frame, UIFrame::DrawState& state, float l, float t, float r, float b, std::uint32_t colour,
          float angle = 0.0f) {
    UIFrame::AddQuad(frame, state, l, t, r, b, 0.0f, 0.0f, 1.0f, 1.0f, colour, angle);
}

TEST(UIFrame, EmptyOrTransparentQuadsAddNothing) {
    UIFrame frame;
    UIFrame::DrawState state;
    // The top byte of the colour is alpha, here zero. The next two quads are opaque, but one has
    // no width and the other has its bottom above its top.
    Quad(frame, state, 0.1f, 0.1f, 0.2f, 0.2f, 0x00FFFFFF);
    Quad(frame, state, 0.2f, 0.1f, 0.2f, 0.2f, 0xFFFFFFFF);
    Quad(frame, state, 0.1f, 0.3f, 0.2f, 0.2f, 0xFFFFFFFF);
    EXPECT_TRUE(frame.vertices.empty());
    EXPECT_TRUE(frame.batches.empty());
}

TEST(UIFrame, QuadsOfOneStateShareABatch) {
    UIFrame frame;
    UIFrame::DrawState a;
    UIFrame::DrawState b;
    Quad(frame, a, 0.0f, 0.0f, 0.5f, 0.5f, 0xFF102030);
    Quad(frame, b, 0.5f, 0.5f, 1.0f, 1.0f, 0x80FFFFFF);
    // Both states started out null and were filled with the same default, so they match. Colour
    // belongs to the vertices and does not split a batch.
    ASSERT_EQ(frame.batches.size(), 1u);
    EXPECT_EQ(frame.batches[0].vertexCount, 12u);
    EXPECT_EQ(frame.vertices.size(), 12u);

    const std::uint8_t texel[4] = {1, 2, 3, 4};
    UIFrame::DrawState textured = UIFrame::DefaultDrawState();
    textured.data = texel;
    Quad(frame, textured, 0.0f, 0.0f, 0.1f, 0.1f, 0xFFFFFFFF);
    // State a matches the first batch, but only the last one may grow, which keeps the quads in
    // drawing order. The batches start at vertices 0, 12 and 18.
    Quad(frame, a, 0.0f, 0.0f, 0.1f, 0.1f, 0xFFFFFFFF);
    ASSERT_EQ(frame.batches.size(), 3u);
    EXPECT_EQ(frame.batches[1].firstVertex, 12u);
    EXPECT_EQ(frame.batches[2].firstVertex, 18u);
    EXPECT_EQ(frame.batches[2].vertexCount, 6u);
}

TEST(UIFrame, VerticesFormTwoTrianglesWithTheirColourAndTextureCoordinates) {
    UIFrame frame;
    UIFrame::DrawState state;
    UIFrame::AddQuad(frame, state, 0.1f, 0.2f, 0.3f, 0.4f, 0.25f, 0.5f, 0.75f, 1.0f, 0xFF336699, 0.0f);
    ASSERT_EQ(frame.vertices.size(), 6u);
    // The corners run top left, top right, bottom right, then top left, bottom right, bottom left,
    // so both triangles share one diagonal.
    const float expected[6][4] = {{0.1f, 0.2f, 0.25f, 0.5f}, {0.3f, 0.2f, 0.75f, 0.5f},
                                  {0.3f, 0.4f, 0.75f, 1.0f}, {0.1f, 0.2f, 0.25f, 0.5f},
                                  {0.3f, 0.4f, 0.75f, 1.0f}, {0.1f, 0.4f, 0.25f, 1.0f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(frame.vertices[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(frame.vertices[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(frame.vertices[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(frame.vertices[i].v, expected[i][3]);
        EXPECT_EQ(frame.vertices[i].colour, 0xFF336699u);
    }
}

TEST(UIFrame, ANullStateIsFilledWithTheDefaultForTheCaller) {
    UIFrame frame;
    UIFrame::DrawState state;
    Quad(frame, state, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF);
    ASSERT_NE(state.data, nullptr);
    EXPECT_EQ(state.size, 4u);
    EXPECT_EQ(state.width, 1u);
    EXPECT_EQ(state.height, 1u);
    EXPECT_EQ(state.mipCount, 1u);
    // The AND is 0xFF only if all four bytes are, which makes the default texture a single opaque
    // white texel.
    EXPECT_EQ(state.data[0] & state.data[1] & state.data[2] & state.data[3], 0xFF);
    EXPECT_TRUE(UIFrame::SameDrawState(state, UIFrame::DefaultDrawState()));
}

TEST(UIFrame, RotationKeepsTheQuadsShapeInPixels) {
    UIFrame frame;
    // The quad measures 160 by 90 pixels, so a quarter turn makes it 90 by 160. Its width is then
    // 90 / 1600 = 0.05625, or 0.028125 on each side of the centre at 0.5. Turning the fractions
    // directly would leave it 0.1 wide.
    frame.width = 1600;
    frame.height = 900;
    UIFrame::DrawState state;
    Quad(frame, state, 0.45f, 0.45f, 0.55f, 0.55f, 0xFFFFFFFF, 90.0f);
    ASSERT_EQ(frame.vertices.size(), 6u);
    float minX = 1, maxX = 0, minY = 1, maxY = 0;
    for (const auto& v : frame.vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    EXPECT_NEAR(minX, 0.471875f, 1e-4f);
    EXPECT_NEAR(maxX, 0.528125f, 1e-4f);
    EXPECT_NEAR((maxX - minX) * 1600.0f, 90.0f, 0.1f);
    EXPECT_NEAR((maxY - minY) * 900.0f, 160.0f, 0.1f);
}

TEST(UIFrame, WithoutASizeTheAngleIsIgnored) {
    UIFrame frame;
    UIFrame::DrawState state;
    // The frame's width and height were left unset, so the first vertex stays at the unrotated top
    // left corner.
    Quad(frame, state, 0.4f, 0.4f, 0.6f, 0.5f, 0xFFFFFFFF, 45.0f);
    EXPECT_FLOAT_EQ(frame.vertices[0].x, 0.4f);
    EXPECT_FLOAT_EQ(frame.vertices[0].y, 0.4f);
}

} // namespace
