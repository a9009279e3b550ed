// The rounded-box texture, the nine-slice box, the backdrop drawn under a builder's quads and the text
// size factor; positions worked out in pixels of a 200 x 100 frame.
#include "ui/backdrop/TextBackdrop.h"

#include "support/Dx9UiBuilders.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using Engine::Render::UIFrame;
namespace ui = Engine::UI;

class TextBackdropTest : public ::testing::Test {
protected:
    Karnwick::Testing::GameConfigScope gameConfig;
    UIFrame frame = Karnwick::Testing::MakeUiFrame(200, 100);
    static void Backdrop(int percent) { Engine::Config::CurrentSettings().game.textBackdrop = percent; }
    static void TextSize(int percent) { Engine::Config::CurrentSettings().game.textSize = percent; }
};

std::uint32_t DiscTexel(std::uint32_t x, std::uint32_t y) {
    return reinterpret_cast<const std::uint32_t*>(ui::RoundedBoxTexture().data)[y * 64 + x];
}

TEST_F(TextBackdropTest, TheTextureIsAWhiteDiscWithASoftEdge) {
    const UIFrame::DrawState texture = ui::RoundedBoxTexture();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(texture.data) % 32, 0u);
    EXPECT_EQ(texture.size, 16384u);
    EXPECT_EQ(texture.width, 64u);
    EXPECT_EQ(texture.height, 64u);
    EXPECT_EQ(texture.mipCount, 1u);
    EXPECT_EQ(texture.blockClass, 0u);
    EXPECT_EQ(texture.version, 1u);
    EXPECT_FALSE(texture.unversioned);
    EXPECT_EQ(DiscTexel(32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(DiscTexel(0, 0), 0x00FFFFFFu);
    // (0.5, 31.5) lies 31.504 from the centre: 0.996 of full alpha.
    EXPECT_EQ(DiscTexel(0, 31), 0xFEFFFFFFu);
    // (63.5, 63.5) lies 44.5 away; (10.5, 8.5) 31.82: alpha lround(255 x 0.68) = 173.
    EXPECT_EQ(DiscTexel(63, 63) >> 24, 0u);
    EXPECT_EQ(DiscTexel(10, 8) >> 24,
              static_cast<std::uint32_t>(std::lround(255.0 * (32.5 - std::hypot(21.5, 23.5)))));
}

TEST_F(TextBackdropTest, TheTextureIsBuiltOnceForEveryThreadThreaded) {
    std::vector<const std::uint8_t*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ui::RoundedBoxTexture().data; });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::uint8_t* data : seen)
        EXPECT_EQ(data, seen.front());
}

TEST_F(TextBackdropTest, TheBoxIsNineSlices) {
    ui::DrawRoundedBox(frame, 10, 10, 110, 60, 20, 0x80000000u);
    ASSERT_EQ(frame.vertices.size(), 54u);
    ASSERT_EQ(frame.batches.size(), 1u);
    EXPECT_EQ(frame.batches[0].state.data, ui::RoundedBoxTexture().data);
    const float xs[4] = {10, 30, 90, 110}, ys[4] = {10, 30, 40, 60}, t[4] = {0, 0.5f, 0.5f, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const UIFrame::Vertex& topLeft = frame.vertices[static_cast<std::size_t>((i * 3 + j) * 6)];
            const UIFrame::Vertex& bottomRight =
                frame.vertices[static_cast<std::size_t>((i * 3 + j) * 6 + 2)];
            EXPECT_FLOAT_EQ(topLeft.x, xs[j] / 200) << i << j;
            EXPECT_FLOAT_EQ(topLeft.y, ys[i] / 100) << i << j;
            EXPECT_FLOAT_EQ(bottomRight.x, xs[j + 1] / 200) << i << j;
            EXPECT_FLOAT_EQ(bottomRight.y, ys[i + 1] / 100) << i << j;
            EXPECT_EQ(topLeft.u, t[j]);
            EXPECT_EQ(topLeft.v, t[i]);
            EXPECT_EQ(bottomRight.u, t[j + 1]);
            EXPECT_EQ(bottomRight.v, t[i + 1]);
            EXPECT_EQ(topLeft.colour, 0x80000000u);
        }
}

