#include "core/Clock.h"

#include "core/platform/Ticks.h"

#include <mutex>

namespace Engine::Core {
namespace {

struct ClockState {
    std::uint64_t startTicks = 0;
    // Guarded by activityMutex.
    bool appActive = true;
    std::uint64_t deactivationTime = 0;
    std::uint64_t inactiveTotal = 0;
};

ClockState& State() {
    static ClockState state;
    return state;
}

std::mutex activityMutex;

} // namespace

std::int64_t Clock::NowMicros() {
    const std::uint64_t ticks = Platform::TicksNs();
    const std::uint64_t start = State().startTicks;
    if (ticks >= start)
        return static_cast<std::int64_t>((ticks - start) / 1000);
    return -static_cast<std::int64_t>((start - ticks) / 1000);
}

std::uint64_t Clock::StartTicks() { return State().startTicks; }

std::uint64_t Clock::ActiveNanos() {
    std::lock_guard lock(activityMutex);
    const ClockState& state = State();
    const std::uint64_t now = state.appActive ? Platform::TicksNs() : state.deactivationTime;
    return now - state.inactiveTotal;
}

bool IsAppActive() {
    std::lock_guard lock(activityMutex);
    return State().appActive;
}

void SetAppActive(bool active) {
    std::lock_guard lock(activityMutex);
    ClockState& state = State();
    if (state.appActive == active)
        return;
    if (!active)
        state.deactivationTime = Platform::TicksNs();
    else
        state.inactiveTotal += Platform::TicksNs() - state.deactivationTime;
    state.appActive = active;
}

} // namespace Engine::Core
