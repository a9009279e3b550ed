// The backdrop scene drawn by our own Direct3D 9 device's software rasteriser: the box where the backdrop's
// rules put it, its 40 % black over white, the icons and the bar over it; the picture is kept for people.
#include "BackdropPictures.h"

#include "input/InputFixture.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

namespace {

TEST(BackdropPictures, Direct3D9DrawsTheBoxUnderTheIconsAndTheBar) {
    Karnwick::Testing::GameConfigScope gameConfig;
    Karnwick::Testing::ResetInputForTest(1);
    Engine::Config::CurrentSettings().game.textBackdrop = 40;
    Engine::Config::CurrentSettings().input.controllerIconsType = 1;
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = 320;
    options.height = 120;
    Karnwick::Testing::Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(Engine::Render::DX9::RenderUIOnlyFrame(Karnwick::Testing::DrawBackdropScene));
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::ReadPresented(*context->device);
    shown.Write("dx9-text-backdrop");
    ASSERT_EQ(shown.Width(), 320u);
    Karnwick::Testing::ExpectBackdropScene(320, 120,
                                           [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
    Karnwick::Testing::ResetInputForTest();
}

} // namespace
