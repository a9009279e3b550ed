// The in-game menu as both renderers' picture tests draw it through the controller (first game): a plain
// page whose one white image covers the canvas, at a given fade, and the red pointer (menu image 3) at
// the canvas centre; and its colours at spots worked out from the controller's rules.
#pragma once

#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/MenuImageDouble.h"

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

class MenuPictureScene {
public:
    explicit MenuPictureScene(float fade);
    ~MenuPictureScene();
    MenuPictureScene(const MenuPictureScene&) = delete;
    MenuPictureScene& operator=(const MenuPictureScene&) = delete;

    // Menu::Draw into the frame, the pointer placed at the canvas centre of the frame's size.
    void Draw(Engine::Render::UIFrame& frame);

private:
    int savedGame_;
    MenuImageDouble images_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Menu::ControllerState saved_;
};

// The spots of a picture of that size (the bars when it is wider than 4:3); `at` reads 0xAARRGGBB.
void ExpectMenuPicture(std::uint32_t width, std::uint32_t height, float fade,
                       const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
