// The third game's in-game menu with its dust line, a combo page and a gallery drawn by Vulkan on
// lavapipe and read back through F12: the dust line right in the canvas's footer, the combo page's and
// the gallery's spots as in the Direct3D 9 pictures, and the same pictures as the software device's.
#include "menus/pages/InGamePages.h"

#include "GamePagesPictures.h"

#include "menus/Canvas.h"
#include "support/Dx9UiPicture.h"
#include "support/GamePageScope.h"
#include "support/GpuFrameTest.h"
#include "support/TrueTypeFonts.h"
#include "support/VulkanFrameCapture.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

#include <memory>

namespace game_pages_pictures_gpu_test {

using namespace Karnwick::Testing;

class GamePagesPicturesGpuTest : public GpuFrameTest {};

// Declared before the page in the test, so it is destroyed after it and the page never outlives
// its font set.
struct DejaVuMenuFont {
    DejaVuMenuFont() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
            std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    }
    ~DejaVuMenuFont() { Engine::UI::ClearFontSets(); }
};

TEST_F(GamePagesPicturesGpuTest, VulkanDrawsTheThirdGamesInGameMenuAsTheSoftwareDeviceDoes) {
    GamePageScope scope(2);
    const DejaVuMenuFont font;
    Engine::Menu::DustCredits() = 600;
    const std::unique_ptr<Engine::UI::Page> page = Engine::Menu::MakeInGameMenuPage();
    // Written by the draw callback and read again after the capture, because the footer check
    // needs the canvas rectangle that was really used for drawing.
    Engine::UI::Rect viewport;
    // The viewport comes from the frame's own size, so the same callback serves the Vulkan capture
    // and the Direct3D 9 drawing further down.
    const auto draw = [&](Engine::Render::UIFrame& frame) {
        viewport = Engine::Menu::ViewportRect(Engine::Menu::ComputeCanvasViewport(
            static_cast<float>(frame.width), static_cast<float>(frame.height)));
        Engine::UI::PointerState pointer;
        pointer.viewport = viewport;
        page->Layout(pointer);
        page->Draw({&frame, nullptr, viewport, 1.0f});
        Engine::UI::EndTextFrame();
    };
    VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture(draw, nullptr, {}));
    WritePicture(capture.Pixels(), "vulkan-menu-in-game-third");

    // Orange dust-line pixels (blended with black at this small size) in the canvas's footer, right half
    // only.
    const auto orange = [](std::uint32_t c) {
        const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        return r > 120 && r > g && g > b && r - b > 60;
    };
    int right = 0, left = 0;
    const float w = static_cast<float>(capture.Width()), h = static_cast<float>(capture.Height());
    // Starts at 85% of the canvas height, moved into window pixels, and runs to the window's
    // bottom edge.
    for (std::uint32_t y = static_cast<std::uint32_t>((viewport.y + viewport.h * 0.85f) * h);
         y < capture.Height(); ++y)
        for (std::uint32_t x = 0; x < capture.Width(); ++x) {
            // Turns the window column back into a canvas position, so left and right mean halves
            // of the canvas: with a canvas from 0.125 and 0.75 wide, a column at 0.5 of the window
            // gives (0.5 - 0.125) / 0.75 = 0.5. Columns outside the canvas fall below 0 or above 1
            // and are still counted on their side.
            const float cx = (static_cast<float>(x) / w - viewport.x) / viewport.w;
            if (orange(capture.At(x, y)))
                (cx > 0.5f ? right : left) += 1;
        }
    EXPECT_GT(right, 0);
    EXPECT_EQ(left, 0);

    // Drawn at the captured size so that the two pictures can be compared pixel by pixel.
    const TestImage dx9 = DrawUiPictureDx9(capture.Width(), capture.Height(), draw);
    const TestImage vulkan(capture.Width(), capture.Height(), capture.Pixels());
    const PictureDifference difference = ComparePictures(dx9, vulkan, 8);
    // The differing share must stay under one per cent; the largest difference is printed when the
    // check fails.
    EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
}

TEST_F(GamePagesPicturesGpuTest, VulkanDrawsTheComboPageAndTheGalleryAsTheSoftwareDeviceDoes) {
    for (const GamePagePicture which : {GamePagePicture::Combo, GamePagePicture::Gallery}) {
        const char* name =
            which == GamePagePicture::Combo ? "vulkan-menu-combo-third" : "vulkan-menu-gallery-third";
        SCOPED_TRACE(name);
        // A new scene for each pass, destroyed at its end, so the gallery starts without the combo
        // page's fonts and texts.
        GamePageScene scene(which);
        const auto draw = [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); };
        VulkanFrameCapture capture;
        // A failed capture leaves the whole test, not just this pass, so the gallery is then not
        // tried after a failed combo page.
        ASSERT_TRUE(capture.Capture(draw, nullptr, {}));
        WritePicture(capture.Pixels(), name);
        // Comes after the capture because the gallery's slots get their rectangles from the layout
        // inside the draw callback.
        scene.Expect(capture.Width(), capture.Height(),
                     [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
        const PictureDifference difference =
            CompareWithDx9(capture.Width(), capture.Height(), capture.Pixels(), draw);
        EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
    }
}

} // namespace game_pages_pictures_gpu_test
