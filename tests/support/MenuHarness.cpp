/*
 * Sets up and takes down the surroundings in which tests step the menus frame by frame. The demo
 * constructor writes a folder and runs the real start-up on it, whereas the plain one starts SDL
 * and the log itself and points a fresh controller at the harness's loader. The destructor follows
 * the same split, and both paths put the previous controller state back last.
 */
#include "support/MenuHarness.h"

#include "app/Frame.h"
#include "app/MainLoop.h"
#include "app/Startup.h"
#include "core/Log.h"
#include "menus/Canvas.h"
#include "menus/MenuSounds.h"
#include "menus/ScriptMenus.h"
#include "text/TextLanguages.h"

#include <cstdlib>
#include <utility>

namespace Karnwick::Testing {

MenuHarness::MenuHarness(const DemoOptions& demo) : demo_(true) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr)
        driver_.emplace("SDL_VIDEODRIVER", "dummy");
    // A moved-from state has no dependable contents, so a fresh one is assigned before start-up
    // uses it.
    saved_ = std::move(Engine::Menu::Controller());
    Engine::Menu::Controller() = Engine::Menu::ControllerState{};
    currentLanguage_ = Engine::Text::CurrentTextLanguageIndex();
    installedLanguage_ = Engine::Text::InstalledTextLanguageIndex();
    WriteDemoFolder(folder_.Path(), demo);
    char program[] = "karnwick";
    char* argv[] = {program, nullptr};
    // A failed start-up has taken down what it started.
    started_ = Engine::Core::Startup(1, argv);
    if (started_ && Engine::Core::App().worldReloadRequested)
        Engine::Core::ReloadWorld();
}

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
    if (demo_) {
        if (started_)
            Engine::Core::Teardown();
        Engine::Text::CurrentTextLanguageIndex() = currentLanguage_;
        Engine::Text::InstalledTextLanguageIndex() = installedLanguage_;
        Engine::Menu::Controller() = std::move(saved_);
        return;
    }
    // Closing comes first, while the controller still points at loader_; the saved state then
    // replaces that pointer before loader_ is destroyed with the members.
    Engine::Menu::CloseMenus();
    Engine::Menu::SetMenuWindowSizeForTesting(0, 0);
    Engine::Menu::ResetMenuSounds();
    Engine::Menu::ResetScriptRequests();
    Engine::Menu::Controller() = std::move(saved_);
    Engine::Log::Close();
}

std::string MenuHarness::Log() const {
    return demo_ ? ReadLog(folder_.Path()) : std::string();
}

void MenuHarness::Frame() {
    // The division gives 16666 microseconds, so 60 frames advance the clock by 999960, just short
    // of a second.
    ticks_.AdvanceMicros(1'000'000 / 60);
    Engine::Core::Frame();
}

void MenuHarness::Frames(int count) {
    for (int i = 0; i < count; ++i)
        Frame();
}

} // namespace Karnwick::Testing
