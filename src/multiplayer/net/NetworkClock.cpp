/*
 * Reads the time from one atomic override if it is set, and otherwise from the steady clock, which
 * never runs backwards.
 */
#include "multiplayer/net/NetworkClock.h"

#include <atomic>
#include <chrono>

namespace Engine::Multiplayer {
namespace {

// The time tests set, or NoFixedTime.
constexpr std::uint64_t NoFixedTime = ~std::uint64_t{0};
// The largest 64-bit value is reserved as the unset mark, so setting exactly that value selects
// the real clock.
std::atomic<std::uint64_t> fixedNowMs{NoFixedTime};

} // namespace

std::uint64_t NowMs() {
    const std::uint64_t fixed = fixedNowMs.load(std::memory_order_acquire);
    if (fixed != NoFixedTime)
        return fixed;
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SetNowMsForTesting(std::optional<std::uint64_t> now) {
    fixedNowMs.store(now ? *now : NoFixedTime, std::memory_order_release);
}

} // namespace Engine::Multiplayer
