// A page drawn through the renderers: its widgets' quads land where the viewport puts the canvas.
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9UiPicture.h"
#include "support/PageHarness.h"
#include "support/WidgetProbe.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::UI;
using namespace Karnwick::Testing;

// Two boxes on a 4:3 canvas letterboxed in a 320 x 180 frame (the canvas is 240 pixels wide from x = 40).
void BuildBoxes(Page& page) {
    AddProbe(page.Widgets(), "left", nullptr, Rect{0.125f, 0.25f, 0.25f, 0.5f})->colour = 0xFFFF0000u;
    AddProbe(page.Widgets(), "right", nullptr, Rect{0.625f, 0.25f, 0.25f, 0.5f})->colour = 0xFF00FF00u;
}

TEST(PagePictureTest, TheSoftwareDeviceDrawsThePageInItsViewport) {
    Page page;
    BuildBoxes(page);
    PageHarness harness(page, 320, 180);
    const TestImage picture = DrawUiPictureDx9(320, 180, [&](Engine::Render::UIFrame& frame) {
        frame = harness.Draw();
    });
    picture.Write("page-probes-dx9");
    // left box: canvas x 0.125..0.375 → 40 + 30 .. 40 + 90; y 45..135.
    EXPECT_TRUE(PixelIs(picture, 100, 90, 0xFFFE0000u, 1));
    EXPECT_TRUE(PixelIs(picture, 72, 47, 0xFFFE0000u, 1));
    EXPECT_TRUE(PixelIs(picture, 68, 90, 0xFF000000u)) << "left of the box";
    EXPECT_TRUE(PixelIs(picture, 220, 90, 0xFF00FE00u, 1));
    EXPECT_TRUE(PixelIs(picture, 20, 90, 0xFF000000u)) << "outside the canvas";
}

} // namespace
