// The small Direct3D 9 services: a node's geometry drawn with its texture and the colour its blend mode
// picks (on the device's call trace), the per-pixel fog constants and the state guard.
#include "render/dx9/FogConstants.h"
#include "render/dx9/NodeGeometryDraw.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/StateRestoreGuard.h"
#include "world/objects/GameObject.h"

#include "render/Material.h"
#include "render/dx9/Direct3D9.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Method = Engine::Render::DX9::D3D9::Method;
namespace tx = Engine::Resource::Textures;

// The eight rows step the top three bits of a 16-bit mode from 0x0000 to 0xE000 by 0x2000, so each
// value of that field has an expected answer to both questions.
TEST(Dx9NodeServices, TheBlendModePicksTheConstantColourAndWhetherVertexColoursCount) {
    Material material;
    // Four different bytes make the reordering visible. For mode 0x4000 the low byte 0x44 moves to
    // bits 16-23, 0x33 stays where it is, 0x22 becomes the low byte and the top byte 0x11 gives
    // way to 0xFF: 0xFF443322.
    material.secondColour = 0x11223344u;
    struct Case {
        std::uint32_t mode;
        bool vertexColours;
        std::uint32_t constant;
    };
    const Case cases[] = {
        {0x0000, true, 0x80ABCDEFu},  {0x2000, false, 0xFF000000u}, {0x4000, false, 0xFF443322u},
        {0x6000, true, 0x80ABCDEFu},  {0x8000, false, 0xFF808080u}, {0xA000, true, 0x80ABCDEFu},
        {0xC000, true, 0x80ABCDEFu},  {0xE000, false, 0xFF000000u},
    };
    for (const Case& c : cases) {
        // The extra 0x13 sets low bits as a real flag word may, for example 0x4013. The answers
        // must stay those of the bare mode, so both functions have to mask before they compare.
        EXPECT_EQ(NodeUsesVertexColours(c.mode | 0x13), c.vertexColours) << std::hex << c.mode;
        EXPECT_EQ(NodeConstantColour(c.mode | 0x13, &material, 0x80ABCDEFu), c.constant) << std::hex << c.mode;
    }
    // In the table above, 0x4000 is the mode that takes the material's colour, so it is the one to
    // try with a null material.
    EXPECT_EQ(NodeConstantColour(0x4000, nullptr, 0x80ABCDEFu), 0x80ABCDEFu) << "no material: the base colour";
}

TEST(Dx9NodeServices, FogConstantsFollowTheRecord) {
    PixelFogConstants block;
    // The inverse range is 1 / (end - start), here 1 / (50 - 10). The single enable value in the
    // record has to reach both the vertex and the pixel flag.
    SetFogConstants(block, {1, {}, 0, 10.0f, 50.0f, 0.75f});
    EXPECT_EQ(block.vertexFogEnabled, 1u);
    EXPECT_EQ(block.pixelFogEnabled, 1u);
    EXPECT_EQ(block.start, 10.0f);
    EXPECT_EQ(block.end, 50.0f);
    EXPECT_EQ(block.amount, 0.75f);
    EXPECT_EQ(block.inverseRange, 1.0f / 40.0f);
    EXPECT_EQ(block.changed, 1);

    // Cleared by hand, so that the 1 read after the next call can only come from that call.
    block.changed = 0;
    // The distances 1 and 2 differ from the 10 and 50 already stored; had they been copied while
    // fog is off, the check of the end distance would fail.
    SetFogConstants(block, {0, {}, 0, 1.0f, 2.0f, 1.0f});
    EXPECT_EQ(block.vertexFogEnabled, 0u);
    EXPECT_EQ(block.pixelFogEnabled, 0u);
    EXPECT_EQ(block.end, 50.0f) << "fog off keeps the distances";
    EXPECT_EQ(block.changed, 1);

    // Start and end are equal, so end - start is 0 and a plain reciprocal would be infinite. The
    // block must hold 0 instead.
    SetFogConstants(block, {1, {}, 0, 5.0f, 5.0f, 1.0f});
    EXPECT_EQ(block.inverseRange, 0.0f) << "an empty range divides by nothing";
}

