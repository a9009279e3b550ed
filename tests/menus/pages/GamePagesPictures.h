// The third game's combo page and a gallery as both renderers' picture tests draw them (DejaVuSans as
// the menu font, 600 dust credits, the page laid out over the whole window, which the tests keep 4:3),
// and their checks at spots worked out from the page rules: the combo page's red headings and grey
// move columns inside the body, nothing left of the frame; the gallery's open item without its image
// drawing nothing and a priced item showing its price caption.
#pragma once

#include "support/GamePageScope.h"
#include "support/MovieStateScope.h"

#include "core/UIFrame.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

enum class GamePagePicture { Combo, Gallery };

class GamePageScene {
public:
    explicit GamePageScene(GamePagePicture picture);
    ~GamePageScene();
    GamePageScene(const GamePageScene&) = delete;
    GamePageScene& operator=(const GamePageScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);
    // Checks the picture of `width` x `height` read through `at` (0xAARRGGBB).
    void Expect(std::uint32_t width, std::uint32_t height,
                const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const;

private:
    GamePagePicture picture_;
    GamePageScope scope_{2};
    MovieStateScope movies_{2};
    std::unique_ptr<Engine::UI::Page> page_;
};

} // namespace Karnwick::Testing
