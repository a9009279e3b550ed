// Screen-space primitives on Direct3D 9: the vertex list of the triangle draw (colours, scales, bad
// indices), and pixels of the triangle and rectangle draws read back from the own device's rasteriser.
#include "render/dx9/generated/ScreenPrimitives.h"

#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/GeneratedGeometryBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::GeneratedGeometry;
using Karnwick::Testing::PixelIs;
using Method = Engine::Render::DX9::D3D9::Method;


// Only the vertex list is built, so a context with a size and no device is enough.
TEST(Dx9ScreenTriangles, VerticesFollowTheColourRulesAndTheScreenScale) {
    auto context = std::make_unique<vur::render::PcRenderContext>();
    context->width = 1280;
    context->height = 960;
    GeneratedGeometry quad = GeneratedGeometry::ScreenQuad(10, 20, 110, 220, 0);
    // Four different bytes, so that a swap of red and blue shows: 0x40302010 turns into 0x40102030
    // when converted and stays as it is when taken unchanged.
    quad.colours = {0x40302010u, 0x40302010u, 0x40302010u, 0x40302010u};
    struct Case {
        const char* name;
        std::uint8_t materialMode;
        std::uint8_t pixelUnits;
        std::uint32_t word;
        bool vertexColours;
        std::uint32_t colour; // the constant colour handed in
        std::uint32_t expected;
        float x0; // the first vertex's x
    };
    // The scale comes before the half-pixel shift that lines Direct3D 9 vertices up with pixels: x
    // = 10 gives 10 - 0.5 = 9.5 in pixel units, and 10 x 1280 / 640 - 0.5 = 19.5 otherwise. Source
    // 5 flips the top bit of each colour byte and leaves alpha alone: 0x302010 becomes 0xB0A090.
    // The fixed alpha 0x77 is handed in for every case but used only where the word has 0x400.
    const Case cases[] = {
        {"raw: red low becomes D3DCOLOR, alpha kept", 0, 1, 0, false, 0x800000FFu, 0x80FF0000u, 9.5f},
        {"raw: vertex colours converted the same way", 0, 1, 0, true, 0xFFFFFFFFu, 0x40102030u, 9.5f},
        {"640 x 480 units doubled on 1280 x 960", 0, 0, 0, false, 0xFF000000u, 0xFF000000u, 19.5f},
        {"material source 0 without vertex colours: black", 1, 1, 0x0000, false, 0xFF123456u, 0xFF000000u, 9.5f},
        {"material source 0 takes the vertex colours as they are", 1, 1, 0x0000, true, 0, 0x40302010u, 9.5f},
        {"material source 4: the constant unchanged", 1, 1, 0x8000, true, 0xFF808080u, 0xFF808080u, 9.5f},
        {"material source 5 XORs 0x808080", 1, 1, 0xA000, true, 0, 0x40B0A090u, 9.5f},
        {"fixed alpha replaces the alpha byte", 1, 1, 0x8400, false, 0xFF808080u, 0x77808080u, 9.5f},
    };
    std::vector<ScreenVertex> out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenTriangles t = quad.Screen();
        t.colours = c.vertexColours ? quad.colours.data() : nullptr;
        t.colour = c.colour;
        t.word = c.word;
        t.alpha = 0x77;
        t.materialMode = c.materialMode;
        t.pixelUnits = c.pixelUnits;
        BuildScreenVertices(*context, t, out);
        // Four corners and six indices are expanded to six separate vertices. They are already in
        // screen space, so z is 0 and rhw is 1.
        ASSERT_EQ(out.size(), 6u);
        EXPECT_EQ(out[0].colour, c.expected) << std::hex << out[0].colour;
        EXPECT_EQ(out[0].x, c.x0);
        EXPECT_EQ(out[0].z, 0.0f);
        EXPECT_EQ(out[0].rhw, 1.0f);
        EXPECT_EQ(out[2].u, 1.0f);
        EXPECT_EQ(out[2].v, 1.0f);
    }
}

