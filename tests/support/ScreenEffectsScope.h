// The screen effects for one test: for its lifetime the game is the one given, the record holds its
// defaults (active, nothing claimed, no heat source queued); it puts back the game, the record, the active
// flag, the claims, the heat-shimmer timing and the video settings it found.
//
//   ScreenEffectsScope effects(1);                   // the second game
//   Effects::SetParameter(8, 0, 0.8f);
//   EXPECT_EQ(Effects::CurrentState().brightnessScale[0], 0.65f);
#pragma once

#include "core/config/Settings.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/ScreenState.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Karnwick::Testing {

class ScreenEffectsScope {
public:
    // A negative game keeps the current one.
    explicit ScreenEffectsScope(int game = -1);
    ~ScreenEffectsScope();
    ScreenEffectsScope(const ScreenEffectsScope&) = delete;
    ScreenEffectsScope& operator=(const ScreenEffectsScope&) = delete;

private:
    int game_;
    std::unique_ptr<Engine::FX::ScreenEffects::State> state_;
    std::uint8_t active_;
    std::array<std::uint8_t, Engine::FX::ScreenEffects::LockTableSize> claims_;
    Engine::FX::ScreenEffects::TimingCounters timing_;
    Engine::Config::VideoSettings video_;
};

} // namespace Karnwick::Testing
