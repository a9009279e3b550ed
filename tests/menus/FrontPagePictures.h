// The main menu as both renderers' picture tests draw it through the menus (first or second game, the
// DejaVu menu font set, no logo texture), and its checks: the column of entries keeps to the game's body
// width (480/640 and 220/640 of the canvas, centred) and the build label starts at (0.0078125, 0.96875)
// of the window.
#pragma once

#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

class MainMenuPictureScene {
public:
    explicit MainMenuPictureScene(int game);
    ~MainMenuPictureScene();
    MainMenuPictureScene(const MainMenuPictureScene&) = delete;
    MainMenuPictureScene& operator=(const MainMenuPictureScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);

private:
    int savedGame_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Menu::ControllerState saved_;
};

// `at` reads 0xAARRGGBB of a 4:3 picture.
void ExpectMainMenuPicture(int game, std::uint32_t width, std::uint32_t height,
                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
