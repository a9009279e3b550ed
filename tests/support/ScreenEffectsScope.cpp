/*
 * Copies the screen effects' shared state, the game index and the video settings in the
 * constructor's initializer list, before the body resets anything, and assigns the copies back in
 * the destructor.
 */
#include "support/ScreenEffectsScope.h"

#include "core/AppState.h"

namespace Karnwick::Testing {

namespace Effects = Engine::FX::ScreenEffects;

ScreenEffectsScope::ScreenEffectsScope(int game)
    : game_(Engine::Core::App().gameIndex), state_(std::make_unique<Effects::State>(Effects::CurrentState())),
      active_(Effects::ActiveFlag()), claims_(Effects::PostFxLockTable()), timing_(Effects::HeatTiming()),
      video_(Engine::Config::CurrentSettings().video) {
    // Index 0 is a real choice here, so only a negative value leaves the current game in place.
    if (game >= 0)
        Engine::Core::App().gameIndex = game;
    Effects::InitDefaults();
    Effects::PostFxLockTable().fill(0);
    Effects::ResetHeatShimmerTiming();
}

ScreenEffectsScope::~ScreenEffectsScope() {
    Engine::Core::App().gameIndex = game_;
    Effects::CurrentState() = *state_;
    Effects::ActiveFlag() = active_;
    Effects::PostFxLockTable() = claims_;
    Effects::HeatTiming() = timing_;
    Engine::Config::CurrentSettings().video = video_;
}

} // namespace Karnwick::Testing
