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
#pragma once

#include "app/SpineTestSupport.h"
#include "menus/Menus.h"
#include "resources/GameResourceLoader.h"
#include "support/ScopedEnvironment.h"
#include "support/SdlSession.h"
#include "support/TempFolder.h"

#include <memory>
#include <optional>

namespace Karnwick::Testing {

class MenuHarness {
public:
    MenuHarness();
    ~MenuHarness();
    MenuHarness(const MenuHarness&) = delete;
    MenuHarness& operator=(const MenuHarness&) = delete;

    bool Ok() const { return sdl_->Ok(); }
    // One frame of the program, 1/60 s after the previous one.
    void Frame();
    void Frames(int count);

private:
    std::optional<ScopedEnvironment> driver_;
    std::unique_ptr<SdlSession> sdl_;
    TempFolder folder_;
    ShellState shell_;
    ManualTicks ticks_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Menu::ControllerState saved_;
};

} // namespace Karnwick::Testing
