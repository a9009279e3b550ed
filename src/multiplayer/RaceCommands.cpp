// The race state's commands: each check in turn, the first failing one deciding, so that a refused
// command changes nothing but the timers' update.
#include "multiplayer/RaceState.h"

#include "multiplayer/CourseTable.h"

#include <algorithm>

namespace Engine::Multiplayer {

// Returns true when the command was accepted; otherwise error holds the reason. Course selection,
// loading and forfeits are handled first because they are valid outside the racing phase. What
// remains needs a running race, and all but trap acknowledgements also need a player who has not
// ended it.
bool RaceState::ApplyCommand(std::uint32_t slot, const ClientCommand& command, std::uint64_t now,
                             std::string& error) {
    // Runs before the phase is read, so the command is judged by the state as of now.
    Update(now);
    error.clear();
    // The slot test comes first because it guards the array index. The race id turns away commands
    // sent for an earlier round.
    if (slot > 1 || !snapshot_.players[slot].present || command.raceId != snapshot_.raceId) {
        error = "Unknown player or stale round";
        return false;
    }
    PlayerRecord& player = snapshot_.players[slot];
    const RacePhase phase = snapshot_.phase;
    if (command.kind == CommandKind::SelectCourse)
        return SelectCourse(slot, command, now, error);
    if (command.kind == CommandKind::Loaded && phase == RacePhase::Loading) {
        player.loaded = true;
        bool allLoaded = true;
        for (std::size_t s = 0; s < SlotsInUse(); ++s)
            allLoaded = allLoaded && snapshot_.players[s].loaded;
        // The race clock starts when the last slot in use has loaded, so a slow load costs no
        // player race time. A repeated Loaded before that changes nothing.
        if (allLoaded) {
            snapshot_.raceStartMs = now;
            snapshot_.phase = RacePhase::Racing;
        }
        return true;
    }
    if (command.kind == CommandKind::Forfeit && !player.finished && !player.forfeited &&
        (phase == RacePhase::Loading || phase == RacePhase::Racing)) {
        player.forfeited = true;
        EndRace(static_cast<std::uint8_t>(1 - slot), RaceEndReason::Forfeited);
        return true;
    }
    if (phase != RacePhase::Racing) {
        error = "Command is not allowed in this race phase";
        return false;
    }
    // Placed before the ended-player test, so being finished or forfeited does not by itself stop
    // a player from confirming a trap.
    if (command.kind == CommandKind::AcknowledgeTrap)
        return AcknowledgeTrap(slot, command.eventId, error);
    if (player.finished || player.forfeited) {
        error = "Player has already ended the race";
        return false;
    }
    switch (command.kind) {
    case CommandKind::Progress:
        return Progress(player, command, error);
    case CommandKind::TriggerTrap:
        return TriggerTrap(slot, command.trapId, error);
    case CommandKind::Finish:
        // With a route of 5 sections the player must be at checkpoint 4 with that section's steps
        // complete.
        if (player.checkpoint + 1u != snapshot_.rules.routeLength ||
            player.sectionProgress != snapshot_.rules.sectionSteps) {
            error = "Finish requires the final course checkpoint";
            return false;
        }
        player.finished = true;
        // The times are unsigned, so a clock reading before the start would wrap to a huge value;
        // it counts as 0 instead. A start at 1000 and a finish at 61500 give 60500.
        player.finishTimeMs = now >= snapshot_.raceStartMs ? now - snapshot_.raceStartMs : 0;
        EndRace(static_cast<std::uint8_t>(slot), RaceEndReason::Finished);
        return true;
    case CommandKind::Loaded:
        error = "Command is not allowed while racing";
        return false;
    default:
        error = "Command is not allowed in this race phase";
        return false;
    }
}

// Stores the player's choice, then compares the choices of all slots in use. Agreement starts a
// countdown or the race itself, also from a finished or aborted race, while disagreement during a
// countdown cancels it.
bool RaceState::SelectCourse(std::uint32_t slot, const ClientCommand& command, std::uint64_t now,
                             std::string& error) {
    const RacePhase phase = snapshot_.phase;
    if (phase != RacePhase::Lobby && phase != RacePhase::Countdown && phase != RacePhase::Finished &&
        phase != RacePhase::Aborted) {
        error = "Course selection is only accepted in the lobby";
        return false;
    }
    if (!command.courseId.empty() && !FindCourse(command.courseId)) {
        error = "Unknown course";
        return false;
    }
    snapshot_.players[slot].selectedCourse = command.courseId;
    // An empty id withdraws the player's choice: it skips the lookup above and can never count as
    // agreement.
    bool allAgree = !command.courseId.empty();
    for (std::size_t s = 0; s < SlotsInUse(); ++s)
        allAgree = allAgree && snapshot_.players[s].present &&
                   snapshot_.players[s].selectedCourse == command.courseId;
    if (!allAgree) {
        if (phase == RacePhase::Countdown) {
            snapshot_.phase = RacePhase::Lobby;
            snapshot_.countdownEndMs = 0;
        }
    } else if (phase != RacePhase::Countdown) {
        // Agreement during a running countdown does not come here, so choosing the same course
        // again does not extend it. With countdownMs 5000 at time 20000 the end is 25000; a race
        // that is not networked, or has no countdown, starts at once.
        if (mode_ == RaceMode::Networked && snapshot_.rules.countdownMs != 0) {
            snapshot_.phase = RacePhase::Countdown;
            snapshot_.countdownEndMs = now + snapshot_.rules.countdownMs;
        } else {
            StartRace(now);
        }
    }
    return true;
}

// Accepts a report for the current checkpoint or the next one, never an earlier one or a jump.
// Within a checkpoint the reported progress replaces the old value.
bool RaceState::Progress(PlayerRecord& player, const ClientCommand& command, std::string& error) {
    const RaceRules& rules = snapshot_.rules;
    const std::uint16_t c = command.checkpoint;
    const bool inRange = c < rules.routeLength && command.sectionProgress <= rules.sectionSteps;
    const bool sameCheckpoint = c == player.checkpoint;
    // The next section opens only when the current one is complete: with 100 steps per section, a
    // player at checkpoint 1 with progress 100 may report 2 but not 3, and with progress 60 may
    // not report 2.
    const bool nextCheckpoint = c == player.checkpoint + 1u && player.sectionProgress >= rules.sectionSteps;
    if (!inRange || !(sameCheckpoint || nextCheckpoint)) {
        error = "Invalid course progress";
        return false;
    }
    player.checkpoint = c;
    player.sectionProgress = command.sectionProgress;
    return true;
}

// Sends a trap to the other player. Each slot can use a trap id once, 0 is refused, and the limit
// on pending deliveries is shared by both slots.
bool RaceState::TriggerTrap(std::uint32_t slot, std::uint32_t trapId, std::string& error) {
    std::vector<std::uint32_t>& used = usedTrapIds_[slot];
    if (trapId == 0 || used.size() >= MaxTrapIdsPerSlot || pending_.size() >= MaxPendingDeliveries ||
        std::find(used.begin(), used.end(), trapId) != used.end()) {
        error = "Duplicate switch or trap limit reached";
        return false;
    }
    // Gives 1 for slot 0 and 0 for slot 1; it relies on ApplyCommand having refused slots above 1.
    const std::uint32_t target = 1 - slot;
    const PlayerRecord& opponent = snapshot_.players[target];
    if (!opponent.present || opponent.finished || opponent.forfeited) {
        error = "Opponent is unavailable";
        return false;
    }
    // Recorded only after the opponent check, so a trap refused there does not use up its id.
    used.push_back(trapId);
    const TrapEvent event{snapshot_.raceId, nextEventId_++, trapId, static_cast<std::uint8_t>(slot),
                          static_cast<std::uint8_t>(target)};
    // The pending copy waits for the acknowledgement, while the outgoing copy is the delivery
    // itself.
    pending_.push_back(event);
    outgoing_.deliveries.push_back(event);
    return true;
}

// The event must be addressed to this slot, so a player cannot confirm a trap aimed at the
// opponent. A second acknowledgement fails because the first removed the event.
bool RaceState::AcknowledgeTrap(std::uint32_t slot, std::uint32_t eventId, std::string& error) {
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const TrapEvent& event) {
        return event.eventId == eventId && event.targetSlot == slot;
    });
    if (found == pending_.end()) {
        error = "Unknown trap acknowledgement";
        return false;
    }
    // Built before the erase, which invalidates found. It carries the target's checkpoint at the
    // time of the acknowledgement and the slot that sent the trap.
    outgoing_.acknowledgements.push_back(
        {snapshot_.raceId, eventId, found->trapId, snapshot_.players[slot].checkpoint, found->sourceSlot});
    pending_.erase(found);
    return true;
}

} // namespace Engine::Multiplayer
