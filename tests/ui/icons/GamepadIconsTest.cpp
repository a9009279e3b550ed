// The drawn icon atlas and the icon quads: cell layout, the quad's place, tint and alpha.
#include "ui/icons/GamepadIcons.h"

#include "input/InputFixture.h"
#include "support/Dx9UiBuilders.h"
#include "support/GameConfigScope.h"
#include "support/TestImage.h"
#include "text/ActionPlaceholders.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Engine::Input::GamepadAxisBinding;
using Engine::Input::GamepadButtonBinding;
using Engine::Render::UIFrame;
using Engine::Text::DrawGamepadIcon;
using Engine::Text::GamepadIconAtlas;

constexpr std::uint32_t SouthButton = 0; // "a"

// Drawing appends to the frame's vertices and batches, so a test that draws repeatedly has to
// clear both itself. The frame's 640 x 480 size enters the expected quad sizes.
class GamepadIconsTest : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetInputForTest(1); }
    void TearDown() override { Karnwick::Testing::ResetInputForTest(); }
    Karnwick::Testing::GameConfigScope gameConfig;
    UIFrame frame = Karnwick::Testing::MakeUiFrame(640, 480);
};

// The atlas data is a byte pointer; a row is 1024 texels of four bytes, with alpha in the top
// byte.
std::uint32_t AtlasTexel(std::uint32_t x, std::uint32_t y) {
    return reinterpret_cast<const std::uint32_t*>(GamepadIconAtlas().data)[y * 1024 + x];
}

// The cell (row of the icon table) that holds a texel, or -1.
int CellAt(std::uint32_t x, std::uint32_t y) {
    // Cells are 64 texels wide at a distance of 68, starting at 2, which leaves 4 empty texels
    // between neighbours. The tests against 2 come first because the subtraction is unsigned and
    // would wrap around.
    if (x < 2 || y < 2 || (x - 2) % 68 >= 64 || (y - 2) % 68 >= 64)
        return -1;
    const int row = static_cast<int>((y - 2) / 68 * 13 + (x - 2) / 68);
    // The column has to be checked as well as the row. At x 886 the column is 13, and the sum
    // would name the first cell of the next line.
    return (x - 2) / 68 < 13 && row < Engine::Text::GamepadIconRows ? row : -1;
}

TEST_F(GamepadIconsTest, EveryCellIsInkedInsideItsBoxOnly) {
    const UIFrame::DrawState atlas = GamepadIconAtlas();
    ASSERT_NE(atlas.data, nullptr);
    // 1024 x 512 texels of four bytes, with a single mip level.
    EXPECT_EQ(atlas.size, 2'097'152u);
    EXPECT_EQ(atlas.width, 1024u);
    EXPECT_EQ(atlas.height, 512u);
    EXPECT_EQ(atlas.mipCount, 1u);
    EXPECT_EQ(atlas.blockClass, 0u);
    EXPECT_EQ(atlas.version, 0u);
    std::vector<int> inked(Engine::Text::GamepadIconRows, 0);
    std::vector<std::uint32_t> picture(1024 * 512);
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            const std::uint32_t texel = AtlasTexel(x, y);
            const int cell = CellAt(x, y);
            if (cell < 0) {
                // Fatal, so that a misplaced cell stops at its first texel instead of reporting
                // thousands. The gap has to be zero in every channel, since filtering at a cell's
                // edge can read the texels beside it.
                ASSERT_EQ(texel, 0u) << x << ", " << y << " lies between cells";
            } else if (texel >> 24 != 0) {
                ASSERT_EQ(texel & 0xFFFFFFu, 0xFFFFFFu) << "white, so that the quad's colour tints it";
                // Only texels with at least half coverage count, so a faint smear does not pass
                // for an icon. More than 200 of a cell's 4096 are required below.
                inked[static_cast<std::size_t>(cell)] += (texel >> 24) >= 128;
            }
            // Grey over a dark blue so that the cells show in the picture.
            const std::uint32_t a = texel >> 24;
            const std::uint32_t base = cell < 0 ? 0x10 : 0x30;
            // Plain alpha blending of white over the base: alpha 0 gives the base, 255 gives
            // white, and 128 over 0x30 gives 151.
            const std::uint32_t v = (a * 255 + (255 - a) * base) / 255;
            picture[y * 1024 + x] = 0xFF000000u | v << 16 | v << 8 | std::max(v, base + 0x20);
        }
    for (int row = 0; row < Engine::Text::GamepadIconRows; ++row)
        EXPECT_GT(inked[static_cast<std::size_t>(row)], 200)
            << "row " << row << " " << Engine::Text::GamepadIconRowName(row);
    // The picture is written even when a row has too little ink, as that check is not fatal.
    Karnwick::Testing::TestImage(1024, 512, std::move(picture)).Write("gamepad-icon-atlas");
}

TEST_F(GamepadIconsTest, TheAtlasIsDrawnOnceForEveryThreadThreaded) {
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates. The joins come before the comparison reads them.
    std::vector<const std::uint8_t*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GamepadIconAtlas().data; });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::uint8_t* data : seen)
        EXPECT_EQ(data, seen.front());
}