// A box narrower than twice the radius has corners of half its width: the middle column has no width and
// its quads are left out.
TEST_F(TextBackdropTest, ANarrowBoxHasNoMiddleColumn) {
    ui::DrawRoundedBox(frame, 10, 10, 40, 90, 20, 0xFF000000u);
    ASSERT_EQ(frame.vertices.size(), 36u);
    EXPECT_FLOAT_EQ(frame.vertices[0 * 6 + 2].x, 25.0f / 200); // the left column ends at 10 + 15
    EXPECT_FLOAT_EQ(frame.vertices[1 * 6].x, 25.0f / 200);     // where the right column starts
}

// Right of left or below the top the offsets point backwards (x1 = left - o), so every slice is empty and
// nothing is drawn; a frame without size draws nothing either.
TEST_F(TextBackdropTest, ABoxGivenBackwardsOrAFrameWithoutSizeDrawsNothing) {
    ui::DrawRoundedBox(frame, 110, 10, 10, 60, 20, 0xFF000000u);
    ui::DrawRoundedBox(frame, 10, 60, 110, 10, 20, 0xFF000000u);
    EXPECT_TRUE(frame.vertices.empty());
    UIFrame empty = Karnwick::Testing::MakeUiFrame(0, 100);
    ui::DrawRoundedBox(empty, 10, 10, 110, 60, 20, 0xFF000000u);
    EXPECT_TRUE(empty.vertices.empty());
}

TEST_F(TextBackdropTest, TheBackdropColourFollowsTheSettingAndOpacity) {
    EXPECT_EQ(ui::TextBackdropColour(1.0f), 0x66000000u) << "40 % of 255 = 102";
    EXPECT_EQ(ui::TextBackdropColour(2.0f), 0x66000000u);
    EXPECT_EQ(ui::TextBackdropColour(-1.0f), 0u);
    Backdrop(100);
    EXPECT_EQ(ui::TextBackdropColour(0.5f), 0x80000000u) << "127.5 rounds away from zero";
    Backdrop(0);
    EXPECT_EQ(ui::TextBackdropColour(1.0f), 0u);
}

// A builder's quad from (20, 40) to (120, 60): the tallest quad is 20 pixels, so the box reaches 9
// further left and right (0.45 x 20), 2 further up and down (0.12 x 20, rounded), with corners of 6.
TEST_F(TextBackdropTest, TheBackdropFitsTheDrawnQuadsAndComesFirst) {
    UIFrame::AddBar(frame, 0, 0, 1, 1, 1, 0xFF00FF00u); // something the target held before
    ui::DrawOverBackdrop(frame, [](UIFrame& scratch) {
        EXPECT_EQ(scratch.width, 200u);
        EXPECT_EQ(scratch.height, 100u);
        EXPECT_TRUE(scratch.vertices.empty());
        UIFrame::DrawState plain = UIFrame::DefaultDrawState();
        UIFrame::AddQuad(scratch, plain, 0.1f, 0.4f, 0.6f, 0.6f, 0, 0, 1, 1, 0xCCFFFFFFu, 0);
        UIFrame::AddQuad(scratch, plain, 0.2f, 0.45f, 0.3f, 0.5f, 0, 0, 1, 1, 0x10FFFFFFu, 0);
    });
    ASSERT_EQ(frame.vertices.size(), 6u + 54 + 12);
    ASSERT_EQ(frame.batches.size(), 3u);
    EXPECT_EQ(frame.batches[1].state.data, ui::RoundedBoxTexture().data);
    EXPECT_EQ(frame.batches[1].firstVertex, 6u);
    EXPECT_EQ(frame.batches[2].firstVertex, 60u);
    EXPECT_EQ(frame.batches[2].vertexCount, 12u);
    const UIFrame::Vertex& boxTopLeft = frame.vertices[6];
    const UIFrame::Vertex& boxBottomRight = frame.vertices[6 + 8 * 6 + 2];
    EXPECT_FLOAT_EQ(boxTopLeft.x, 11.0f / 200);
    EXPECT_FLOAT_EQ(boxTopLeft.y, 38.0f / 100);
    EXPECT_FLOAT_EQ(boxBottomRight.x, 129.0f / 200);
    EXPECT_FLOAT_EQ(boxBottomRight.y, 62.0f / 100);
    EXPECT_FLOAT_EQ(frame.vertices[6 + 2].x, 17.0f / 200) << "the corner of 6";
    // The largest alpha (0xCC) gives the backdrop's opacity: 0.4 x 0.8 x 255 = 81.6.
    EXPECT_EQ(boxTopLeft.colour, 0x52000000u);
    EXPECT_EQ(frame.vertices[60].colour, 0xCCFFFFFFu);
}

