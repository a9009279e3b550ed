/*
 * Computes both script times from the shared clock state, subtracting the same frozen offset so
 * that freezes shift them equally.
 */
#include "ai/natives/gamestate/ScriptClock.h"

#include "core/Clock.h"

namespace Engine::AI::Natives {

float ScriptGameSeconds() {
    const Core::Clock::State& clock = Core::Clock::Data();
    return clock.gameSeconds - clock.frozenOffsetSeconds;
}

float ScriptWorldSeconds() {
    const Core::Clock::State& clock = Core::Clock::Data();
    return clock.realSteppedSeconds - clock.frozenOffsetSeconds;
}

} // namespace Engine::AI::Natives