TEST(Dx9NodeServices, TheStateGuardPutsTheMaterialStateBackWhenAScopeUnwinds) {
    auto context = std::make_unique<vur::render::PcRenderContext>();
    RenderModeState& state = context->renderMode;
    auto* texture = reinterpret_cast<IDirect3DBaseTexture9*>(&state); // only compared
    state.currentTexture = texture;
    state.colour = 0x11111111u;
    state.alphaReference = 7;
    state.textureSelector = -1;
    state.word = 0x4000;
    // Zero here and 5 below are neither the all-ones value expected at the end, so the guard
    // itself must have written it.
    state.dirtyGroups = 0;
    state.lastDrawFlags = 5;
    try {
        // The guard has to be built after the values to keep are set and before they are
        // overwritten. Its destructor runs while the exception unwinds the try block, before the
        // handler is entered.
        StateRestoreGuard guard(context.get());
        state.currentTexture = nullptr;
        state.colour = 0;
        state.alphaReference = 0;
        state.textureSelector = 3;
        state.word = 0;
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(state.currentTexture, texture);
    EXPECT_EQ(state.colour, 0x11111111u);
    EXPECT_EQ(state.alphaReference, 7u);
    EXPECT_EQ(state.textureSelector, -1);
    EXPECT_EQ(state.word, 0x4000u);
    EXPECT_EQ(state.dirtyGroups, 0xFFFFFFFFu) << "every group is sent again";
    EXPECT_EQ(state.lastDrawFlags, 0xFFFFFFFFu) << "the draw flags are sent again";
    // A null context must be accepted by the constructor and by the destructor at the end of the
    // test; getting through both is the whole check.
    StateRestoreGuard nothing(nullptr);
}

class Dx9NodeGeometryDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        // Direct3D 9 takes draws only between BeginScene and EndScene, hence the look at the scene
        // flag before a test draws.
        if (!context->inScene)
            RenderFrame();
        auto record = tx::NewTexture();
        record->key = TextureKey;
        record->width = record->height = 4;
        // 4 x 4 pixels of four bytes each make 64 bytes. The record is filled before the insertion
        // because its ownership moves away there.
        record->pixels.assign(64, 0x55);
        tx::InsertTexture(std::move(record));
        // Four corners of a 320 x 240 rectangle, three floats each. The six indices below form two
        // triangles that share the corners 0 and 2.
        quad.positions = {0, 0, 0, 320, 0, 0, 320, 240, 0, 0, 240, 0};
        quad.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        quad.colours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        quad.indices = {0, 1, 2, 0, 2, 3};
        // Cleared last, so that the calls made by the setup do not show up in a test's trace.
        fixture.Layer().Recorder().ClearTrace();
    }
    std::vector<Karnwick::Testing::TraceEntry> Calls() {
        return Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::SetTexture, Method::DrawPrimitiveUP});
    }
    static constexpr std::uint32_t TextureKey = 0x7E3D0001;

    // Declared before the context pointer because members are initialised in declaration order and
    // Activate needs a finished fixture.
    Karnwick::Testing::Dx9RendererFixture fixture{Karnwick::Testing::TracedRendererOptions()};
    vur::render::PcRenderContext* context = fixture.Activate();
    vur::ziz::NodeGeometry quad;
};

TEST_F(Dx9NodeGeometryDraw, ANodeIsDrawnWithItsTextureAndTheColourOfItsBlendMode) {
    vur::ziz::GameObject owner;
    Material material;
    material.secondColour = 0x00102030u;
    NodeGeometryDraw draw;
    draw.geometry = &quad;
    draw.object = &owner;
    draw.blendFlags = 0x4000;
    draw.textureKey = TextureKey;
    draw.material = &material;
    DrawNodeGeometry(context, draw);
    const auto calls = Calls();
    // Six indices give two triangles. The trailing 28 is the stride in bytes of one vertex in user
    // memory.
    EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
        calls, {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 28u)}))
        << "the screen draw: one vertex per index" << Karnwick::Testing::Describe(calls);
    const auto textures = Karnwick::Testing::Only(calls, {Method::SetTexture});
    // The search runs from the back because the last SetTexture for a stage is the one in effect.
    // Argument 0 is the stage, argument 1 the texture.
    const auto stage0 = std::find_if(textures.rbegin(), textures.rend(),
                                     [](const auto& call) { return call.args.values[0] == 0u; });
    ASSERT_NE(stage0, textures.rend());
    EXPECT_NE(stage0->args.values[1], 0u) << "the node's texture is bound to stage 0";

    // Without this the draw above would still be in the trace and the check for no draw would
    // fail.
    fixture.Layer().Recorder().ClearTrace();
    draw.textureKey = 0;
    draw.blendFlags = 0x8000;
    quad.indices = {0, 1, 4}; // an index past the vertices: nothing drawn
    DrawNodeGeometry(context, draw);
    EXPECT_TRUE(Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP}).empty());
}

} // namespace