TEST_F(TextBackdropTest, NoBackdropWithoutVisibleQuadsOrTheSetting) {
    // Only transparent quads: they are kept, without a box.
    ui::DrawOverBackdrop(frame, [](UIFrame& scratch) {
        scratch.vertices.assign(6, UIFrame::Vertex{0.1f, 0.1f, 0, 0, 0x00FFFFFFu});
        scratch.vertices[1].x = scratch.vertices[2].x = 0.5f;
        scratch.batches.push_back({UIFrame::DefaultDrawState(), 0, 6});
    });
    EXPECT_EQ(frame.vertices.size(), 6u);
    // Five vertices: no box, the vertices still appended.
    frame.vertices.clear();
    frame.batches.clear();
    ui::DrawOverBackdrop(frame, [](UIFrame& scratch) {
        scratch.vertices.assign(5, UIFrame::Vertex{0.1f, 0.1f, 0, 0, 0xFFFFFFFFu});
    });
    EXPECT_EQ(frame.vertices.size(), 5u);
    // The setting at 0: the content alone.
    Backdrop(0);
    frame.vertices.clear();
    frame.batches.clear();
    ui::DrawOverBackdrop(
        frame, [](UIFrame& scratch) { UIFrame::AddBar(scratch, 0.1f, 0.1f, 0.5f, 0.2f, 1, 0xFFFFFFFFu); });
    EXPECT_EQ(frame.vertices.size(), 6u);
    ASSERT_EQ(frame.batches.size(), 1u);
    EXPECT_EQ(frame.batches[0].firstVertex, 0u);
}

// A builder that draws over a backdrop itself: each level has its own scratch frame.
TEST_F(TextBackdropTest, BackdropsNest) {
    ui::DrawOverBackdrop(frame, [](UIFrame& outer) {
        UIFrame::AddBar(outer, 0.1f, 0.1f, 0.2f, 0.2f, 1, 0xFFFFFFFFu);
        ui::DrawOverBackdrop(
            outer, [](UIFrame& inner) { UIFrame::AddBar(inner, 0.5f, 0.5f, 0.2f, 0.2f, 1, 0xFFFFFFFFu); });
        UIFrame::AddBar(outer, 0.8f, 0.8f, 0.1f, 0.1f, 1, 0xFFFFFFFFu);
    });
    // Outer box, then the first bar, the inner box, the inner bar and the last bar.
    EXPECT_EQ(frame.vertices.size(), 54u + 6 + 54 + 6 + 6);
}

TEST_F(TextBackdropTest, TextGrowsByTheSettingWithinTheScreen) {
    const struct {
        int percent;
        float extent, factor;
    } cases[] = {{150, 0.8f, 1.175f}, {150, 0.95f, 1.0f}, {150, 0.5f, 1.5f},  {150, 0.0f, 1.5f},
                 {75, 0.8f, 0.75f},   {75, 2.0f, 0.75f},  {100, 0.99f, 1.0f}, {120, NAN, 1.2f}};
    for (const auto& c : cases) {
        TextSize(c.percent);
        EXPECT_FLOAT_EQ(ui::TextSizeFactor(c.extent), c.factor) << c.percent << " " << c.extent;
    }
}

} // namespace
