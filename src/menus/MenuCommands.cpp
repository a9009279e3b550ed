/*
 * Carries out menu button presses after the fact: the factory functions build commands, Post
 * queues them on the controller, and ExecuteCommands takes the whole queue and runs it in order
 * through Run and RunAction. Commands check themselves against the menus' state, mostly a
 * snapshot, and the outcome of one decides whether the next sees the same snapshot, a new one, or
 * is dropped. Commands such as a new game, a load or a save are first put to the scripts as a
 * request, and the menus close only once it is accepted.
 */
#include "menus/MenuCommands.h"

#include "ai/objects/MenuBridge.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/NavMap.h"
#include "core/RuntimeHooks.h"
#include "core/platform/Sdl.h"
#include "menus/ControllerSteps.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/PageFactory.h"
#include "menus/ScriptMenus.h"
#include "movies/MovieRequest.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/Session.h"
#include "profiles/RaceRecords.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Popup.h"
#include "ui/widgets/TreeWalks.h"

#include <SDL.h>

#include <utility>
#include <vector>

namespace Engine::Menu {
namespace {

bool SystemUrlOpener(const std::string& url, std::string& error) {
    if (SDL_OpenURL(url.c_str()) == 0)
        return true;
    error = Platform::LastError();
    return false;
}

// Null stands for SystemUrlOpener, which OpenUrl falls back to at the moment of the call.
UrlOpener urlOpener = nullptr;

// The state a command checks: overlay, page, current id, transition state.
struct Snapshot {
    bool overlay = false;
    bool page = false;
    int current = 0;
    TransitionState state = TransitionState::Idle;

