/*
 * Repeats turns until quit is requested, each a world reload if one is due and the application is
 * active, then a frame. A campaign switch is only recorded when asked for and is carried out
 * inside the reload, between dropping the old world and loading the new one. After the last turn,
 * sounds are stopped, saved script variables cleared and persistent world state reverted.
 */
#include "app/MainLoop.h"

#include "ai/machine/Machine.h"
#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "app/Frame.h"
#include "menus/Menus.h"
#include "movies/Movies.h"
#include "profiles/ProfileList.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/WorldSession.h"
#include "world/persistent/PersistentState.h"

namespace Engine::Core {
namespace {

// Clears "main loop running" however the loop ends.
struct RunningFlag {
    RunningFlag() { App().mainLoopRunning = true; }
    // Runs after RunMainLoop's closing calls, so they still see the flag set.
    ~RunningFlag() { App().mainLoopRunning = false; }
};

void SwitchCampaign() {
    PendingCampaignSwitch& request = CampaignSwitch();
    const std::uint32_t target = request.target;
    const std::wstring profilePath = std::move(request.profilePath);
    // Emptied before mounting, so a failed switch is not tried again at the next reload.
    request = PendingCampaignSwitch{};
    Movies::Request().suppressIntroMovies = true;

    const int targetTitle = static_cast<int>(target);
    if (vur::Archive::ApplyOverlays(target)) {
        vur::Archive::CurrentCampaign() = target;
        Profiles::ClearProfiles();
        if (!Profiles::DiscoverProfiles())
            Log::ErrorFormatted("campaign: unable to discover profiles for %s", GameTitle(targetTitle));
        else if (!Profiles::ActivateProfile(profilePath))
            Log::ErrorFormatted("campaign: unable to activate the chosen %s profile", GameTitle(targetTitle));
    } else {
        // CurrentCampaign is changed only after a successful mount, so it still names the campaign
        // whose overlays are to be put back.
        const std::uint32_t current = vur::Archive::CurrentCampaign();
        Log::ErrorFormatted("campaign: unable to mount %s; staying in %s", GameTitle(targetTitle),
                            GameTitle(static_cast<int>(current)));
        vur::Archive::ApplyOverlays(current);
    }
}

} // namespace

PendingCampaignSwitch& CampaignSwitch() {
    static PendingCampaignSwitch request;
    return request;
}

void RequestCampaignSwitch(int campaign, std::wstring profilePath) {
    const auto target = static_cast<std::uint32_t>(campaign);
    if (target == vur::Archive::CurrentCampaign())
        return;
    // Campaigns 1 and 2 need a record for the running game and their pack in the main archive; 0
    // needs neither. A refused request changes nothing.
    if (target == 1 || target == 2) {
        const vur::Archive::CampaignRecord* record = vur::Archive::FindCampaign(target);
        if (!record || record->gameIndex != CurrentGame() ||
            !vur::Archive::MainArchiveContains(record->overlayPackKey))
            return;
    } else if (target != 0) {
        return;
    }
    PendingCampaignSwitch& request = CampaignSwitch();
    request.target = target;
    request.profilePath = std::move(profilePath);
    request.pending = true;
    App().worldReloadRequested = true;
    Log::InfoFormatted("campaign: switching to %s", GameTitle(campaign));
}

void ReloadWorld() {
    AI::ClearCurrentCaller();
    AI::ScriptEventGate().exchange(false);
    World::UnloadCurrentWorld();
    Resource::PurgeLoadedResources();
    AI::ScriptEventGate().exchange(true);
    // Comes after the old resources are purged and before StartWorldKey is read, so the start
    // world is looked up with the new overlays in place.
    if (CampaignSwitch().pending)
        SwitchCampaign();
    World::LoadWorld(vur::Archive::StartWorldKey());
    Clock::Resync();
}

void MainLoopTurn() {
    AppState& app = App();
    // While the application is inactive the request stays up; frames go on, but GameTick ends its
    // steps early on it.
    if (IsAppActive() && app.worldReloadRequested)
        ReloadWorld();
    if (!app.quitRequested)
        Frame();
}

void RunMainLoop() {
    AppState& app = App();
    RunningFlag running;
    app.quitRequested = false;
    Menu::Controller().inGameMenuOpen = false;
    while (!app.quitRequested)
        MainLoopTurn();
    Audio::Session::StopAllSounds();
    AI::ClearSavedVariables();
    World::PersistentState::RevertAll();
}

} // namespace Engine::Core
