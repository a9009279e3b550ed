// The records of a race session that the race state keeps and the wire protocol carries: the phases and
// end reasons, a player's record, a trap event and its acknowledgement, and the snapshot (rules, routes,
// phase, times and both players) that the host broadcasts and clients mirror.
#pragma once

#include "multiplayer/RaceRules.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

enum class RacePhase : std::uint8_t {
    Lobby = 0,
    Loading = 1,
    Countdown = 2,
    Racing = 3,
    Finished = 4,
    Aborted = 5
};
inline constexpr std::uint8_t MaxRacePhase = 5;

enum class RaceEndReason : std::uint8_t {
    None = 0,
    Finished = 1,  // a player crossed the finish
    Forfeited = 2, // a player gave up
    PlayerLeft = 3,
    LoadingTimedOut = 4,
    TimeLimit = 5, // the race time limit was reached
};
inline constexpr std::uint8_t MaxRaceEndReason = 5;

// The snapshot's winner: 0 none, 1 slot 0, 2 slot 1.
inline constexpr std::uint8_t MaxRaceWinner = 2;
inline constexpr std::size_t MaxPlayerNameLength = 32;

struct PlayerRecord {
    std::string name{}; // 1 to 32 bytes, from the player's Hello
    bool present = false;
    std::uint32_t wins = 0; // races won and lost in this session (networked races only), kept across rounds
    std::uint32_t losses = 0;
    std::string selectedCourse{}; // the course chosen in the lobby; empty when none
    bool loaded = false;
    bool finished = false;
    bool forfeited = false;
    std::uint16_t checkpoint = 0;      // the route position the player is in
    std::uint16_t sectionProgress = 0; // 0 to the rules' section steps within that position
    std::uint64_t finishTimeMs = 0;    // the finish moment minus the race start

    bool operator==(const PlayerRecord&) const = default;
};

// A trap one player sends the other; the payload of a TrapDelivery.
struct TrapEvent {
    std::uint32_t raceId = 0;
    std::uint32_t eventId = 0;
    std::uint32_t trapId = 0;
    std::uint8_t sourceSlot = 0;
    std::uint8_t targetSlot = 0;

    bool operator==(const TrapEvent&) const = default;
};

// The target's acknowledgement of a trap, sent back to its source.
struct TrapAcknowledgement {
    std::uint32_t raceId = 0;
    std::uint32_t eventId = 0;
    std::uint32_t trapId = 0;
    std::uint16_t checkpoint = 0; // the target's checkpoint when it acknowledged
    std::uint8_t sourceSlot = 0;

    bool operator==(const TrapAcknowledgement&) const = default;
};

// The authoritative race state as the host broadcasts it.
struct RaceSnapshot {
    RaceRules rules;
    std::array<std::vector<std::uint8_t>, 2> routes; // each slot's section indices, rules.routeLength each
    std::uint32_t raceId = 0;
    RacePhase phase = RacePhase::Lobby;
    std::uint8_t winner = 0;
    RaceEndReason endReason = RaceEndReason::None;
    std::uint64_t serverTimeMs = 0;   // the time of the state's last update
    std::uint64_t countdownEndMs = 0; // 0 when no countdown runs
    std::uint64_t raceStartMs = 0;
    std::array<PlayerRecord, 2> players;

    bool operator==(const RaceSnapshot&) const = default;
};

} // namespace Engine::Multiplayer
