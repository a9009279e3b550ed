// The game side's view of a running race: the latest race snapshot, the local player's progress along its
// route, the traps this player has sent and received, and the commands that must go to the race state. It
// turns the race script's events into those commands and queues the announcer's kinds. One tracker exists
// (RaceHooks.h holds it); it runs on the main thread only.
#pragma once

#include "multiplayer/RaceRecords.h"
#include "multiplayer/RaceState.h"
#include "multiplayer/net/ClientCommand.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace Engine::Multiplayer {

// One of this player's traps as the opponent meets it.
struct TrapMarker {
    std::uint32_t trapId = 0;
    std::uint16_t checkpoint = 0;
    std::uint32_t state = 0;  // 0 sent, 1 sprung
    std::uint64_t expiry = 0; // server time in ms after which a sprung marker goes

    bool operator==(const TrapMarker&) const = default;
};

// Replies of HandleRaceEvent and the race script's event codes (16 bits: the high four bits the kind, the
// low twelve its number).
inline constexpr std::int32_t TrapWaitsReply = 0x1000;
inline constexpr std::uint32_t TrapPollCode = 0x0000;
inline constexpr std::uint32_t SwitchPulledCode = 0x2000;
inline constexpr std::uint32_t ProgressCode = 0x3000;
inline constexpr std::uint32_t TrapSprungCode = 0xB000;
inline constexpr std::uint32_t TrapPlacedCode = 0xC000;
inline constexpr std::uint32_t SectionExitCode = 0xD000;
inline constexpr std::uint32_t TrapDeclinedCode = 0xE000;

// Announcer kinds the tracker queues (0 to 6, the announcer's table): 0 a trap sent or received, 1 the pace
// kept, 2 ahead of the opponent, 3 behind, 4 progress lost, 5 the race lost, 6 the race won.
inline constexpr std::size_t MaxTrapMarkers = 3;
inline constexpr std::uint64_t TrapWarningMs = 5000;
inline constexpr std::uint64_t TrapCheckMs = 20000;
inline constexpr std::uint64_t SprungMarkerMs = 15000;

class RaceTracker {
public:
    // Follows the race of a snapshot in the Loading phase for the slot (0 or 1); false, with nothing
    // changed, for another phase or slot, an unknown course, rules other than this content's or a route
    // that is not one of the course's.
    bool Begin(const RaceSnapshot& snapshot, std::uint8_t slot);
    // Active and over (another race, a lost connection, or the phase Finished or Aborted).
    bool IsOver() const;
    // Active and loaded with nothing to race for: the phase is not Racing, the finish was sent or the race
    // is over.
    bool IsWaiting() const;
    // Once per race: the course is loaded; queues a Loaded command in the Loading phase.
    void MarkLoaded();
    // Mirrors a snapshot with its trap events (consumed: left empty). `announce` allows the trap warning's
    // announcement now.
    void ApplySnapshot(const RaceSnapshot& snapshot, bool connected, RaceEvents& events, bool announce);
    // The race script's event in the world of `worldKey`; the script's reply (0, or TrapWaitsReply).
    std::int32_t HandleRaceEvent(std::uint32_t worldKey, std::uint32_t code);
    // A retry: placed traps go back to the incoming queue, the section progress starts over.
    void ResetProgress();
    // Stamps the command with the race id and queues it.
    void QueueCommand(ClientCommand command);
    // Moves the queued commands into `out` (cleared first), leaving the queue empty; both keep capacity.
    void TakeCommands(std::vector<ClientCommand>& out);
    std::vector<ClientCommand> TakeCommands();
    // Likewise the queued announcer kinds (0 to 6).
    void TakeAnnouncements(std::vector<std::int32_t>& out);
    std::vector<std::int32_t> TakeAnnouncements();

    bool Active() const { return active_; }
    bool Loaded() const { return loaded_; }
    bool FinishSent() const { return finishSent_; }
    std::uint8_t Slot() const { return slot_; }
    const RaceSnapshot& Snapshot() const { return snapshot_; }
    std::uint16_t Checkpoint() const { return checkpoint_; }
    std::uint16_t SectionProgress() const { return sectionProgress_; }
    const std::vector<TrapMarker>& TrapMarkers() const { return markers_; }
    std::uint64_t WarningEnd() const { return warningEnd_; }
    std::size_t IncomingTrapCount() const { return incoming_.size(); }
    std::size_t PlacedTrapCount() const { return placed_.size(); }
    // The local player's route; empty when no race is followed.
    const std::vector<std::uint8_t>& Route() const;
    // The other slot's record.
    const PlayerRecord& Opponent() const { return snapshot_.players[1 - slot_]; }

private:
    bool PhaseEnded() const;
    bool OpponentRacing() const;
    void ReportProgress(std::uint16_t checkpoint, std::uint16_t progress);
    void UpdateAnnouncements();
    void ArmWarning(bool announce);
    void ProcessAcknowledgements(const std::vector<TrapAcknowledgement>& acknowledgements);
    void ResetTrapPlacement();
    void ClearOverQueues();
    std::uint32_t Total() const { return checkpoint_ * 90u + sectionProgress_; }

    RaceSnapshot snapshot_{};
    std::uint8_t slot_ = 0;
    bool active_ = false;
    bool loaded_ = false;
    bool finishSent_ = false;
    bool over_ = false;
    std::uint16_t checkpoint_ = 0;
    std::uint16_t sectionProgress_ = 0;
    bool progressSent_ = false;
    std::set<std::uint32_t> triggered_;
    std::set<std::uint32_t> acknowledged_;
    std::vector<TrapMarker> markers_;
    std::set<std::uint32_t> receivedDeliveries_;
    std::deque<TrapEvent> incoming_;
    std::map<std::uint32_t, TrapEvent> placed_;
    bool trapOffered_ = false;
    bool trapDeferred_ = false;
    std::vector<ClientCommand> commands_;
    std::vector<std::int32_t> announcements_;
    std::uint32_t bestProgress_ = 0;
    std::uint32_t checkProgress_ = 0;
    std::uint64_t checkDeadline_ = 0;
    std::uint64_t warningEnd_ = 0;
    bool warningPending_ = false;
    bool saidAt40_ = false;
    bool saidAt90_ = false;
    bool saidAt80_ = false;
};

} // namespace Engine::Multiplayer