// The icon of size 8 around the canvas centre: 40 x 8 / 640 by 40 x 8 / 480 canvas units, placed through
// the viewport (0.1, 0.2) + (0.8, 0.6) x canvas point.
TEST_F(GamepadIconsTest, TheQuadCoversTheIconsDesignSizeAroundItsCentre) {
    // The icon family is fixed because the expected texture coordinates below belong to one
    // particular row.
    Engine::Config::CurrentSettings().input.controllerIconsType = 1;
    // In canvas units the icon is 0.5 wide and 0.6667 high, so it runs from 0.25 to 0.75 and from
    // 0.1667 to 0.8333. The viewport turns that into 0.1 + 0.8 x 0.25 = 0.3 and 0.2 + 0.6 x 0.1667
    // = 0.3, and likewise 0.7 at the far edges.
    const Engine::UI::DrawContext context{&frame, nullptr, {0.1f, 0.2f, 0.8f, 0.6f}, 1.0f};
    ASSERT_TRUE(
        DrawGamepadIcon(context, GamepadButtonBinding{SouthButton}, 0.5f, 0.5f, 8.0f, 1.0f, 0xFF336699u));
    // Two triangles without indices; vertices 0 and 2 are opposite corners.
    ASSERT_EQ(frame.vertices.size(), 6u);
    ASSERT_EQ(frame.batches.size(), 1u);
    EXPECT_EQ(frame.batches[0].state.data, GamepadIconAtlas().data);
    const UIFrame::Vertex& topLeft = frame.vertices[0];
    const UIFrame::Vertex& bottomRight = frame.vertices[2];
    EXPECT_FLOAT_EQ(topLeft.x, 0.3f);
    EXPECT_FLOAT_EQ(bottomRight.x, 0.7f);
    EXPECT_FLOAT_EQ(topLeft.y, 0.3f);
    EXPECT_FLOAT_EQ(bottomRight.y, 0.7f);
    // Row 67 ("a" of the xbox family): cell (138, 342).
    EXPECT_FLOAT_EQ(topLeft.u, 138.0f / 1024.0f);
    EXPECT_FLOAT_EQ(topLeft.v, 342.0f / 512.0f);
    EXPECT_FLOAT_EQ(bottomRight.u, 202.0f / 1024.0f);
    EXPECT_FLOAT_EQ(bottomRight.v, 406.0f / 512.0f);
    EXPECT_EQ(topLeft.colour, 0xFFFFFFFFu) << "white: the icon keeps its own look";
}

TEST_F(GamepadIconsTest, ColourAndOpacityGiveTheQuadsColour) {
    // Alpha is the colour's alpha times both opacities. Of red, green and blue only zero or not
    // zero matters: 0x000001 already gives white.
    const struct {
        std::uint32_t colour;
        float opacity, contextOpacity;
        std::uint32_t expected;
    } cases[] = {
        {0xC8FF0000u, 0.5f, 0.5f, 0x32FFFFFFu}, // 200 x 0.25 = 50
        {0xFF000001u, 0.5f, 1.0f, 0x80FFFFFFu}, // 127.5 rounds up
        {0xC8FFFFFFu, 3.0f, 1.0f, 0xC8FFFFFFu}, // the product is clamped to 1
        {0x80000000u, 1.0f, 1.0f, 0x80000000u}, // no red, green or blue: a black icon
        {0xFFFFFFFFu, -1.0f, 1.0f, 0},          // clamped to 0: nothing appended
    };
    for (const auto& c : cases) {
        // The checks look at the first vertex, which would still be the previous case's quad
        // without this.
        frame.vertices.clear();
        frame.batches.clear();
        const Engine::UI::DrawContext context{&frame, nullptr, {0, 0, 1, 1}, c.contextOpacity};
        // The result is true even for the fully transparent case: it tells that the binding has an
        // icon, not that a quad was added.
        EXPECT_TRUE(DrawGamepadIcon(context, GamepadButtonBinding{SouthButton}, 0.5f, 0.5f, 24.0f, c.opacity,
                                    c.colour));
        // Zero stands for no quad. The black icon is not caught by this, as its expected value
        // keeps the alpha 0x80.
        if (c.expected == 0) {
            EXPECT_TRUE(frame.vertices.empty());
            continue;
        }
        ASSERT_EQ(frame.vertices.size(), 6u);
        EXPECT_EQ(frame.vertices[0].colour, c.expected) << std::hex << c.colour;
    }
}

// Here the result is false and the frame stays untouched, which lets a caller tell a binding
// without an icon from an invisible one.
TEST_F(GamepadIconsTest, ABindingWithoutAnIconDrawsNothing) {
    const Engine::UI::DrawContext context{&frame, nullptr, {0, 0, 1, 1}, 1.0f};
    EXPECT_FALSE(
        DrawGamepadIcon(context, Engine::Input::KeyboardBinding{44}, 0.5f, 0.5f, 24.0f, 1.0f, 0xFFFFFFFFu));
    EXPECT_FALSE(DrawGamepadIcon(context, GamepadAxisBinding{4, false}, 0.5f, 0.5f, 24.0f, 1.0f, 0xFFFFFFFFu))
        << "a trigger's negative direction";
    EXPECT_TRUE(frame.vertices.empty());
    EXPECT_TRUE(frame.batches.empty());
}

} // namespace
