// Keeps the settings' service hooks as they were around a test: the guard saves them, installs the
// program's own (or the test's) and puts the saved ones back when it goes. The program's own hooks
// include the input's menu-text source and the movie caption strings, which no test leaves installed: the
// guard removes them again.
#pragma once

#include "app/ServiceHooks.h"
#include "core/config/SettingsHooks.h"
#include "input/InputServices.h"
#include "movies/MovieCaptions.h"

namespace Karnwick::Testing {

class SettingsHooksGuard {
public:
    // The program's hooks, as start-up installs them.
    SettingsHooksGuard() : saved(Engine::Config::Hooks()) { Engine::Core::InstallServiceHooks(); }
    explicit SettingsHooksGuard(const Engine::Config::SettingsHooks& hooks) : saved(Engine::Config::Hooks()) {
        Engine::Config::Hooks() = hooks;
    }
    ~SettingsHooksGuard() {
        Engine::Config::Hooks() = saved;
        Engine::Input::Services::SetMenuTextLookup({});
        Engine::Movies::CaptionStrings() = nullptr;
    }
    SettingsHooksGuard(const SettingsHooksGuard&) = delete;
    SettingsHooksGuard& operator=(const SettingsHooksGuard&) = delete;

private:
    Engine::Config::SettingsHooks saved;
};

} // namespace Karnwick::Testing
