// The Language page as both renderers' picture tests draw it through the menus (first game, two text
// languages and a subtitle file, so every row but the voices'; the DejaVu menu font set; the page's texts
// as "<section>.<key>" and the engine's English ones), and its checks.
#pragma once

#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/GameConfigScope.h"
#include "support/MenuTextsScope.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Karnwick::Testing {

class LanguagePictureScene {
public:
    LanguagePictureScene();
    ~LanguagePictureScene();
    LanguagePictureScene(const LanguagePictureScene&) = delete;
    LanguagePictureScene& operator=(const LanguagePictureScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);

private:
    GameConfigScope config_;
    MenuTextsScope texts_{0};
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Menu::ControllerState saved_;
};

// `at` reads 0xAARRGGBB of a 4:3 picture.
void ExpectLanguagePicture(std::uint32_t width, std::uint32_t height,
                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
