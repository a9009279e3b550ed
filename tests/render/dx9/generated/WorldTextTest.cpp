// World texts on Direct3D 9: a text record's glyph quads drawn as screen-space batches with the page's
// material layers, after the rounded backdrop, once per frame, not over a menu page or a movie.
#include "render/dx9/generated/WorldText.h"

#include "menus/Menus.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/GeneratedGeometryBuilder.h"
#include "resources/textures/TextureStore.h"
#include "support/GameConfigScope.h"
#include "support/TextureFixtures.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/widgets/Page.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"
#include "world/view/ViewProjection.h"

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
    Engine::Menu::ControllerState saved = std::move(Engine::Menu::Controller());
    ~MenuStateScope() { Engine::Menu::Controller() = std::move(saved); }
};

class Dx9WorldText : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->inScene);
        Engine::Core::App().gameIndex = 1;
        Engine::Config::CurrentSettings().game.textBackdrop = 0;
        Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(FontKey);
        ASSERT_NE(texture, nullptr);
        texture->font.valid = 1;
        texture->font.glyphs['A'].right = 0.5f;
        texture->font.glyphs['A'].top = 0.5f;
        // Two glyphs on page 0.
        text.glyphCapacity = 16;
        text.lines[0].glyphs = {Glyph{'A', 100, 100, 40, 40, 0xFFFFFFFFu}, Glyph{'A', 150, 100, 40, 40, 0xFF0000FFu}};
        text.lines[0].currentIndex = 0;
        text.lines[0].shownLength = 2;
        visual.materialTree = &material;
        // The camera's scales of a 90 degree field of view on the 64 x 48 viewport (Refresh leaves them 0 until
        // the first field-of-view change).
        ASSERT_NE(context->viewFrame, nullptr);
        savedView = *context->viewFrame;
        context->viewFrame->horizontalScale = 32.0f;
        context->viewFrame->verticalScale = 32.0f;
        fixture.Layer().Recorder().ClearTrace();
    }
    void TearDown() override {
        if (context && context->viewFrame)
            *context->viewFrame = savedView;
    }
    std::vector<Karnwick::Testing::TraceEntry> Draws() {
        return Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    }

    Karnwick::Testing::Dx9RendererFixture fixture{Karnwick::Testing::TracedRendererOptions()};
    vur::render::PcRenderContext* context = fixture.Activate();
    static constexpr std::uint32_t FontKey = 0x0A000202;
    Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::StoreTexture font{FontKey, 64, 64};
    GeneratedGeometry owner;
    Engine::Render::Material& material =
        owner.AddMaterial({GeneratedLayer(0x0, FontKey), GeneratedLayer(0x1000, FontKey)});
    Engine::World::ViewProjection savedView;
    vur::ziz::GameObject object;
    Engine::Render::ObjectVisual visual;
    Engine::World::TextVisual text;
};

TEST_F(Dx9WorldText, GlyphQuadsAreDrawnOncePerFrameInBatches) {
    const std::uint32_t flags = context->flagWords.render;
    DrawTextVisual(context, object, visual, text);
    DrawTextVisual(context, object, visual, text);
    // The page's batch (two quads, one layer: the companion without bit 8 adds no pass), once although
    // the text was drawn twice in the frame.
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(Draws(), {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 4u,
                                                              AnyArg, 28u)}))
        << Karnwick::Testing::Describe(Draws());
    EXPECT_EQ(context->flagWords.render, flags) << "the render-flag word comes back";

    ++context->clearedWorldFrames;
    DrawTextVisual(context, object, visual, text);
    EXPECT_EQ(Draws().size(), 2u) << "the next frame draws it again";
}

// A text drawn between the objects leaves the device without a vertex program: the next lit draw binds
// its program again, even for the key it bound before (the objects after a world text were drawn through
// no program at all, as garbage over the scene).
TEST_F(Dx9WorldText, TheNextLitDrawBindsItsVertexProgramAgain) {
    Engine::Render::DX9::VertexShaderGenerator& programs = context->vertexShaders;
    programs.boundKey = programs.pendingKey;
    programs.boundKeyValid = true;
    programs.keyDirty = false;
    DrawTextVisual(context, object, visual, text);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_FALSE(programs.boundKeyValid);
    EXPECT_TRUE(programs.keyDirty);
}

// The tutorial text's backdrop (nine slices, 18 triangles) goes first, with the rounded-box texture.
TEST_F(Dx9WorldText, TheBackdropIsDrawnBeforeTheGlyphs) {
    const Engine::Text::CaptureSlot saved = Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot];
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].redraw = false;
    Engine::Config::CurrentSettings().game.textBackdrop = 50;
    object.resourceKey = 0x0B004619;
    DrawTextVisual(context, object, visual, text);
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot] = saved;
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        Draws(), {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 18u, AnyArg, 28u),
                  Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 4u, AnyArg, 28u)}))
        << Karnwick::Testing::Describe(Draws());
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
    EXPECT_EQ(Draws().size(), 1u) << Karnwick::Testing::Describe(Draws());
}

TEST_F(Dx9WorldText, NothingIsDrawnOverAMenuPageOrWithoutAMaterial) {
    MenuStateScope menus;
    struct Case {
        const char* name;
        bool page;
        Engine::Menu::TransitionState state;
        bool material;
    };
    using Engine::Menu::TransitionState;
    const Case cases[] = {{"open page", true, TransitionState::Idle, true},
                          {"page opening", false, TransitionState::Opening, true},
                          {"menu transition", false, TransitionState::Revealing, true},
                          {"no material", false, TransitionState::Idle, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Menu::Controller().page = c.page ? std::make_unique<Engine::UI::Page>() : nullptr;
        Engine::Menu::Controller().state = c.state;
        visual.materialTree = c.material ? &material : nullptr;
        ++context->clearedWorldFrames;
        DrawTextVisual(context, object, visual, text);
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
