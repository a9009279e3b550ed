/*
 * Hands menu commands to one of two script-side controller objects as messages, through
 * DeliverMessage. ExecuteMenuControllerCommand picks the target from a fixed table, may swap the
 * argument, and resets race state after commands 0 and 6. PostMenuControllerMessage skips the
 * table and picks the target from the menu context; the two option callbacks send their changes
 * that way.
 */
#include "ai/objects/MenuBridge.h"

#include "ai/code/LoadedResources.h"
#include "ai/objects/MessageQueue.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "menus/Menus.h"
#include "multiplayer/Race.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/Session.h"
#include "profiles/RaceRecords.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI {
namespace {

using vur::ziz::GameObject;

constexpr std::uint32_t InGameController = 0x0E0001F6;
constexpr std::uint32_t FrontEndController = 0x0B0044CA;

struct CommandRoute {
    std::uint32_t command;
    bool inGame;
};

// A command missing here is refused by ExecuteMenuControllerCommand, so a new one needs a row. Its
// argument then passes through unchanged unless ScriptArgument gets a case for it.
constexpr CommandRoute Routes[] = {
    {0, true},    {6, true},     {7, true},     {20, true},   {21, false},
    {999, false}, {1001, false}, {2007, false}, {3004, true},
};

// The argument the script gets for a command.
std::uint32_t ScriptArgument(std::uint32_t command, std::uint32_t argument) {
    // For example, command 7 with argument 3 sends 3 when the game index is 0 and 1000 otherwise.
    const int game = Core::CurrentGame();
    switch (command) {
    case 0:
        return 0x0E00016C;
    case 7:
        return game == 0 ? argument : 1000;
    case 999:
        return game == 0 ? 0x0B0044C9 : argument;
    default:
        return argument;
    }
}

void Deliver(GameObject* controller, std::uint32_t command, std::uint32_t argument) {
    // The sender stays 0, so DeliverMessage fills in the current object's token.
    Message message;
    message.subject = World::Objects::TokenOf(controller);
    message.id = command;
    message.argument = argument;
    message.kind = MenuCommandKind;
    DeliverMessage(controller, message);
}

// Leaving the level ends the race: a return to the race pages keeps its pending record for the front end;
// any other exit during a race ends the multiplayer mode.
void EndRaceModes() {
    if (Multiplayer::PendingReturn().pending) {
        // A copy, not a reference: the record has to outlast the reset so that it can be written
        // back as it was.
        const Multiplayer::PendingRaceReturn kept = Multiplayer::PendingReturn();
        Multiplayer::ResetRaceState();
        Multiplayer::PendingReturn() = kept;
        return;
    }
    if (Multiplayer::CurrentRaceTracker().Active())
        Multiplayer::EndMultiplayer();
}

// A retry starts the race's section over and ends the native watch.
void RestartRaceProgress() {
    Multiplayer::CurrentRaceTracker().ResetProgress();
    Multiplayer::EndNativeWatch();
}

} // namespace

GameObject* MenuControllerObject(bool inGame) {
    auto* loaded = static_cast<GameObject*>(LoadedResource(inGame ? InGameController : FrontEndController));
    // A loaded resource without a registry token counts as absent, so callers need only test for
    // null.
    return World::Objects::TokenOf(loaded) != 0 ? loaded : nullptr;
}

void PostMenuControllerMessage(std::int32_t command, std::optional<std::uint32_t> argument) {
    if (GameObject* controller = MenuControllerObject(Menu::IsInGameMenuContext()))
        Deliver(controller, static_cast<std::uint32_t>(command), argument.value_or(0));
}

bool ExecuteMenuControllerCommand(std::uint32_t command, std::uint32_t argument) {
    const CommandRoute* route = nullptr;
    for (const CommandRoute& candidate : Routes)
        if (candidate.command == command)
            route = &candidate;
    if (!route) {
        Log::ErrorFormatted("menu controller: unsupported command %u", command);
        return false;
    }
    GameObject* controller = MenuControllerObject(route->inGame);
    if (!controller) {
        Log::ErrorFormatted2("menu controller: %s target is unavailable for command %u",
                             route->inGame ? "in-game" : "frontend", command);
        return false;
    }
    // Delivery comes before the resets below, so the event it may send goes out while the race
    // state is still in place.
    Deliver(controller, command, ScriptArgument(command, argument));
    if (command != 0 && command != 6)
        return true;
    Profiles::RaceSession() = Profiles::ChariotRaceSession{};
    if (command == 0)
        EndRaceModes();
    else
        RestartRaceProgress();
    return true;
}

// 2006 and 3002 have no row in Routes, so both callbacks use the unchecked path; without a loaded
// controller nothing is sent or logged.
void NotifyTutorialsChanged() {
    PostMenuControllerMessage(2006, Config::CurrentSettings().game.tutorialsEnabled ? 1u : 0u);
}

void NotifyBloodChanged() {
    PostMenuControllerMessage(3002);
}

} // namespace Engine::AI
