// The tests' access to the race state's own records: to compare a state before and after a refused
// command, and to set up states that commands cannot reach (a player marked finished while the race
// still runs).
#pragma once

#include "multiplayer/RaceState.h"

namespace Engine::Multiplayer {

struct RaceStateProbe {
    static RaceSnapshot& Snapshot(RaceState& state) { return state.snapshot_; }
    static const std::vector<TrapEvent>& Pending(const RaceState& state) { return state.pending_; }
    static const std::array<std::vector<std::uint32_t>, 2>& UsedTrapIds(const RaceState& state) {
        return state.usedTrapIds_;
    }
    static std::uint32_t NextEventId(const RaceState& state) { return state.nextEventId_; }
    static std::uint64_t LoadingStart(const RaceState& state) { return state.loadingStartMs_; }
    static const RaceEvents& Outgoing(const RaceState& state) { return state.outgoing_; }
};

} // namespace Engine::Multiplayer
