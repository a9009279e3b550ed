// The authoritative model of one race session: the players in the lobby and their course choices, the
// countdown, the loading of the course, each player's progress along its route, the traps the players
// send each other, the finish and the tally of wins and losses. It lives in the host's race server, or in
// the session for a single-player race; it takes no locks (its owner serialises the calls). Every time is
// in milliseconds of the race mode's monotonic clock, handed in by the caller.
#pragma once

#include "multiplayer/RaceRecords.h"
#include "multiplayer/RaceRules.h"
#include "multiplayer/net/ClientCommand.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Multiplayer {

enum class RaceMode : std::int32_t {
    Networked = 0, // two slots
    Solo = 1,      // slot 0 only; no countdown, no win/loss tally, no race time limit
};

// Draws one route seed per player and race start.
using RouteSeedSource = std::function<std::uint32_t()>;

// What the race state has for the players since the last take.
struct RaceEvents {
    std::vector<TrapEvent> deliveries;                 // each to its target
    std::vector<TrapAcknowledgement> acknowledgements; // each to the trap's source
};

inline constexpr std::size_t MaxTrapIdsPerSlot = 256;
inline constexpr std::size_t MaxPendingDeliveries = 256;

class RaceState {
public:
    // Throws std::invalid_argument "Invalid race rules" when the rules do not hold. Without a seed source
    // the seeds come from std::random_device.
    RaceState(RaceMode mode, const RaceRules& rules, RouteSeedSource seeds = {});

    // Takes the first free slot (only slot 0 in solo mode) for a name that is a protocol string of 1 to 32
    // bytes, in the Lobby, Finished or Aborted phase, and starts a new round; nothing otherwise.
    std::optional<std::uint8_t> AddPlayer(std::string_view name);
    // Frees the slot; a countdown stops, a loading or running race is aborted.
    void RemovePlayer(std::uint32_t slot);
    // Updates the timers, then applies the slot's command: true when applied; else false with the reason
    // in `error`, and nothing changed but the update.
    bool ApplyCommand(std::uint32_t slot, const ClientCommand& command, std::uint64_t now,
                      std::string& error);
    // Advances the timers: the loading time-out, the countdown's end and the race time limit.
    void Update(std::uint64_t now);
    // The trap deliveries and acknowledgements to send, leaving none.
    RaceEvents TakeEvents();
    const RaceSnapshot& Snapshot() const { return snapshot_; }
    RaceMode Mode() const { return mode_; }

    // A new round: the race id rises by one, the phase is Lobby, and the course, routes, progress and
    // events of the last race are gone; names, presence, tallies and course choices stay.
    void ResetRound();
    // Starts a race on slot 0's chosen course: a new round in the Loading phase, each slot with a route of
    // its own seed. False, with nothing changed, when slot 0 has chosen no known course.
    bool StartRace(std::uint64_t now);
    // Ends the race with the winner slot (the tally counts it in networked mode) and the reason.
    void EndRace(std::uint8_t winnerSlot, RaceEndReason reason);

private:
    // Two slots in networked mode, slot 0 alone in solo mode.
    std::size_t SlotsInUse() const { return mode_ == RaceMode::Solo ? 1 : 2; }
    void ClearSelections();
    void DropEvents();
    bool SelectCourse(std::uint32_t slot, const ClientCommand& command, std::uint64_t now,
                      std::string& error);
    bool Progress(PlayerRecord& player, const ClientCommand& command, std::string& error);
    bool TriggerTrap(std::uint32_t slot, std::uint32_t trapId, std::string& error);
    bool AcknowledgeTrap(std::uint32_t slot, std::uint32_t eventId, std::string& error);

    RaceMode mode_;
    RaceSnapshot snapshot_;
    RouteSeedSource seeds_;
    std::uint64_t loadingStartMs_ = 0;
    std::uint32_t nextEventId_ = 1;
    std::array<std::vector<std::uint32_t>, 2> usedTrapIds_;
    std::vector<TrapEvent> pending_; // sent and not yet acknowledged by their targets
    RaceEvents outgoing_;

    // The tests' access to records that commands cannot reach (a player finished while the race runs).
    friend struct RaceStateProbe;
};

} // namespace Engine::Multiplayer
