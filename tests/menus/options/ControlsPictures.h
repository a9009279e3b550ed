// The controls page as both renderers' picture tests draw it through the menus (first game, the DejaVu
// menu font set, no key or panel images) on either tab, with the first key of action 0 capturing, and
// its checks: the binding list's labels fill the left of the body and the right column holds the
// icon and vibration rows on the gamepad tab only; in a window of 480 lines or more the capturing key's
// cursor is white while the key below shows its binding in the game's text colour.
#pragma once

#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/BindingsScope.h"
#include "support/MenuTextsScope.h"
#include "ui/widgets/Records.h"

#include <cstdint>
#include <functional>

namespace Karnwick::Testing {

class ControlsPictureScene {
public:
    explicit ControlsPictureScene(std::uint32_t tab);
    ~ControlsPictureScene();
    ControlsPictureScene(const ControlsPictureScene&) = delete;
    ControlsPictureScene& operator=(const ControlsPictureScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);

    // The capturing key's rectangle and the first key of the row below, in canvas units (0..1).
    Engine::UI::Rect capturing;
    Engine::UI::Rect below;

private:
    MenuTextsScope texts_{0};
    BindingsScope bindings_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Menu::ControllerState saved_;
};

// The share of lit pixels of a 4:3 picture in a canvas rectangle; `at` reads 0xAARRGGBB.
double LitShare(std::uint32_t width, std::uint32_t height, const Engine::UI::Rect& area,
                const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

// The checks of both tabs' pictures.
void ExpectControlsPictures(std::uint32_t width, std::uint32_t height, const ControlsPictureScene& keyboard,
                            const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& keyboardAt,
                            const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& gamepadAt);

} // namespace Karnwick::Testing
