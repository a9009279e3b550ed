// World texts on Direct3D 9: glyph quads drawn as screen-space batches (material layers or the built-in
// image), once per frame, not over a menu page or a movie.
#include "render/dx9/generated/WorldText.h"

#include "menus/Menus.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/GeneratedGeometryBuilder.h"
#include "support/WorldTextDouble.h"
#include "ui/WorldTextBatches.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::GeneratedGeometry;
using Karnwick::Testing::GeneratedLayer;
using Method = Engine::Render::DX9::D3D9::Method;
using Glyph = Engine::World::TextVisual::Glyph;

// Keeps the menu controller's state for a test that opens a page.
struct MenuStateScope {
    Engine::Menu::ControllerState saved = Engine::Menu::Controller();
    ~MenuStateScope() { Engine::Menu::Controller() = saved; }
};

class Dx9WorldText : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->inScene);
        // Two glyphs on page 0 and one built-in image glyph (mode 1).
        text.glyphs = {Glyph{0x41, 4, 4, 8, 8, 0xFFFFFFFFu}, Glyph{0x42, 14, 4, 8, 8, 0xFF0000FFu},
                       Glyph{0x10043, 24, 4, 8, 8, 0xFFFFFFFFu}};
        visual.materialTree = &material;
        fixture.Layer().Recorder().ClearTrace();
    }
    std::vector<Karnwick::Testing::TraceEntry> Draws() {
        return Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    }

    Karnwick::Testing::Dx9RendererFixture fixture{Karnwick::Testing::TracedRendererOptions()};
    vur::render::PcRenderContext* context = fixture.Activate();
    Karnwick::Testing::WorldTextDouble layout;
    GeneratedGeometry owner;
    Engine::Render::Material& material = owner.AddMaterial({GeneratedLayer(0x0), GeneratedLayer(0x1000)});
    vur::ziz::GameObject object;
    Engine::Render::ObjectVisual visual;
    Engine::World::TextVisual text;
};

TEST_F(Dx9WorldText, GlyphQuadsAreDrawnOncePerFrameInBatches) {
    const std::uint32_t flags = context->flagWords.render;
    DrawTextVisual(context, object, visual, text);
    DrawTextVisual(context, object, visual, text);
    EXPECT_EQ(layout.layouts, 1u) << "a text drawn twice in a frame is drawn once";
    // The page's batch (two quads, one layer: the companion without bit 8 adds no pass), then the
    // built-in image's batch (one quad).
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        Draws(), {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 4u, AnyArg, 28u),
                  Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 28u)}))
        << Karnwick::Testing::Describe(Draws());
    EXPECT_EQ(context->flagWords.render, flags) << "the render-flag word comes back";

    ++context->clearedWorldFrames;
    DrawTextVisual(context, object, visual, text);
    EXPECT_EQ(layout.layouts, 2u) << "the next frame draws it again";
}

// Background quads go first, drawn with the radial falloff texture.
TEST_F(Dx9WorldText, TheBackgroundIsDrawnBeforeTheGlyphs) {
    text.glyphs.insert(text.glyphs.begin(), Glyph{0x20000, 2, 2, 40, 14, 0x80FFFFFFu});
    DrawTextVisual(context, object, visual, text);
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        Draws(), {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 28u),
                  Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 4u, AnyArg, 28u),
                  Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 28u)}))
        << Karnwick::Testing::Describe(Draws());
    const std::span<const float> falloff = Engine::Text::RadialFalloffTable();
    ASSERT_EQ(falloff.size(), 64u * 64u);
    EXPECT_GT(falloff[32 * 64 + 32], 0.95f) << "1 at the centre";
    EXPECT_EQ(falloff[0], 0.0f) << "0 in the corners";
}

// The per-object draw hands a text visual (type 10, the visual record's first graphic object) to the
// world-text draw.
TEST_F(Dx9WorldText, ThePerObjectDrawDrawsTextVisuals) {
    object.flagWord |= 0x4000;
    object.visual = &visual;
    visual.graphicTree = &text;
    visual.enabled = 1;
    const ObjectDrawFrame frame(context, Engine::Math::Transform::Value::Identity(), 1.5707964f);
    frame.Draw(&object, ObjectEntry::Listed);
    object.visual = nullptr;
    EXPECT_EQ(layout.layouts, 1u);
    EXPECT_EQ(Draws().size(), 2u) << Karnwick::Testing::Describe(Draws());
}

TEST_F(Dx9WorldText, NothingIsDrawnOverAMenuPageOrWithoutAMaterial) {
    MenuStateScope menus;
    struct Case {
        const char* name;
        int openPage;
        int pendingPage;
        int state;
        bool material;
    };
    const Case cases[] = {{"open page", 3, -1, 0, true},
                          {"pending page", -1, 5, 0, true},
                          {"menu transition", -1, -1, 1, true},
                          {"no material", -1, -1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Menu::Controller().openPageId = c.openPage;
        Engine::Menu::Controller().pendingPage = c.pendingPage;
        Engine::Menu::Controller().state = c.state;
        visual.materialTree = c.material ? &material : nullptr;
        ++context->clearedWorldFrames;
        DrawTextVisual(context, object, visual, text);
        EXPECT_EQ(layout.layouts, 0u);
        EXPECT_TRUE(Draws().empty());
    }
}

TEST_F(Dx9WorldText, TwoPassLayersAndCompanionsOfABatch) {
    GeneratedGeometry quad = GeneratedGeometry::ScreenQuad(4, 4, 12, 12, 0xFFFFFFFFu);
    const Engine::Render::ScreenGeometry geometry{quad.positions, quad.uvs, quad.colours};
    struct Case {
        const char* name;
        std::vector<Engine::Render::MaterialLayer> layers;
        std::size_t draws;
    };
    const Case cases[] = {
        {"companion without bit 8: only the first layer", {GeneratedLayer(0x0), GeneratedLayer(0x1000)}, 1},
        {"companion with bit 8: drawn in the first layer's turn", {GeneratedLayer(0x0), GeneratedLayer(0x1100)}, 2},
        {"a two-pass layer draws twice", {GeneratedLayer(0x100), GeneratedLayer(0x4)}, 3},
        {"skipped layers", {GeneratedLayer(0x800), GeneratedLayer(0x4)}, 1},
        {"no layers: one untextured pass", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Render::Material& m = owner.AddMaterial({});
        m.layers = c.layers;
        fixture.Layer().Recorder().ClearTrace();
        ScreenBatch batch;
        batch.renderer = context;
        batch.material = &m;
        batch.geometry = &geometry;
        batch.positionIndices = quad.indices.data();
        batch.uvIndices = quad.indices.data();
        batch.indexCount = static_cast<std::uint32_t>(quad.indices.size());
        DrawScreenGeometryBatch(batch, {});
        EXPECT_EQ(Draws().size(), c.draws);
    }
}

} // namespace
