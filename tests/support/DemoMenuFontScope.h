// The demo's menu font (the second game's texture 0x2F008574 of the demo's menu pack) installed as
// start-up installs it, with no TrueType font set, for the tests of the loading screen's word in both
// renderers; and the checks of that word's pixels.
//
//   const DemoMenuFontScope font;                 // game 1, the font installed until the scope ends
//   ASSERT_TRUE(font.installed);
//   ... draw Engine::Core::LoadingScreen::DrawFrame into a width x height picture ...
//   ExpectLoadingWord(width, height, [&](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); });
#pragma once

#include "support/TempFolder.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Karnwick::Testing {

class DemoMenuFontScope {
public:
    DemoMenuFontScope();
    ~DemoMenuFontScope();
    DemoMenuFontScope(const DemoMenuFontScope&) = delete;
    DemoMenuFontScope& operator=(const DemoMenuFontScope&) = delete;

    bool installed = false;

private:
    TempFolder folder_;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader_;
};

// The word "LOADING" in the demo font (first two games' formulas, nominal size 0): each letter's cell is
// 12 / 128 of the texture across, times size / 0.05 = 2/3 on the canvas, so the word advances 7 x 0.0625
// of the canvas (the full width of a 4:3 picture); the glyph boxes start at 0.89375 + size / 6 of the
// height. Its ink, above the bar's rows, is centred on x = 0.5, spans most of the advances and starts
// in the glyph boxes' first rows; its full pixels are the second game's text colour (the scope selects
// game 1). Pixels are 0x00RRGGBB (any alpha).
void ExpectLoadingWord(std::uint32_t width, std::uint32_t height,
                       const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& pixel);

} // namespace Karnwick::Testing
