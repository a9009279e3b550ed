/*
 * Answers the script side's race questions from the hooks, tracker and pending return kept
 * elsewhere; no state is held here. An event takes one path: section exits are filtered first,
 * then the tracker answers, its commands are sent and announcements come last.
 */
#include "multiplayer/RaceUiCalls.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceTracker.h"

namespace Engine::Multiplayer {
namespace {

constexpr std::int32_t SoloRacePage = 4;
constexpr std::int32_t LobbyPage = 9;

bool IsSectionExit(std::uint32_t worldKey) {
    for (const RaceSection& section : SectionTable())
        if (section.exitKey == worldKey)
            return true;
    return false;
}

} // namespace

bool RaceTrackerActive() {
    return ActiveRaceHooks() != nullptr;
}

std::int32_t HandleRaceUiEvent(std::uint32_t code, std::uint32_t worldKey) {
    // Without installed hooks even a section's exit code goes to the tracker.
    if (RaceTrackerActive() && code == SectionExitCode && IsSectionExit(worldKey)) {
        CameraHintRequested() = true;
        return 0;
    }
    const std::int32_t answer = CurrentRaceTracker().HandleRaceEvent(worldKey, code);
    SendRaceCommands();
    if (RaceTrackerActive() && Core::IsAppActive() && !Core::App().loadingActive)
        PlayAnnouncements();
    return answer;
}

bool RaceIsOver() {
    return CurrentRaceTracker().IsOver();
}

std::int32_t PendingReturnMenu() {
    PendingRaceReturn& pending = PendingReturn();
    if (!pending.pending)
        return -1;
    // Clearing makes the answer one-shot: a second call gives -1 until another return is pending.
    pending.pending = false;
    return pending.solo == 1 ? SoloRacePage : LobbyPage;
}

} // namespace Engine::Multiplayer