    // True only on the given page with no popup over it and no page change under way, the usual
    // condition for a page's own button.
    bool IdleOn(int id) const { return !overlay && page && current == id && state == TransitionState::Idle; }
};

Snapshot Take() {
    const ControllerState& c = Controller();
    return {c.overlay != nullptr, c.page != nullptr, c.currentId, c.state};
}

// The payload is 64 bits wide in a command but 32 in a request, so the upper half is cut off here.
// A negative number keeps its bit pattern: -1 arrives as 0xFFFFFFFF.
bool Request(std::uint32_t request, std::int64_t argument) {
    return AI::ExecuteMenuControllerCommand(request, static_cast<std::uint32_t>(argument));
}

void CloseAndEndMusic() {
    CloseWithSound(true);
    EndMenuMusic();
}

// What one command did to the execution.
enum class Outcome { Skipped, Continues, Stops };

// What the commands of one ExecuteCommands call add up to: result becomes its return value, and
// popupClosed asks for the page below to be revealed at the end.
struct Execution {
    UI::Point pointer;
    bool result = false;
    bool popupClosed = false;
};

// Skipped means the action did not fit the menus' state and left them alone. Continues lets the
// queue go on with a fresh snapshot. Stops discards the rest of the queue, even when the script
// side refused the request.
Outcome RunAction(MenuAction action, const Snapshot& s, Execution& run) {
    ControllerState& c = Controller();
    const int game = Core::CurrentGame();
    switch (action) {
    case MenuAction::GoBack:
        // Back is refused while a script request waits on its own page, since leaving that way
        // would give the script no answer.
        if (s.overlay || c.backStack.empty() || (ScriptRequests().pending && IsScriptMenuId(s.current)))
            return Outcome::Skipped;
        // OpenMenu stands on the left of the || so that it still runs when an earlier command has
        // already set the result.
        run.result = OpenMenu(c.backStack.back(), OpenMode::Back) || run.result;
        return Outcome::Continues;
    case MenuAction::PlayCredits:
        if (game != 0 || !s.IdleOn(MainMenuId))
            return Outcome::Skipped;
        if (Request(CreditsRequest, 0))
            CloseAndEndMusic();
        return Outcome::Stops;
    case MenuAction::Retry:
        if (!s.IdleOn(14))
            return Outcome::Skipped;
        RetryLevel();
        return Outcome::Stops;
    case MenuAction::GameOverExit:
        // IdleOn cannot serve here: it demands that no overlay is open, while this exit is valid
        // only with one over page 14.
        if (!s.overlay || !s.page || s.current != 14 || s.state != TransitionState::Idle)
            return Outcome::Skipped;
        if (Request(LeaveLevelRequest, 0)) {
            c.menuPause = false;
            PlayMenuEventSound(6);
            CloseWithSound(true);
            Log::InfoFormatted("menu: Game Over exit requested");
        }
        return Outcome::Stops;
    case MenuAction::LeaveSaveMenu:
        if (!s.IdleOn(SaveMenuId))
            return Outcome::Skipped;
        // The flags OpenSaveMenu stored go back with the request; a refusal leaves the menu open
        // and the pause in place.
        if (Request(LeaveSaveMenuRequest, c.saveRequestFlags)) {
            c.menuPause = false;
            CloseWithSound(true);
        }
        return Outcome::Stops;
    case MenuAction::ResumeGame:
        if (!c.inGameMenuOpen)
            return Outcome::Skipped;
        CloseInGameMenu(true);
        return Outcome::Stops;
    case MenuAction::OpenNavMap:
        if (!c.inGameMenuOpen)
            return Outcome::Skipped;
        if (!IsNavMapAvailable())
            return Outcome::Continues;
        if (game == 1 && Request(NavMapRequest, 0)) {
            // Both marks are set before the menu closes; reopenAfterMap survives CloseInGameMenu
            // and is cleared by OpenInGameMenu.
            c.reopenAfterMap = true;
            Core::MapScreenRecord().openRequested = true;
            CloseInGameMenu(false);
        }
        return Outcome::Stops;
    case MenuAction::QuitToMainMenu:
        if (!c.inGameMenuOpen &&
            !(s.page && (s.current == 15 || s.current == 16) && s.state == TransitionState::Idle))
            return Outcome::Skipped;
        QuitToMainMenu();
        return Outcome::Stops;
    case MenuAction::ClosePopup:
        if (!c.overlay)
            return Outcome::Skipped;
        // popupClosed only marks the close; the fade-in waits until the queue is through, because
        // a later command may open something else.
        c.overlay.reset();
        run.result = true;
        run.popupClosed = true;
        return Outcome::Continues;
    case MenuAction::StartRace: {
        Multiplayer::Session* session = Multiplayer::ActiveSession();
        if (!s.IdleOn(9) || session == nullptr)
            return Outcome::Skipped;
        Multiplayer::ClientView view;
        session->client.GetState(view);
        if (!view.connected || !Multiplayer::BeginRace(view.snapshot, view.slot))
            return Outcome::Continues;
        Multiplayer::StopSoloRace();
        // BeginRace has already succeeded, so a refused map start has to end the multiplayer
        // session again.
        if (!StartMap(Multiplayer::CourseMapNumber()))
            Multiplayer::EndMultiplayer();
        return Outcome::Stops;
    }
    case MenuAction::ReturnToMaps:
        if (s.overlay || !s.page || s.state != TransitionState::Idle ||
            !(s.current == 16 || (s.current == InGameMenuId && c.inGameMenuOpen)))
            return Outcome::Skipped;
        Multiplayer::ReturnToMaps();
        return Outcome::Stops;
    }
    return Outcome::Skipped;
}

// The chosen Chariot Race after a map started from the Special Load or Chariot Races page.
void ChooseRace(std::int64_t mapNumber, std::int64_t mode) {
    // Cleared first, so a map with no matching race, or a mode other than 0 or 1, does not keep
    // the race chosen earlier.
    Profiles::SelectedRace = Profiles::SelectedRaceRecord{};
    if (!Profiles::ChariotRacesAvailable || (mode != 0 && mode != 1))
        return;
    for (const Profiles::ChariotRace& race : Profiles::ChariotRaceTable) {
        if (race.menuMapId == mapNumber) {
            Profiles::SelectedRace = {race.raceKey, static_cast<std::int32_t>(mode)};
            return;
        }
    }
}

Outcome Run(Command& command, const Snapshot& s, Execution& run) {
    ControllerState& c = Controller();
    const int game = Core::CurrentGame();
    switch (command.kind) {
    case CommandKind::Action:
        return RunAction(static_cast<MenuAction>(command.first), s, run);
    case CommandKind::OpenPage:
    case CommandKind::OpenPageReset:
        // A refused open keeps what earlier commands of the execution changed.
        run.result = OpenMenu(static_cast<int>(command.first),
                              command.kind == CommandKind::OpenPage ? OpenMode::Forward : OpenMode::Reset) ||
                     run.result;
        return Outcome::Continues;
    case CommandKind::RebuildPage: {
        if (!s.page || s.state != TransitionState::Idle)
            return Outcome::Skipped;
        // BuildPage runs while the old page is still in place. The new page and the raised serial
        // are set before the old page is destroyed, so its destructor already finds the controller
        // on the new one.
        std::unique_ptr<UI::Page> old = std::exchange(c.page, BuildPage());
        ++PageSerial();
        old.reset();
        return Outcome::Continues;
    }
    case CommandKind::StartNewGame:
        if (s.overlay || !s.page || s.state != TransitionState::Idle ||
            s.current != (game == 0 ? MainMenuId : 27))
            return Outcome::Skipped;
        if (Request(NewGameRequest, command.first)) {
            CloseAndEndMusic();
            if (game == 1)
                Audio::Session::FadeOutSound(0, 0.5f);
            Log::InfoFormatted("menu: start new game requested (difficulty %d)",
                               static_cast<int>(command.first));
        }
        return Outcome::Stops;
    case CommandKind::LoadMap: {
        if (s.overlay || !s.page || (s.current != 28 && s.current != 29) || s.state != TransitionState::Idle)
            return Outcome::Skipped;
        // Only page 29 passes a race mode on; from page 28 the second number is ignored and the
        // mode is 0.
        const std::int64_t mode = s.current == 29 ? command.second : 0;
        if (StartMap(static_cast<int>(command.first)))
            ChooseRace(command.first, mode);
        return Outcome::Stops;
    }
    case CommandKind::LoadSavedGame: {
        if (!s.IdleOn(10))
            return Outcome::Skipped;
        // Some save numbers stand for a movie instead of a saved game: movie slot 2 asks for movie
        // 4 + 2 = 6, and nothing is loaded.
        if (const std::optional<std::uint64_t> movie =
                Movies::SavepointMovieSlot(static_cast<std::int32_t>(command.second))) {
            Movies::RequestMovieById(1, 4 + static_cast<std::int32_t>(*movie), true, false);
            // The running queue was swapped out, so this lands in the new one and survives the
            // Stops below; the page goes back at the next execution.
            Command::Post(Command::Action(MenuAction::GoBack));
        } else if (Request(LoadRequest, command.first)) {
            CloseAndEndMusic();
        }
        return Outcome::Stops;
    }
    case CommandKind::SaveGameToSlot:
        if (!s.IdleOn(SaveMenuId))
            return Outcome::Skipped;
        if (Request(SaveRequest, command.first)) {
            c.menuPause = false;
            CloseWithSound(true);
        }
        return Outcome::Stops;
    case CommandKind::AnswerScript: {
        const int answer = static_cast<int>(command.second);
        if (s.overlay || !s.page || !IsScriptMenuId(s.current) || s.state != TransitionState::Idle ||
            !(answer == 1 || answer == 2 || (answer == 3 && s.current == 46)))
            return Outcome::Skipped;
        if (!AnswerScriptRequest(static_cast<std::uint32_t>(command.first), answer))
            return Outcome::Continues;
        // Pages 44 and 45 return to the page on top of the back stack, if there is one; otherwise
        // the answer closes the menus.
        if ((s.current == 44 || s.current == 45) && !c.backStack.empty())
            OpenMenu(c.backStack.back(), OpenMode::Back);
        else
            CloseWithSound(true);
        return Outcome::Stops;
    }
    case CommandKind::ShowPopup:
        if (!s.page || s.state != TransitionState::Idle)
            return Outcome::Skipped;
        // A popup of a page replaced since it was posted would run that page's actions over the new one.
        if (command.pageSerial != PageSerial())
            return Outcome::Skipped;
        if (UI::ShowPopup(std::move(command.popup), run.pointer)) {
            PlayMenuEventSound(3);
            UpdateCaptureMode();
            PlayMenuEventSound(2);
            run.result = true;
        }
        return Outcome::Continues;
    case CommandKind::OpenUrl: {
        std::string error;
        // Opening a URL changes no menu, so there is no state check and a failure is only logged.
        if (!(urlOpener ? urlOpener : SystemUrlOpener)(command.text, error))
            Log::ErrorFormatted("ui: unable to open '%s': %s", command.text.c_str(), error.c_str());
        return Outcome::Continues;
    }
    case CommandKind::SoloRace:
        if (!s.IdleOn(4))
            return Outcome::Skipped;
        if (!Multiplayer::StartSoloRace(command.text, command.text2))
            return Outcome::Continues;
        if (!StartMap(Multiplayer::CourseMapNumber()))
            Multiplayer::EndMultiplayer();
        return Outcome::Stops;
    case CommandKind::SwitchCampaign:
        if (!s.page || (s.current != 0 && s.current != 1) || s.state != TransitionState::Idle)
            return Outcome::Skipped;
        // This goes to the program through a runtime hook, not to the scripts as a request, so
        // there is no refusal to wait for.
        if (Core::Hooks().requestCampaignSwitch)
            Core::Hooks().requestCampaignSwitch(static_cast<int>(command.first), std::move(command.wide));
        CloseAndEndMusic();
        return Outcome::Stops;
    case CommandKind::Empty:
        return Outcome::Skipped;
    }
    return Outcome::Skipped;
}

// After a ClosePopup the page below fades in again.
void RevealAfterPopup() {
    ControllerState& c = Controller();
    if (Audio::Session::IsReady())
        PlaySlotSound(1, Core::CurrentGame() == 2 ? ThirdGameBackSlotSound : CloseSlotSound);
    // Starting at zero in the Revealing state makes the page below fade in from nothing, and
    // events left from the popup are dropped so that they do not reach it.
    c.fade = 0.0f;
    c.state = TransitionState::Revealing;
    c.events.clear();
    UpdateCaptureMode();
    if (c.overlay || c.page)
        PlayMenuEventSound(2);
}

} // namespace

// Defined here because the header only declares Popup, and destroying a unique_ptr needs the
// complete type.
Command::Command() = default;
Command::~Command() = default;

Command::Command(Command&& other) noexcept {
    MoveFrom(other);
}

Command& Command::operator=(Command&& other) noexcept {
    // Without the check, assigning a command to itself would destroy its own popup.
    if (this != &other) {
        popup.reset();
        MoveFrom(other);
    }
    return *this;
}

void Command::MoveFrom(Command& other) {
    // Empty makes Run skip a moved-from command; pageSerial travels along so that a popup stays
    // tied to its page when the queue's vector grows.
    kind = std::exchange(other.kind, CommandKind::Empty);
    first = other.first;
    second = other.second;
    pageSerial = other.pageSerial;
    popup = std::move(other.popup);
    text = std::move(other.text);
    text2 = std::move(other.text2);
    wide = std::move(other.wide);
}

namespace {

Command Make(CommandKind kind, std::int64_t first = 0, std::int64_t second = 0) {
    Command command;
    command.kind = kind;
    command.first = first;
    command.second = second;
    return command;
}

} // namespace

Command Command::Action(MenuAction action) {
    return Make(CommandKind::Action, static_cast<std::int64_t>(action));
}
Command Command::OpenPage(int id) {
    return Make(CommandKind::OpenPage, id);
}
Command Command::OpenPageReset(int id) {
    return Make(CommandKind::OpenPageReset, id);
}
Command Command::RebuildPage() {
    return Make(CommandKind::RebuildPage);
}
Command Command::StartNewGame(int difficulty) {
    return Make(CommandKind::StartNewGame, difficulty);
}
Command Command::LoadMap(int mapNumber, int raceMode) {
    return Make(CommandKind::LoadMap, mapNumber, raceMode);
}
Command Command::LoadSavedGame(int slot, int saveNumber) {
    return Make(CommandKind::LoadSavedGame, slot, saveNumber);
}
Command Command::SaveGameToSlot(int slot) {
    return Make(CommandKind::SaveGameToSlot, slot);
}
Command Command::AnswerScript(std::uint32_t token, int answer) {
    return Make(CommandKind::AnswerScript, token, answer);
}
Command Command::ShowPopup(std::unique_ptr<UI::Popup> popup) {
    Command command = Make(CommandKind::ShowPopup);
    command.popup = std::move(popup);
    return command;
}
Command Command::OpenUrl(std::string url) {
    Command command = Make(CommandKind::OpenUrl);
    command.text = std::move(url);
    return command;
}
Command Command::SoloRace(std::string courseId, std::string second) {
    Command command = Make(CommandKind::SoloRace);
    command.text = std::move(courseId);
    command.text2 = std::move(second);
    return command;
}
Command Command::SwitchCampaign(int campaign, std::wstring profileName) {
    Command command = Make(CommandKind::SwitchCampaign, campaign);
    command.wide = std::move(profileName);
    return command;
}

void Command::Post(Command&& command) {
    Command taken(std::move(command));
    // The serial is taken at posting, not when the popup is built. A popup posted at serial 7 is
    // skipped if a RebuildPage ahead of it in the queue has raised the serial to 8.
    if (taken.kind == CommandKind::ShowPopup)
        taken.pageSerial = PageSerial();
    Controller().commands.push_back(std::move(taken));
}

void PostBackAction() {
    Command::Post(Command::Action(MenuAction::GoBack));
}

void PostClosePopup() {
    Command::Post(Command::Action(MenuAction::ClosePopup));
}

std::uint64_t& PageSerial() {
    static std::uint64_t serial = 0;
    return serial;
}

bool ExecuteCommands(UI::Point canvasPointer) {
    ControllerState& c = Controller();
    if (c.commands.empty())
        return false;
    // Commands call into pages, which may change their widgets' layout fields directly.
    UI::InvalidateLayout();
    InvalidatePageLayout();
    std::vector<Command> queue;
    // The swap leaves the controller an empty queue, so a command may post others without
    // disturbing the loop over this one.
    queue.swap(c.commands);
    Execution run{canvasPointer};
    Snapshot snapshot = Take();
    for (Command& command : queue) {
        const Outcome outcome = Run(command, snapshot, run);
        if (outcome == Outcome::Stops) {
            run.result = true;
            // The commands after it are destroyed without running.
            return true;
        }
        // A skipped command changed nothing, so the old snapshot still holds.
        if (outcome == Outcome::Continues)
            snapshot = Take();
    }
    // Reached only if no command stopped the queue. A popup opened later in the same queue, or a
    // page change in progress, takes precedence over the reveal.
    if (run.popupClosed && !c.overlay && c.state == TransitionState::Idle)
        RevealAfterPopup();
    return run.result;
}

bool StartMap(int mapNumber) {
    if (!Request(StartMapRequest, mapNumber))
        return false;
    // The page is asked about its sounds before CloseMenus takes it away; a refused request has
    // returned by now with the menus untouched.
    const UI::Page* target = TargetPage();
    if (target && target->PlaysMenuSounds() && Audio::Session::IsReady())
        PlaySlotSound(1, Core::CurrentGame() == 2 ? ThirdGameCloseSlotSound : CloseSlotSound);
    CloseMenus();
    EndMenuMusic();
    return true;
}

UrlOpener SetUrlOpenerForTesting(UrlOpener opener) {
    return std::exchange(urlOpener, opener);
}

} // namespace Engine::Menu
