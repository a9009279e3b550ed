// Keeps the configured game and the current settings for a test that changes them (directly or through
// the start-up it runs) and puts both back when it ends.
#pragma once

#include "core/AppState.h"
#include "core/config/Settings.h"

namespace Karnwick::Testing {

class GameConfigScope {
public:
    GameConfigScope()
        : game_(Engine::Core::App().gameIndex), settings_(Engine::Config::CurrentSettings()) {}
    ~GameConfigScope() {
        Engine::Core::App().gameIndex = game_;
        Engine::Config::CurrentSettings() = settings_;
    }
    GameConfigScope(const GameConfigScope&) = delete;
    GameConfigScope& operator=(const GameConfigScope&) = delete;

private:
    int game_;
    Engine::Config::Settings settings_;
};

} // namespace Karnwick::Testing
