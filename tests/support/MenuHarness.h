// The program's frame driving the menus, for tests of what the player sees: SDL started (the dummy video
// driver unless one is set), a fresh shell (ShellState) on a clock the harness moves (ManualTicks), the
// log open in a fresh working folder, and the menu controller with a resource loader of its own and a
// 640 x 480 menu window. Events pushed by an EventScript reach the menus through the frame's own pump.
//
//   MenuHarness harness;
//   Engine::Menu::OpenInGameMenu();
//   harness.Frames(40);                      // the page fades in
//   EventScript().Key(Scancode::Escape);     // pumped by the next frame
//   harness.Frame();
//
// Given demo options, it runs the program itself in the demo folder written with them: the program's
// start-up (its SDL, log, settings, menus' loader and menu resources), the main loop's first reload of the
// start world, and the teardown at the end; the frames step that world.
//
//   MenuHarness harness(DemoOptions{.inGameMenu = true});
//   ASSERT_TRUE(harness.Ok()) << harness.Log();
#pragma once

#include "app/SpineTestSupport.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/DemoFolder.h"
#include "support/GameConfigScope.h"
#include "support/ScopedEnvironment.h"
#include "support/SdlSession.h"
#include "support/TempFolder.h"

#include <memory>
#include <optional>
#include <string>

namespace Karnwick::Testing {

class MenuHarness {
public:
    MenuHarness();
    explicit MenuHarness(const DemoOptions& demo);
    ~MenuHarness();
    MenuHarness(const MenuHarness&) = delete;
    MenuHarness& operator=(const MenuHarness&) = delete;

    bool Ok() const { return demo_ ? started_ : sdl_->Ok(); }
    // The demo program's log so far (empty without a demo folder).
    std::string Log() const;
    // One frame of the program, 1/60 s after the previous one.
    void Frame();
    void Frames(int count);

private:
    bool demo_ = false;
    bool started_ = false;
    std::optional<ScopedEnvironment> driver_;
    std::unique_ptr<SdlSession> sdl_;
    TempFolder folder_;
    ShellState shell_;
    GameConfigScope config_;
    ManualTicks ticks_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Menu::ControllerState saved_;
    // The text language the demo's settings select, put back after its teardown.
    std::size_t currentLanguage_ = 0;
    std::size_t installedLanguage_ = 0;
};

} // namespace Karnwick::Testing
