// The race mode's clock: milliseconds of the monotonic clock. Every time of the race mode (the race
// state's timers, the server's time-outs and snapshot pacing, LAN discovery's search) is read from it.
#pragma once

#include <cstdint>
#include <optional>

namespace Engine::Multiplayer {

std::uint64_t NowMs();

// Tests: while a value is set, NowMs returns it on every thread; nullopt restores the monotonic clock.
void SetNowMsForTesting(std::optional<std::uint64_t> now);

} // namespace Engine::Multiplayer
