// The input widgets' scene drawn by our own Direct3D 9 device's software rasteriser; the picture is kept
// for people.
#include "FieldPictures.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"

#include <gtest/gtest.h>

namespace field_pictures_test {

// The renderer fixture is activated before the scene exists, the frame callback fills the quads
// from the scene, and the presented pixels are read back from the device for the spot checks.
TEST(FieldPictures, Direct3D9DrawsTheCaretArrowsSeparatorAndKeys) {
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 240;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    // The size repeats the fixture's options because the spots are computed from it. The scene
    // outlives the checks, which measure the field's text in the font it holds.
    Karnwick::Testing::FieldScene scene(320, 240);
    ASSERT_TRUE(scene.Ready());
    ASSERT_TRUE(Engine::Render::DX9::RenderUIOnlyFrame([&](Engine::Render::UIFrame& frame) { scene.Draw(frame); }));
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::ReadPresented(*context->device);
    shown.Write("dx9-fields");
    ASSERT_EQ(shown.Width(), 320u);
    Karnwick::Testing::ExpectFieldScene(320, 240, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

} // namespace field_pictures_test
