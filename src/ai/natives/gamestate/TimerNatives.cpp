// The scripts' clocks and named timers: game and world time with the frozen spans left out, elapsed-time
// tests, the timers of the countdown table (ai/natives/Countdowns.h, world seconds) and the wait of the
// running track.
#include "ai/natives/gamestate/GameStateNativeRows.h"

#include "ai/hooks/ScriptHooks.h"
#include "ai/instances/Instance.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/Countdowns.h"
#include "ai/natives/gamestate/ScriptClock.h"
#include "core/Clock.h"

namespace Engine::AI::Natives {
namespace {

// What a timer that is not running reads as.
constexpr float NoTimer = -10.0f;

std::int32_t Elapsed(float now, float start, float duration) {
    return duration <= now - start ? 1 : 0;
}

// The wait of the running track: the previously selected instance's timer takes the seconds and the track
// goes on from the next node at its next run, unless the running game's hooks let this wait pass.
Node* Wait(Node* node) {
    Instance* previous = Regs.worldB;
    ResetSelection();
    const float seconds = Adapt::Arg<float>::Take({});
    if (previous && Hooks::SkipWait(previous, Regs.codeBlock, seconds))
        return node + 1;
    if (previous && Regs.track >= 0 && Regs.track < TrackCount)
        previous->timers[static_cast<std::size_t>(Regs.track)] = seconds;
    if (Regs.resumeSlot)
        *Regs.resumeSlot = node + 1;
    return StatusResult(Status::Yield);
}

std::int32_t HasTimeElapsed(float start, float duration) {
    return Elapsed(static_cast<float>(Core::Clock::GameSeconds()), start, duration);
}

std::int32_t HasGameTimeElapsed(float start, float duration) {
    return Elapsed(ScriptGameSeconds(), start, duration);
}

std::int32_t HasWorldTimeElapsed(float start, float duration) {
    return Elapsed(ScriptWorldSeconds(), start, duration);
}

float GetTimerRemaining(std::int32_t id) {
    const auto& timers = CountdownTable();
    const auto found = timers.find(id);
    if (found == timers.end() || found->second.expiryMark != 0.0f)
        return NoTimer;
    return found->second.endSeconds - ScriptWorldSeconds();
}

void PauseTimer(std::int32_t id) {
    auto& timers = CountdownTable();
    if (const auto found = timers.find(id); found != timers.end())
        found->second.expiryMark = ScriptWorldSeconds();
}

void StartTimer(std::int32_t id, float duration) {
    if (Regs.callDepth > 0)
        if (const std::optional<float> shorter = Hooks::TransitionOverride(Regs.worldA, id, duration))
            duration = *shorter;
    const float now = ScriptWorldSeconds();
    CountdownTable()[id] = {now + duration, now, 0.0f};
}

float GetStepSeconds() {
    return Core::Clock::Data().thisStepSeconds;
}

float GetSecondsSinceStart() {
    return static_cast<float>(static_cast<double>(Core::Clock::NowMicros()) * 1e-6);
}

constexpr NativeRow ScriptTimerTable[] = {
    HandRow(7100, Wait),   Row<HasTimeElapsed>(7102),     Row<GetTimerRemaining>(7112),
    Row<PauseTimer>(7113), Row<HasGameTimeElapsed>(7115), Row<HasWorldTimeElapsed>(7117),
    Row<StartTimer>(7118), Row<GetStepSeconds>(7119),     Row<GetSecondsSinceStart>(16505),
};

} // namespace

NativeRows ScriptTimerRows() {
    return ScriptTimerTable;
}

} // namespace Engine::AI::Natives
