/*
 * Moves one race session through its phases by changing a single snapshot in place. Update turns a
 * finished countdown into StartRace and an overlong load or race into Aborted, while EndRace
 * closes a race as Finished. AddPlayer, StartRace and RemovePlayer share ResetRound as their clean
 * slate. Course choices survive that reset and are wiped separately by ClearSelections.
 */
#include "multiplayer/RaceState.h"

#include "multiplayer/CourseTable.h"
#include "multiplayer/net/ProtocolStrings.h"

#include <random>
#include <stdexcept>
#include <utility>

namespace Engine::Multiplayer {
namespace {

std::uint32_t RandomDeviceSeed() {
    std::random_device device;
    return device();
}

} // namespace

// An empty function would throw when called, hence the fallback. Both slots get the course's own
// route here; seeded routes are only built by StartRace.
RaceState::RaceState(RaceMode mode, const RaceRules& rules, RouteSeedSource seeds)
    : mode_(mode), seeds_(seeds ? std::move(seeds) : RouteSeedSource(RandomDeviceSeed)) {
    if (!IsValidRaceRules(rules))
        throw std::invalid_argument("Invalid race rules");
    snapshot_.rules = rules;
    if (const Course* course = FindCourse(rules.courseId)) {
        const std::span<const std::uint8_t> route = course->Route();
        for (std::vector<std::uint8_t>& slotRoute : snapshot_.routes)
            slotRoute.assign(route.begin(), route.end());
    }
}

std::optional<std::uint8_t> RaceState::AddPlayer(std::string_view name) {
    if (!IsProtocolString(name, MaxPlayerNameLength))
        return std::nullopt;
    const RacePhase phase = snapshot_.phase;
    if (phase != RacePhase::Lobby && phase != RacePhase::Finished && phase != RacePhase::Aborted)
        return std::nullopt;
    for (std::uint8_t slot = 0; slot < SlotsInUse(); ++slot) {
        PlayerRecord& player = snapshot_.players[slot];
        if (player.present)
            continue;
        // Runs only once a free slot is found, so a refused join leaves the last result in place.
        ResetRound();
        player.name = name;
        player.present = true;
        return slot;
    }
    return std::nullopt;
}

void RaceState::RemovePlayer(std::uint32_t slot) {
    if (slot > 1 || !snapshot_.players[slot].present)
        return;
    // The whole record goes, tally included. The other player's course choice is cleared as well,
    // and must be made again.
    snapshot_.players[slot] = PlayerRecord{};
    ClearSelections();
    switch (snapshot_.phase) {
    case RacePhase::Countdown:
        snapshot_.phase = RacePhase::Lobby;
        snapshot_.countdownEndMs = 0;
        break;
    case RacePhase::Loading:
    // The abort bypasses EndRace, so leaving counts as neither a win nor a loss.
    case RacePhase::Racing:
        snapshot_.phase = RacePhase::Aborted;
        snapshot_.endReason = RaceEndReason::PlayerLeft;
        DropEvents();
        break;
    default:
        break;
    }
    if (!snapshot_.players[0].present && !snapshot_.players[1].present)
        ResetRound();
}

void RaceState::Update(std::uint64_t now) {
    snapshot_.serverTimeMs = now;
    if (snapshot_.phase == RacePhase::Loading) {
        // The first test keeps the unsigned subtraction from wrapping when the start lies after
        // `now`. With a start of 1000 and a time-out of 120000, the abort comes at 121000.
        if (now >= loadingStartMs_ && now - loadingStartMs_ >= snapshot_.rules.loadingTimeoutMs) {
            snapshot_.phase = RacePhase::Aborted;
            snapshot_.endReason = RaceEndReason::LoadingTimedOut;
            ClearSelections();
        }
    } else if (snapshot_.phase == RacePhase::Countdown && now >= snapshot_.countdownEndMs) {
        StartRace(now);
    }
    if (mode_ == RaceMode::Networked && snapshot_.phase == RacePhase::Racing &&
        now >= snapshot_.raceStartMs && now - snapshot_.raceStartMs >= snapshot_.rules.raceTimeLimitMs) {
        snapshot_.phase = RacePhase::Aborted;
        snapshot_.endReason = RaceEndReason::TimeLimit;
        ClearSelections();
        DropEvents();
    }
}

RaceEvents RaceState::TakeEvents() {
    // Traps in `pending_` stay there: taking an event does not acknowledge it.
    return std::exchange(outgoing_, RaceEvents{});
}

void RaceState::ResetRound() {
    // The new id makes a RaceTracker that follows the old race treat it as over.
    ++snapshot_.raceId;
    snapshot_.phase = RacePhase::Lobby;
    snapshot_.winner = 0;
    snapshot_.endReason = RaceEndReason::None;
    snapshot_.rules.courseId.clear();
    snapshot_.rules.routeLength = 0;
    for (std::vector<std::uint8_t>& route : snapshot_.routes)
        route.clear();
    snapshot_.countdownEndMs = 0;
    snapshot_.raceStartMs = 0;
    for (PlayerRecord& player : snapshot_.players) {
        player.loaded = false;
        player.finished = false;
        player.forfeited = false;
        player.checkpoint = 0;
        player.sectionProgress = 0;
        player.finishTimeMs = 0;
    }
    for (std::vector<std::uint32_t>& used : usedTrapIds_)
        used.clear();
    DropEvents();
    nextEventId_ = 1;
}

bool RaceState::StartRace(std::uint64_t now) {
    // Looked up before the reset, so that a failure changes nothing. The course id and length must
    // be written after it, since ResetRound clears both.
    const Course* course = FindCourse(snapshot_.players[0].selectedCourse);
    if (!course)
        return false;
    ResetRound();
    snapshot_.rules.courseId = course->id;
    snapshot_.rules.routeLength = course->length;
    for (std::vector<std::uint8_t>& route : snapshot_.routes)
        route = BuildRoute(*course, seeds_());
    snapshot_.phase = RacePhase::Loading;
    loadingStartMs_ = now;
    return true;
}

void RaceState::EndRace(std::uint8_t winnerSlot, RaceEndReason reason) {
    // Stored one-based: slot 0 gives 1, slot 1 gives 2, and a higher slot gives 0, no winner, and
    // leaves the tally alone.
    snapshot_.winner = winnerSlot < 2 ? static_cast<std::uint8_t>(winnerSlot + 1) : 0;
    if (mode_ == RaceMode::Networked && winnerSlot < 2) {
        ++snapshot_.players[winnerSlot].wins;
        ++snapshot_.players[1 - winnerSlot].losses;
    }
    snapshot_.phase = RacePhase::Finished;
    snapshot_.endReason = reason;
    ClearSelections();
    DropEvents();
}

void RaceState::ClearSelections() {
    for (PlayerRecord& player : snapshot_.players)
        player.selectedCourse.clear();
}

void RaceState::DropEvents() {
    pending_.clear();
    outgoing_.deliveries.clear();
    outgoing_.acknowledgements.clear();
}

} // namespace Engine::Multiplayer
