// The text scene that both renderers draw, in either font kind: two probe boxes, a centred red line, a
// yellow word over its blue drop shadow and a green text wrapped in a narrow box, laid out by a page of
// Text widgets; and its checks, worked out from the Text widget's and DrawText's rules (ink inside the
// widget's box, centred on it, the shadow (dx, dy) x size / 0.05 virtual pixels off).
#pragma once

#include "core/UIFrame.h"
#include "support/PageHarness.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

class DemoMenuFontScope;

enum class SceneFont {
    Bitmap,   // the demo's bitmap menu font (game 1), no TrueType set
    TrueType, // DejaVuSans as the menu font set
};

class TextScene {
public:
    // Laid out for a frame of that size; the font is installed until the scene ends.
    TextScene(SceneFont font, std::uint32_t width, std::uint32_t height);
    ~TextScene();
    TextScene(const TextScene&) = delete;
    TextScene& operator=(const TextScene&) = delete;

    // The font was installed and every widget laid out.
    bool Ready() const { return ready_; }
    // Fills the frame (of the scene's size) with the page's quads.
    void Draw(Engine::Render::UIFrame& frame);

private:
    std::unique_ptr<DemoMenuFontScope> bitmap_;
    bool trueType_ = false;
    bool ready_ = false;
    Engine::UI::Page page_;
    std::unique_ptr<PageHarness> harness_;
};

// The scene's checks in a picture of that size; `at` reads 0x00RRGGBB (any alpha).
void ExpectTextScene(std::uint32_t width, std::uint32_t height,
                     const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
