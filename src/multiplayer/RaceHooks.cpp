/*
 * Drives a running race from the game loop's calls. The frame hook pulls in the race's latest
 * state from the solo race state or the network client and hands the tracker's commands on. Only
 * then, and only while the game is live, does it deal with a waiting return, announcements, the
 * result page and the camera hint. The remaining hooks consult the same tracker and the route gate
 * to hold the world, step the native watch and admit start points.
 */
#include "multiplayer/RaceHooks.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "menus/Menus.h"
#include "multiplayer/Announcer.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHud.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/NetworkClock.h"
#include "text/EngineText.h"

#include <vector>

namespace Engine::Multiplayer {
namespace {

constexpr int ResultMenuId = 16;
constexpr double CameraHintSeconds = 8.0;
constexpr std::int32_t AnnouncerSoundSlot = 1;

// While this is false the frame hook still mirrors the race and sends commands, but it plays no
// announcement and opens no menu.
bool Live() {
    return Core::IsAppActive() && !Core::App().loadingActive;
}

// Mirrors the race: the solo state's timers (its snapshot reaches the tracker with the commands), or the
// client's latest view. A networked race whose session is gone is as good as disconnected.
void MirrorRace(bool live) {
    RaceTracker& tracker = CurrentRaceTracker();
    if (RaceState* solo = SoloRaceState().get()) {
        solo->Update(NowMs());
        return;
    }
    // Static so that the buffers are reused from frame to frame; the swaps below trade the lists'
    // storage instead of copying it.
    static ClientView view;
    static RaceEvents events;
    Session* session = ActiveSession();
    if (!session) {
        tracker.ApplySnapshot(tracker.Snapshot(), false, events, live);
        return;
    }
    session->client.TakeState(view);
    events.deliveries.swap(view.deliveries);
    events.acknowledgements.swap(view.acknowledgements);
    tracker.ApplySnapshot(view.snapshot, view.connected, events, live);
}

} // namespace

AnnouncerPicks& LastAnnouncerPicks() {
    static AnnouncerPicks picks = FreshAnnouncerPicks;
    return picks;
}

const RaceHooks& RaceHookTable() {
    // Static storage keeps the table's address valid for as long as BeginRace's pointer to it is
    // in use.
    static constexpr RaceHooks table{&RaceFrameHook,      &RaceLevelStartedHook,     &RaceStepHook,
                                     &RaceHoldsWorldHook, &RaceHud,                  &RaceAllowsStartPointHook,
                                     &RaceStartPointHook};
    return table;
}

void SendRaceCommands() {
    RaceTracker& tracker = CurrentRaceTracker();
    static std::vector<ClientCommand> commands;
    static std::string error;
    tracker.TakeCommands(commands);
    RaceState* solo = SoloRaceState().get();
    for (const ClientCommand& command : commands) {
        bool handed = false;
        if (solo) {
            handed = solo->ApplyCommand(tracker.Slot(), command, NowMs(), error);
        } else if (Session* session = ActiveSession()) {
            handed = session->client.PostCommand(command);
        }
        // A failed command does not stop the loop: the ones after it are still offered. The empty
        // event list makes sure that no delivery or acknowledgement rides along with the
        // re-applied snapshot.
        if (!handed) {
            RaceEvents none;
            tracker.ApplySnapshot(tracker.Snapshot(), false, none, true);
        }
    }
    commands.clear();
    // Runs even when no command was queued, because this is where the timers that MirrorRace
    // updated reach the tracker. Coming after the loop, the snapshot already shows what the
    // commands changed.
    if (solo) {
        RaceEvents events = solo->TakeEvents();
        tracker.ApplySnapshot(solo->Snapshot(), true, events, true);
    }
}

void PlayAnnouncements() {
    RaceTracker& tracker = CurrentRaceTracker();
    static std::vector<std::int32_t> kinds;
    tracker.TakeAnnouncements(kinds);
    if (kinds.empty())
        return;
    const std::vector<std::uint8_t>& route = tracker.Route();
    const std::uint32_t variant = route.empty() ? 0 : SectionTable()[route[0]].variant;
    for (const std::int32_t kind : kinds) {
        // Drawn before the pick, so the random state advances once per queued kind even when the
        // pick is 0 and nothing plays.
        const auto random = static_cast<std::uint32_t>(Core::Random());
        const std::uint32_t sound =
            PickAnnouncerEvent(LastAnnouncerPicks(), static_cast<std::uint32_t>(kind), variant, random);
        if (sound != 0)
            Audio::Session::PlayOnSlot(AnnouncerSoundSlot, static_cast<std::int32_t>(sound), -1, nullptr);
    }
    kinds.clear();
}

void RaceFrameHook() {
    RaceTracker& tracker = CurrentRaceTracker();
    if (!tracker.Active())
        return;
    const bool live = Live();
    MirrorRace(live);
    SendRaceCommands();
    // Placed ahead of the live check so that the watch also ends while the app is inactive or a
    // level loads.
    if (tracker.IsOver())
        EndNativeWatch();
    if (!live)
        return;
    if (LeaveRequested() && tracker.IsOver()) {
        // Must be cleared first, since ReturnToMaps returns at once while the flag is set. If the
        // tracker is still active afterwards, the frame goes on to the result page.
        LeaveRequested() = false;
        ReturnToMaps();
        if (!tracker.Active())
            return;
    }
    PlayAnnouncements();
    if (tracker.IsOver()) {
        if (!ResultShown()) {
            Menu::CloseMenus();
            // Keeps OpenMenu's result, so a page that failed to open is tried again on the next
            // live frame.
            ResultShown() = Menu::OpenMenu(ResultMenuId, Menu::OpenMode::Forward);
        }
        return;
    }
    // The request stays set while a menu is open or the tracker waits, so the hint is only delayed
    // until both have passed.
    if (CameraHintRequested() && !CameraHintShown() && !Menu::IsActive() && !tracker.IsWaiting())
        CameraHintShown() = Menu::OpenTutorial(Text::LookupEngineText("Multiplayer.CameraHint"),
                                               Menu::TutorialTiming{CameraHintSeconds, true});
}

void RaceLevelStartedHook() {
    CurrentRaceTracker().MarkLoaded();
}

void RaceStepHook(Core::RenderManagerPass&, bool worldRuns) {
    if (CurrentRaceTracker().IsOver()) {
        EndNativeWatch();
        return;
    }
    StepNativeWatch(worldRuns);
}

bool RaceHoldsWorldHook() {
    return CurrentRaceTracker().IsWaiting();
}

bool RaceAllowsStartPointHook(std::uint32_t worldKey) {
    return ActiveRouteGate().Allows(worldKey);
}

void RaceStartPointHook(std::uint32_t worldKey) {
    // A key that the gate does not advance on leaves the current watch alone.
    if (!ActiveRouteGate().Advance(worldKey))
        return;
    // The first section with the key wins; a key that the table lacks starts no watch.
    for (const RaceSection& section : SectionTable()) {
        if (section.worldKey == worldKey) {
            StartNativeWatch(section);
            return;
        }
    }
}

} // namespace Engine::Multiplayer
