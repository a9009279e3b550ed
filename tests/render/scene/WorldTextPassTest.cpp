// The Vulkan scene's world-text pass: each gathered text visual becomes screen items of the frame, its
// backdrop (the tutorial text with "text_backdrop") before its glyph batch; objects without a text visual
// or a font material add nothing.
#include "render/scene/WorldTextPass.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneFrame.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "support/GameConfigScope.h"
#include "support/TextureFixtures.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/WorldTextQuads.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

namespace {

// One key ties the test together: the texture is stored under it, marked as a font through it, and
// named by the material's layer.
constexpr std::uint32_t FontKey = 0x0A000303;

TEST(WorldTextPass, TextVisualsBecomeScreenItemsWithTheirBackdropFirst) {
    const Karnwick::Testing::GameConfigScope config;
    Engine::Core::App().gameIndex = 1;
    Engine::Config::CurrentSettings().game.textBackdrop = 0;
    // Has to come before the lookup below, whose result is used without a null check.
    const Karnwick::Testing::StoreTexture store(FontKey, 64, 64);
    Engine::Resource::Textures::Find(FontKey)->font.valid = 1;
    Engine::Render::Material font;
    font.layers.emplace_back().textureKey = FontKey;
    Engine::World::TextVisual text;
    text.glyphCapacity = 8;
    text.lines[0].glyphs = {{'A', 100, 100, 40, 40, 0xFFFFFFFFu}, {'B', 150, 100, 40, 40, 0xFFFFFFFFu}};
    text.lines[0].currentIndex = 0;
    text.lines[0].shownLength = 2;
    Engine::Render::ObjectVisual visual;
    visual.graphicTree = &text;
    visual.materialTree = &font;
    vur::ziz::GameObject object;
    object.visual = &visual;
    vur::ziz::GameObject bare;
    Engine::Text::WorldTextProjection projection;
    projection.viewportWidth = 640;
    projection.viewportHeight = 480;
    // The scales and offsets are half of 640 and 240 as the middle of 480, so the projection is
    // centred on the viewport.
    projection.xScale = projection.yScale = 320;
    projection.xOffset = 320;
    projection.yOffset = 240;

    Engine::Render::SceneFrame frame;
    frame.width = 640;
    frame.height = 480;
    // The object without a visual comes first, which shows that it is passed over and does not end
    // the loop.
    vur::ziz::GameObject* objects[] = {&bare, &object};
    Engine::Render::DrawWorldTexts(objects, projection, frame);
    EXPECT_EQ(frame.items.size(), 1u) << "one batch of two quads";

    // The capture slots are shared beyond this test, so the slot is copied here and put back at
    // the end.
    const Engine::Text::CaptureSlot saved = Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot];
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].redraw = false;
    Engine::Config::CurrentSettings().game.textBackdrop = 60;
    // The key and the non-zero backdrop setting are both new since the first draw. The same text
    // now gives two items, the backdrop and the one glyph batch.
    object.resourceKey = 0x0B004619;
    Engine::Render::SceneFrame withBackdrop;
    withBackdrop.width = 640;
    withBackdrop.height = 480;
    Engine::Render::DrawWorldTexts(objects, projection, withBackdrop);
    ASSERT_EQ(withBackdrop.items.size(), 2u);
    EXPECT_EQ(withBackdrop.materials.front().texture.width, 64u) << "the rounded-box texture first";

    // With redraw set, the text is added to the slot's list instead of the frame: no items there,
    // one text here.
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].redraw = true;
    Engine::Render::SceneFrame captured;
    Engine::Render::DrawWorldTexts(objects, projection, captured);
    EXPECT_TRUE(captured.items.empty()) << "a captured text is not drawn";
    EXPECT_EQ(Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].texts.size(), 1u);
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot] = saved;
    // The visual, text and font are locals of this test, so the pointers between them are cleared
    // before they go out of scope.
    object.visual = nullptr;
    visual.graphicTree = nullptr;
    visual.materialTree = nullptr;
}

} // namespace