// A bad position index drops its vertex and closes the gap, which regroups the triangles after it:
// 0, 1, 9, 0, 2, 3, 1 becomes (0, 1, 0) and (2, 3, 1). A bad uv index keeps the vertex and only
// zeroes its uv.
TEST(Dx9ScreenTriangles, ABadIndexLosesOneVertexAndBadUvIndicesReadZero) {
    auto context = std::make_unique<vur::render::PcRenderContext>();
    GeneratedGeometry quad = GeneratedGeometry::ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    quad.indices = {0, 1, 9, 0, 2, 3, 1};
    std::vector<std::uint16_t> uvIndices = {0, 1, 2, 0, 7, 3, 1};
    ScreenTriangles t = quad.Screen();
    t.uvIndices = uvIndices.data();
    t.indexCount = static_cast<std::uint32_t>(quad.indices.size());
    // The context's size is not set in this test, so pixel units keep the screen scale out of the
    // positions.
    t.pixelUnits = 1;
    const float matrix[6] = {2, 0, 0, 2, 0.5f, 0.25f}; // u' = 2u + 0.5, v' = 2v + 0.25
    std::vector<ScreenVertex> out;
    BuildScreenVertices(*context, t, out);
    ASSERT_EQ(out.size(), 6u) << "index 9 of 4 vertices is left out";
    EXPECT_EQ(out[2].x, -0.5f) << "the next vertex moves up";
    // Output vertex 3 comes from index position 4, as position 2 was dropped. The uv indices are
    // read at the same position, so they stay in step with the vertices.
    EXPECT_EQ(out[3].u, 0.0f) << "uv index 7 of 4 reads (0, 0)";
    EXPECT_EQ(out[3].v, 0.0f);
    t.uvMatrix = matrix;
    BuildScreenVertices(*context, t, out);
    // The uv (1, 0) gives 2 x 1 + 0.5 = 2.5 and 2 x 0 + 0.25 = 0.25.
    EXPECT_EQ(out[1].u, 2.5f);
    EXPECT_EQ(out[1].v, 0.25f);
}

// The tests start inside a frame on an opaque black target. The trace is emptied after that clear,
// so it holds only what the test itself does.
class Dx9ScreenPixels : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->inScene);
        ASSERT_EQ(context->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        fixture.Layer().Recorder().ClearTrace();
    }
    Karnwick::Testing::Dx9RendererFixture fixture{Karnwick::Testing::TracedRendererOptions()};
    vur::render::PcRenderContext* context = fixture.Activate();
};

// A red quad in pixels, a blue one in 640 x 480 units (scaled by 64 / 640 and 48 / 480) and a green
// rectangle over the lower quarter of the viewport.
TEST_F(Dx9ScreenPixels, TrianglesAndRectanglesArePreTransformedPixels) {
    GeneratedGeometry red = GeneratedGeometry::ScreenQuad(4, 4, 20, 20, 0);
    ScreenTriangles t = red.Screen();
    t.colour = 0xFF0000FFu; // red in the low byte
    t.pixelUnits = 1;
    // The quad winds clockwise on the screen: culled unless the render-flag word turns culling off.
    context->flagWords.render &= ~0x2800u;
    // Nothing may appear while culling is on. The black pixel also shows that the red found later
    // comes from the second draw.
    DrawScreenTriangles(context, t);
    EXPECT_TRUE(PixelIs(Karnwick::Testing::ReadBackBuffer(*context->device), 10, 10, 0xFF000000u));
    // The bit stays set for the rest of the test, as the blue quad is built the same way and needs
    // it too.
    context->flagWords.render |= 0x800u;
    fixture.Layer().Recorder().ClearTrace();
    DrawScreenTriangles(context, t);
    const auto draws = Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    // Two triangles from user memory, 28 bytes a vertex: four floats of position, a four-byte
    // colour and two uv floats.
    EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
        draws, {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 28u)}))
        << Karnwick::Testing::Describe(draws);
    DWORD format = 0;
    context->device->GetFVF(&format);
    EXPECT_EQ(format, ScreenVertexFormat);

    // On the 64 x 48 target this covers columns 30 to 49 and rows 4 to 23. The colour is blue
    // because the low byte is red.
    GeneratedGeometry blue = GeneratedGeometry::ScreenQuad(300, 40, 500, 240, 0);
    t = blue.Screen();
    t.colour = 0xFFFF0000u;
    t.pixelUnits = 0;
    DrawScreenTriangles(context, t);

    // The corner is in pixels but the size is a share of the viewport: 1.0 x 64 by 0.25 x 48 is 64
    // x 12, so rows 36 to 47 are filled.
    DrawScreenRectangle(context, 0.0f, 36.0f, 1.0f, 0.25f, 0xFF00FF00u, 0);

    const auto image = Karnwick::Testing::ReadBackBuffer(*context->device);
    image.Write("dx9-screen-primitives");
    // A quad owns the pixels on its left and top edges but not those on its right and bottom ones,
    // so 4 to 20 fills pixels 4 to 19.
    EXPECT_TRUE(PixelIs(image, 4, 4, 0xFFFF0000u)) << "the corner pixel (4, 4) is inside";
    EXPECT_TRUE(PixelIs(image, 19, 19, 0xFFFF0000u));
    EXPECT_TRUE(PixelIs(image, 20, 20, 0xFF000000u)) << "the far edge is outside";
    EXPECT_TRUE(PixelIs(image, 30, 4, 0xFF0000FFu)) << "x 300 of 640 is pixel 30 of 64";
    EXPECT_TRUE(PixelIs(image, 49, 23, 0xFF0000FFu));
    EXPECT_TRUE(PixelIs(image, 50, 24, 0xFF000000u));
    EXPECT_TRUE(PixelIs(image, 0, 36, 0xFF00FF00u)) << "the rectangle starts at its corner";
    EXPECT_TRUE(PixelIs(image, 63, 47, 0xFF00FF00u)) << "and covers the rest of the viewport";
    EXPECT_TRUE(PixelIs(image, 63, 35, 0xFF000000u));
}

