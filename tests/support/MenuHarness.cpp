#include "support/MenuHarness.h"

#include "app/Frame.h"
#include "core/Log.h"
#include "menus/Canvas.h"
#include "menus/MenuSounds.h"
#include "menus/ScriptMenus.h"

#include <cstdlib>
#include <utility>

namespace Karnwick::Testing {

MenuHarness::MenuHarness() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr)
        driver_.emplace("SDL_VIDEODRIVER", "dummy");
    sdl_ = std::make_unique<SdlSession>();
    Engine::Log::Open();
    saved_ = std::move(Engine::Menu::Controller());
    Engine::Menu::Controller() = Engine::Menu::ControllerState{};
    Engine::Menu::Controller().menuLoader = &loader_;
    Engine::Menu::ResetScriptRequests();
    Engine::Menu::ResetMenuSounds();
    Engine::Menu::SetMenuWindowSizeForTesting(640, 480);
}

MenuHarness::~MenuHarness() {
    Engine::Menu::CloseMenus();
    Engine::Menu::SetMenuWindowSizeForTesting(0, 0);
    Engine::Menu::ResetMenuSounds();
    Engine::Menu::ResetScriptRequests();
    Engine::Menu::Controller() = std::move(saved_);
    Engine::Log::Close();
}

void MenuHarness::Frame() {
    ticks_.AdvanceMicros(1'000'000 / 60);
    Engine::Core::Frame();
}

void MenuHarness::Frames(int count) {
    for (int i = 0; i < count; ++i)
        Frame();
}

} // namespace Karnwick::Testing
