/*
 * Mirrors one race for the local player and turns script events into commands and announcer kinds.
 * Begin must first accept a snapshot; before that, ApplySnapshot discards its events and
 * HandleRaceEvent answers 0. Results collect in `commands_` and `announcements_` until the Take
 * methods empty them. A received trap waits in `incoming_`, moves to `placed_` when the script
 * places it and leaves when it springs, while a retry or a new section sends placed traps back to
 * wait. When the race is over the command queue is cleared and script events are ignored.
 */
#include "multiplayer/RaceTracker.h"

#include "multiplayer/CourseTable.h"

#include <algorithm>
#include <utility>

namespace Engine::Multiplayer {
namespace {

// Begin refuses rules with another step count, so the code below can compare with this constant.
constexpr std::uint16_t FullSection = 90;

bool EndedPhase(RacePhase phase) {
    return phase == RacePhase::Finished || phase == RacePhase::Aborted;
}

// The same race: its id, course and both routes byte for byte.
bool SameRace(const RaceSnapshot& a, const RaceSnapshot& b) {
    return a.raceId == b.raceId && a.rules.courseId == b.rules.courseId && a.routes == b.routes;
}

// Route returns a reference, so the empty case needs an object that outlives the call.
const std::vector<std::uint8_t> NoRoute;

} // namespace

bool RaceTracker::Begin(const RaceSnapshot& snapshot, std::uint8_t slot) {
    if (slot > 1 || snapshot.phase != RacePhase::Loading)
        return false;
    const Course* course = FindCourse(snapshot.rules.courseId);
    if (!course || snapshot.rules.contentRevision != RaceContentRevision ||
        snapshot.rules.routeLength != course->length || snapshot.rules.sectionSteps != FullSection ||
        !IsValidRoute(*course, snapshot.routes[slot]))
        return false;
    *this = RaceTracker{};
    snapshot_ = snapshot;
    slot_ = slot;
    active_ = true;
    return true;
}

bool RaceTracker::PhaseEnded() const {
    return EndedPhase(snapshot_.phase);
}

bool RaceTracker::IsOver() const {
    return active_ && (over_ || PhaseEnded());
}

bool RaceTracker::IsWaiting() const {
    return active_ && loaded_ && (snapshot_.phase != RacePhase::Racing || finishSent_ || IsOver());
}

const std::vector<std::uint8_t>& RaceTracker::Route() const {
    return active_ ? snapshot_.routes[slot_] : NoRoute;
}

bool RaceTracker::OpponentRacing() const {
    const PlayerRecord& opponent = Opponent();
    return opponent.present && !opponent.finished && !opponent.forfeited;
}

void RaceTracker::MarkLoaded() {
    if (!active_ || loaded_)
        return;
    // Set in later phases too, where no command is queued: ApplySnapshot needs the flag before it
    // sends the first progress.
    loaded_ = true;
    if (snapshot_.phase == RacePhase::Loading) {
        ClientCommand command;
        command.kind = CommandKind::Loaded;
        QueueCommand(std::move(command));
    }
}

void RaceTracker::QueueCommand(ClientCommand command) {
    command.raceId = snapshot_.raceId;
    commands_.push_back(std::move(command));
}

void RaceTracker::TakeCommands(std::vector<ClientCommand>& out) {
    out.clear();
    out.swap(commands_);
}

std::vector<ClientCommand> RaceTracker::TakeCommands() {
    return std::exchange(commands_, {});
}

void RaceTracker::TakeAnnouncements(std::vector<std::int32_t>& out) {
    out.clear();
    out.swap(announcements_);
}

std::vector<std::int32_t> RaceTracker::TakeAnnouncements() {
    return std::exchange(announcements_, {});
}

void RaceTracker::ClearOverQueues() {
    commands_.clear();
    incoming_.clear();
    markers_.clear();
}

void RaceTracker::ApplySnapshot(const RaceSnapshot& snapshot, bool connected, RaceEvents& events,
                                bool announce) {
    if (!active_) {
        events.deliveries.clear();
        events.acknowledgements.clear();
        return;
    }
    if (connected && SameRace(snapshot, snapshot_)) {
        // Taken before the copy, so that the step from running to over is seen exactly once.
        const bool wasOver = over_ || PhaseEnded();
        // The tracker's own snapshot comes back when a command was refused: nothing to copy then.
        if (&snapshot != &snapshot_)
            snapshot_ = snapshot;
        const bool overNow = over_ || PhaseEnded();
        if (!overNow) {
            ProcessAcknowledgements(events.acknowledgements);
            // Arms a warning that ArmWarning had to put off, as soon as announcing is allowed and
            // the section is unfinished.
            if (warningPending_ && announce && sectionProgress_ < FullSection &&
                snapshot_.phase == RacePhase::Racing && !finishSent_)
                ArmWarning(announce);
            // The id is recorded last in the test, so events of another race or slot leave no
            // trace, and a repeated delivery is dropped.
            for (const TrapEvent& delivery : events.deliveries) {
                if (delivery.raceId != snapshot_.raceId || delivery.targetSlot != slot_ ||
                    !receivedDeliveries_.insert(delivery.eventId).second)
                    continue;
                incoming_.push_back(delivery);
                if (!finishSent_)
                    ArmWarning(announce);
            }
            // Progress made before the Racing phase was stored but not sent. This sends it once,
            // as `progressSent_` is still false.
            if (loaded_ && snapshot_.phase == RacePhase::Racing && !progressSent_)
                ReportProgress(checkpoint_, sectionProgress_);
        } else {
            // Later snapshots of the ended race skip this block, so the queued result survives
            // until it is taken. The winner is one-based: for slot 0, winner 1 queues 6 and winner
            // 2 queues 5. A player who forfeited hears neither.
            if (!wasOver) {
                announcements_.clear();
                const PlayerRecord& self = snapshot_.players[slot_];
                const bool decided = snapshot_.endReason == RaceEndReason::Finished ||
                                     snapshot_.endReason == RaceEndReason::Forfeited;
                if (snapshot_.phase == RacePhase::Finished && !self.forfeited && decided &&
                    (snapshot_.winner == 1 || snapshot_.winner == 2))
                    announcements_.push_back(snapshot_.winner == slot_ + 1 ? 6 : 5);
            }
            ClearOverQueues();
            placed_.clear();
        }
    } else {
        // Another race or a lost connection ends tracking for good; only a new Begin clears the
        // flag.
        over_ = true;
        ClearOverQueues();
        announcements_.clear();
    }
    events.deliveries.clear();
    events.acknowledgements.clear();
}

void RaceTracker::ArmWarning(bool announce) {
    // At server time 10000 the warning ends at 15000 and the pace check falls due at 30000,
    // measured against the progress held now. With a full section the warning waits for the next
    // one.
    if (announce && snapshot_.phase == RacePhase::Racing && sectionProgress_ != FullSection) {
        warningPending_ = false;
        warningEnd_ = snapshot_.serverTimeMs + TrapWarningMs;
        checkDeadline_ = snapshot_.serverTimeMs + TrapCheckMs;
        checkProgress_ = Total();
        announcements_.push_back(0);
    } else {
        warningPending_ = true;
    }
}

void RaceTracker::ProcessAcknowledgements(const std::vector<TrapAcknowledgement>& acknowledgements) {
    if (snapshot_.phase != RacePhase::Racing || !OpponentRacing()) {
        markers_.clear();
        return;
    }
    const std::uint64_t now = snapshot_.serverTimeMs;
    const std::uint16_t opponentCheckpoint = Opponent().checkpoint;
    for (const TrapAcknowledgement& ack : acknowledgements) {
        // The id is inserted before the checkpoint comparison, so an acknowledgement for a section
        // the opponent has already left still counts as seen, but makes no marker.
        if (ack.raceId != snapshot_.raceId || ack.sourceSlot != slot_ ||
            ack.checkpoint >= snapshot_.rules.routeLength || !triggered_.contains(ack.trapId) ||
            !acknowledged_.insert(ack.trapId).second || ack.checkpoint < opponentCheckpoint)
            continue;
        const TrapMarker sprung{ack.trapId, ack.checkpoint, 1, now + SprungMarkerMs};
        // The marker made when the switch was pulled may have been pushed out by newer ones; then
        // a fresh one is appended.
        auto found = std::find_if(markers_.begin(), markers_.end(),
                                  [&](const TrapMarker& marker) { return marker.trapId == ack.trapId; });
        if (found != markers_.end())
            *found = sprung;
        else
            markers_.push_back(sprung);
    }
    // A sent marker has no expiry and goes only when the opponent passes its checkpoint. One
    // sprung at 50000 also goes at 65000.
    std::erase_if(markers_, [&](const TrapMarker& marker) {
        return marker.checkpoint < opponentCheckpoint || (marker.state == 1 && now >= marker.expiry);
    });
    // New markers are appended, so cutting from the front keeps the latest three.
    if (markers_.size() > MaxTrapMarkers)
        markers_.erase(markers_.begin(), markers_.end() - MaxTrapMarkers);
}

void RaceTracker::ReportProgress(std::uint16_t checkpoint, std::uint16_t progress) {
    // Progress may rise or fall within the current section, but the next section opens only from a
    // full one, and none can be skipped.
    if (progress > FullSection || checkpoint < checkpoint_ || checkpoint > checkpoint_ + 1 ||
        (checkpoint == checkpoint_ + 1 && sectionProgress_ != FullSection) || finishSent_ ||
        (active_ && (over_ || PhaseEnded())))
        return;
    // Traps placed in the old section are handed back before the checkpoint moves on, and the
    // once-per-section announcements become available again.
    if (checkpoint != checkpoint_) {
        ResetTrapPlacement();
        saidAt40_ = saidAt80_ = saidAt90_ = false;
    }
    // A declined trap may be offered again as soon as the position changes.
    const bool changed = checkpoint != checkpoint_ || progress != sectionProgress_;
    if (changed)
        trapDeferred_ = false;
    // Stored in any running phase, so that ApplySnapshot can report it when racing begins.
    checkpoint_ = checkpoint;
    sectionProgress_ = progress;
    if (snapshot_.phase != RacePhase::Racing)
        return;
    if (changed || !progressSent_) {
        UpdateAnnouncements();
        ClientCommand command;
        command.kind = CommandKind::Progress;
        command.checkpoint = checkpoint;
        command.sectionProgress = progress;
        QueueCommand(std::move(command));
        progressSent_ = true;
    }
    // Queued after the Progress command, so the full last section is reported before the finish.
    // With a route length of 5 this happens at checkpoint 4 and progress 90.
    if (checkpoint + 1u == snapshot_.rules.routeLength && progress == FullSection) {
        ClientCommand command;
        command.kind = CommandKind::Finish;
        QueueCommand(std::move(command));
        finishSent_ = true;
    }
}

void RaceTracker::UpdateAnnouncements() {
    const std::uint32_t total = Total();
    bestProgress_ = std::max(bestProgress_, total);
    // A deadline of 0 means no check is due. Otherwise the first report after it queues 1 if no
    // ground was lost since the warning.
    if (checkDeadline_ != 0 && snapshot_.serverTimeMs >= checkDeadline_) {
        if (total >= checkProgress_)
            announcements_.push_back(1);
        checkDeadline_ = 0;
    } else if (bestProgress_ >= total + 20) {
        // With a best of 150, falling to 130 queues 4. The best then drops to 130, so another 20
        // must be lost before it is said again.
        announcements_.push_back(4);
        bestProgress_ = total;
    }
    if (sectionProgress_ == 80 && !saidAt80_) {
        saidAt80_ = true;
        announcements_.push_back(1);
    }
    const PlayerRecord& opponent = Opponent();
    if (!opponent.present)
        return;
    bool compare = false;
    // Standings are compared at exactly 40 and 90 steps, once per section. The last section's 90
    // is left out because it is the finish.
    if (sectionProgress_ == 40 && !saidAt40_) {
        saidAt40_ = true;
        compare = true;
    } else if (sectionProgress_ == FullSection && !saidAt90_ &&
               checkpoint_ + 1u != snapshot_.rules.routeLength) {
        saidAt90_ = true;
        compare = true;
    }
    // An opponent at checkpoint 2 with 10 steps has 190; a local total of 220 queues 2, a lower
    // one than 190 queues 3, and a tie nothing.
    const std::uint32_t theirs = opponent.checkpoint * 90u + opponent.sectionProgress;
    if (compare && theirs != total)
        announcements_.push_back(total > theirs ? 2 : 3);
}

void RaceTracker::ResetTrapPlacement() {
    trapOffered_ = false;
    trapDeferred_ = false;
    // The map yields traps by place, not by arrival, so the sort by event id restores the order: 7
    // waiting and 5 placed become 5, 7.
    for (const auto& [key, trap] : placed_)
        incoming_.push_back(trap);
    placed_.clear();
    std::stable_sort(incoming_.begin(), incoming_.end(),
                     [](const TrapEvent& a, const TrapEvent& b) { return a.eventId < b.eventId; });
}

void RaceTracker::ResetProgress() {
    ResetTrapPlacement();
    // Without this, a report of 0 after the retry would look unchanged and not be sent. The
    // checkpoint stays as it is.
    progressSent_ = false;
    sectionProgress_ = 0;
}

std::int32_t RaceTracker::HandleRaceEvent(std::uint32_t worldKey, std::uint32_t code) {
    if (!active_ || over_ || PhaseEnded())
        return 0;
    const std::vector<std::uint8_t>& route = snapshot_.routes[slot_];
    const auto sections = SectionTable();
    std::size_t position = route.size();
    // Translates the world into a position on the route; the first match counts, and a world off
    // the route gets 0.
    for (std::size_t i = 0; i < route.size(); ++i) {
        if (route[i] < sections.size() && sections[route[i]].currentWorldKey == worldKey) {
            position = i;
            break;
        }
    }
    if (position == route.size())
        return 0;
    // For example, 0x302D splits into kind 0x3000 and number 45.
    const std::uint32_t kind = code & 0xF000u;
    const std::uint32_t number = code & 0x0FFFu;
    // Handled before the position test below, because progress may come from the next section's
    // world; ReportProgress does its own checks.
    if (kind == ProgressCode) {
        ReportProgress(static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(number));
        return 0;
    }
    if (position != checkpoint_ || snapshot_.phase != RacePhase::Racing || finishSent_)
        return 0;
    if (code == TrapPollCode) {
        // One offer stands at a time: further polls get 0 until the trap is placed or declined, or
        // a reset withdraws the offer.
        if (sectionProgress_ < FullSection && !incoming_.empty() && !trapOffered_ && !trapDeferred_) {
            trapOffered_ = true;
            return TrapWaitsReply;
        }
    } else if (kind == SwitchPulledCode && number <= 9) {
        // Ten ids per section keep them distinct: switch 3 at checkpoint 2 gives 24, within that
        // section's 21 to 30.
        const std::uint32_t trapId = checkpoint_ * 10u + number + 1;
        // The opponent is tested first, so a pull while nobody can receive the trap does not use
        // up the switch.
        if (OpponentRacing() && triggered_.insert(trapId).second) {
            ClientCommand command;
            command.kind = CommandKind::TriggerTrap;
            command.trapId = trapId;
            QueueCommand(std::move(command));
            markers_.push_back({trapId, Opponent().checkpoint, 0, 0});
            if (markers_.size() > MaxTrapMarkers)
                markers_.erase(markers_.begin());
            announcements_.push_back(0);
        }
    } else if (kind == TrapPlacedCode && number < 30) {
        if (trapOffered_ && !incoming_.empty()) {
            // Thirty places per section: place 4 at checkpoint 2 has key 64, the key the sprung
            // event looks up.
            placed_[checkpoint_ * 30u + number] = incoming_.front();
            incoming_.pop_front();
            trapOffered_ = false;
        }
    } else if (code == TrapDeclinedCode) {
        // The trap keeps its turn at the front of the queue.
        if (trapOffered_ && !incoming_.empty()) {
            trapOffered_ = false;
            trapDeferred_ = true;
        }
    } else if (kind == TrapSprungCode && number < 30) {
        if (auto found = placed_.find(checkpoint_ * 30u + number); found != placed_.end()) {
            ClientCommand command;
            command.kind = CommandKind::AcknowledgeTrap;
            command.eventId = found->second.eventId;
            QueueCommand(std::move(command));
            // Removed once acknowledged, so it cannot be acknowledged twice or return to the queue
            // on a retry.
            placed_.erase(found);
        }
    }
    return 0;
}

} // namespace Engine::Multiplayer