TEST_F(Dx9ScreenPixels, IncompleteTrianglesDrawNothing) {
    GeneratedGeometry quad = GeneratedGeometry::ScreenQuad(4, 4, 20, 20, 0);
    struct Case {
        const char* name;
        std::uint32_t indexCount;
        bool uvs;
        bool inScene;
    };
    const Case cases[] = {{"two indices", 2, true, true},
                          {"no uvs", 6, false, true},
                          {"outside a frame", 6, true, false},
                          {"every index past the vertices but two", 6, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenTriangles t = quad.Screen();
        t.indexCount = c.indexCount;
        t.uvs = c.uvs ? t.uvs : nullptr;
        t.pixelUnits = 1;
        // Index 9 is past the four vertices, so only two of the six survive, too few for a
        // triangle.
        std::vector<std::uint16_t> bad = {0, 1, 9, 9, 9, 9};
        // Picks the last case, the only one whose name begins with this letter.
        if (c.name[0] == 'e')
            t.indices = bad.data();
        context->inScene = c.inScene;
        DrawScreenTriangles(context, t);
        // Only the flag was changed and the device is still in its scene, so the flag is put back
        // before the next case.
        context->inScene = true;
        // The trace is not emptied between cases, so a draw in one of them would fail the later
        // ones as well.
        EXPECT_TRUE(Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP}).empty());
    }
}

// Anchored geometry goes through the lit draw with the view frame's camera; nothing without a view frame.
TEST_F(Dx9ScreenPixels, AnchoredGeometryIsALitDrawOfTheViewFrame) {
    GeneratedGeometry fan = GeneratedGeometry::Fan(4);
    AnchoredGeometry g;
    // These pointers borrow the fan's arrays, so the fan has to outlive both draws. Positions and
    // uvs run in parallel, which lets one index array serve for both.
    g.positions = fan.positions.data();
    g.vertexCount = static_cast<std::uint32_t>(fan.positions.size() / 3);
    g.uvs = fan.uvs.data();
    g.uvCount = g.vertexCount;
    g.indices = fan.indices.data();
    g.uvIndices = fan.indices.data();
    g.indexCount = static_cast<std::uint32_t>(fan.indices.size());
    g.colours = fan.colours.data();
    g.colourCount = g.vertexCount;
    // Any of the four draw calls counts, so the test does not depend on how the lit draw submits
    // its triangles.
    const auto draws = [this] {
        return Karnwick::Testing::Only(fixture.Layer().Trace(),
                                       {Method::DrawPrimitiveUP, Method::DrawIndexedPrimitiveUP,
                                        Method::DrawPrimitive, Method::DrawIndexedPrimitive});
    };
    ASSERT_NE(context->viewFrame, nullptr);
    DrawScreenAnchoredGeometry(context, g, 0x800);
    EXPECT_FALSE(draws().empty());
    fixture.Layer().Recorder().ClearTrace();
    // The pointer is put back right after the draw, before the check, so the context is whole
    // again when the fixture is torn down.
    Engine::World::ViewProjection* view = context->viewFrame;
    context->viewFrame = nullptr;
    DrawScreenAnchoredGeometry(context, g, 0x800);
    context->viewFrame = view;
    EXPECT_TRUE(draws().empty());
}

} // namespace
