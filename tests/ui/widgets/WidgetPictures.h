// The widget scene that both renderers draw (first game, white menu images from MenuImageDouble): a
// panel over a white strip, three image buttons (normal, hovered, disabled), a selector at its first
// option and a slider at the middle of 0 .. 10; and its colours at spots worked out from the widgets'
// rules.
#pragma once

#include "core/UIFrame.h"
#include "support/MenuImageDouble.h"
#include "support/PageHarness.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

class WidgetScene {
public:
    // Laid out, hovered and updated once for a frame of that size.
    WidgetScene(std::uint32_t width, std::uint32_t height);
    ~WidgetScene();
    WidgetScene(const WidgetScene&) = delete;
    WidgetScene& operator=(const WidgetScene&) = delete;

    // Fills the frame (of the scene's size) with the page's quads.
    void Draw(Engine::Render::UIFrame& frame);

private:
    int savedGame_;
    MenuImageDouble images_;
    Engine::UI::Page page_;
    std::unique_ptr<PageHarness> harness_;
};

// The spots of the scene in a picture of that size; `at` reads 0xAARRGGBB.
void ExpectWidgetScene(std::uint32_t width, std::uint32_t height,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
