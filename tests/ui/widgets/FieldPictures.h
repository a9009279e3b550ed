// The input widgets' scene that both renderers draw (first game, white menu images from MenuImageDouble,
// texts in the demo's menu font): a focused text field with its caret, the profile list, a saved-game
// list and a binding list of each device class; and its colours at spots worked out from the widgets'
// rules.
#pragma once

#include "core/UIFrame.h"
#include "support/DemoMenuFontScope.h"
#include "support/MenuImageDouble.h"
#include "support/PageHarness.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

class FieldScene {
public:
    // Laid out, focused and updated once for a frame of that size.
    FieldScene(std::uint32_t width, std::uint32_t height);
    ~FieldScene();
    FieldScene(const FieldScene&) = delete;
    FieldScene& operator=(const FieldScene&) = delete;

    bool Ready() const { return font_.installed; }
    // Fills the frame (of the scene's size) with the page's quads.
    void Draw(Engine::Render::UIFrame& frame);

private:
    DemoMenuFontScope font_;
    int savedGame_;
    MenuImageDouble images_;
    Engine::UI::Page page_;
    std::unique_ptr<PageHarness> harness_;
};

// The spots of the scene in a picture of that size; `at` reads 0xAARRGGBB.
void ExpectFieldScene(std::uint32_t width, std::uint32_t height,
                      const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
