// The front pages as both renderers' picture tests draw them through the menus (the first game's
// colours, the DejaVu menu font set): the profile list with two profiles, the new-profile page with a
// typed name, message box 44, and the main menu's logo (a two-tone image, red above and blue below).
// The checks are worked out from the page rules in canvas units of the 640 x 480 canvas: the standard
// frame (25, 15, 590, 442), its header and footer bands, the new-profile body column of 340 units, the
// popup's placement (40, 24, 560, 432) and the logo rectangle of 480 x 137 units under the frame's top.
#pragma once

#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/GamePageScope.h"
#include "support/MenuImageDouble.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

using PixelReader = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;

enum class FrontPage { ProfileList, NewProfile, MessageBox, MainMenuWithLogo };

class FrontPageScene {
public:
    // The main menu with its logo in the game given (0 or 1); the other pages in the first game.
    explicit FrontPageScene(FrontPage page, int game = 0);
    ~FrontPageScene();
    FrontPageScene(const FrontPageScene&) = delete;
    FrontPageScene& operator=(const FrontPageScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);
    // Checks the picture of `width` x `height` read through `at` (0xAARRGGBB).
    void Expect(std::uint32_t width, std::uint32_t height, const PixelReader& at) const;

private:
    FrontPage page_;
    int game_;
    GamePageScope scope_;
    MenuImageDouble images_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    bool ownStore_ = false;
};

} // namespace Karnwick::Testing
