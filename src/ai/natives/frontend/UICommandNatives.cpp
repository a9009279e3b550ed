// The natives between the scripts and the menus: the answer of a script's menu request, the numbered UI
// commands (menus, the save page, the return to the front end, the third game's race commands and its
// chariot-race result), the third game's string-table message, and the save-failed and load-failed
// messages that each poll the request they started.
#include "ai/natives/frontend/FrontendNativeRows.h"

#include "ai/machine/Fatal.h"
#include "ai/natives/Adapter.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "input/StepReplay.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "multiplayer/RaceUiCalls.h"
#include "profiles/ProfileList.h"
#include "profiles/RaceRecords.h"
#include "resources/GameResourceLoader.h"
#include "text/TextReferences.h"
#include "world/containers/CurrentWorld.h"

#include <utility>

namespace Engine::AI::Natives {
namespace {

// The race commands of the third game's scripts come in this group.
constexpr std::int32_t RaceCommandGroup = 0x44560001;
constexpr int GameOverMenu = 14;
constexpr int RaceResultMenu = 15;
constexpr int LoadGameMenu = 10;
constexpr int LoadFailedMenu = 11;
constexpr int SaveFailedMenu = 20;
// Page 0 is a real page, which is why ReturnToFrontEnd takes only a negative number as no page.
constexpr int ProfileMenu = 0;
constexpr int NoProfilesMenu = 1;
constexpr int GameOverSound = 10;
constexpr int SaveClosedSound = 7;
constexpr std::int32_t SavePageOpened = 22;
constexpr std::int32_t StringTableMessageShown = 9;

// Whether the save-failed message was opened from the in-game state (its answer then closes the menus).
bool saveFailedInGame = false;

// The request of that token was answered (it is the current one and no longer pends).
bool Answered(std::uint32_t token) {
    const Menu::ScriptRequest& r = Menu::ScriptRequests();
    // An answer of 0 counts as none. A token that a newer request has replaced is neither answered
    // nor pending, and the two message natives rely on that to notice a lost request.
    return token == r.token && !r.pending && r.answer != 0;
}

bool StillPending(std::uint32_t token) {
    const Menu::ScriptRequest& r = Menu::ScriptRequests();
    return token == r.token && r.pending;
}

// Scripts carry the token as a signed number; the bits are unchanged, and GetMenuRequestResult
// casts them back before comparing.
std::int32_t AsToken(std::uint32_t token) {
    return static_cast<std::int32_t>(token);
}

// The third game's chariot race finished: its result is recorded, then the result page opens for a new
// request.
void FinishChariotRace() {
    Profiles::FinishChariotRace();
    // The new request's token is not passed on: command 10010 answers 0, so the script gets
    // nothing to poll with.
    Menu::OpenMenuForScript(RaceResultMenu);
}

std::int32_t GetMenuRequestResult(std::int32_t token) {
    const auto t = static_cast<std::uint32_t>(token);
    const Menu::ScriptRequest& r = Menu::ScriptRequests();
    // Only the current request can be read. A token outside the script range or one already
    // replaced gives 0, which a script cannot tell from a request still without an answer.
    if (t < Menu::FirstScriptToken || t > Menu::LastScriptToken || t != r.token)
        return 0;
    return r.answer;
}

std::int32_t ExecuteUICommand(std::int32_t message, std::int32_t arg) {
    const int game = Core::CurrentGame();
    // This test must stay ahead of the switch, because race commands reuse the small numbers:
    // message 4 with this argument goes to the race and does not return to the front end.
    if (game == 2 && arg == RaceCommandGroup)
        return Multiplayer::HandleRaceUiEvent(static_cast<std::uint32_t>(message), World::CurrentWorldKey());
    Menu::ControllerState& c = Menu::Controller();
    switch (message) {
    case 1:
        Menu::CloseInGameMenu(true);
        return 1;
    // Outside the third game this command does nothing, and the answer is 0 either way.
    case 3:
        if (game == 2) {
            if (arg != 0)
                Menu::CloseWithSound(true);
            else
                Menu::CloseAfterTransition();
        }
        return 0;
    case 4:
        ReturnToFrontEnd();
        return 4;
    case 5:
        Menu::OpenInGameMenu();
        return 5;
    // During a tracked race this command retries the level, unless the race is over, and answers
    // 0. Otherwise the game-over page opens, with its sound only if it really opened, and the
    // answer is 6 even when it did not.
    case 6:
        if (game == 2 && Multiplayer::RaceTrackerActive()) {
            if (!Multiplayer::RaceIsOver())
                Menu::RetryLevel();
            return 0;
        }
        if (Menu::OpenMenu(GameOverMenu, Menu::OpenMode::Forward))
            Menu::PlayMenuEventSound(GameOverSound);
        return 6;
    case 7:
        return Menu::OpenSaveMenu(0) ? SavePageOpened : 0;
    // This and the next three commands answer with a request token, which the script then polls
    // through native 16185.
    case 13:
        return AsToken(Menu::OpenMenuForScript(44));
    case 37:
        return AsToken(Menu::OpenMenuForScript(45));
    case 40:
        return AsToken(Menu::OpenMenuForScript(18));
    case 41:
        return AsToken(Menu::OpenMenuForScript(19));
    // Accepted without effect. It needs its own case because the default ends the program.
    case 45:
        return 0;
    case 78:
        return 78;
    case 80:
        Menu::EndMenuMusic();
        return 0;
    // 85 sets the flag and 84 clears it; both answer with their own number.
    case 84:
    case 85:
        c.inGameRegionFlag = message == 85;
        return message;
    case 10010:
        if (game == 2)
            FinishChariotRace();
        return 0;
    // No return follows because the report never comes back. Any further command a script may send
    // needs a case above.
    default:
        ReportUnsupportedUICommand(message, arg);
    }
}

std::int32_t ShowStringTableMessage(StringRef ref) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    std::string text;
    // The text stays empty without a loader, for the key 0xFFFFFFFF or when the table has no such
    // entry, and the message is still tried with that empty text.
    if (loader && ref.key != 0xFFFFFFFFu)
        if (std::optional<std::string> entry = Engine::Text::StringTableEntry(ref.key, ref.index, *loader))
            text = Engine::Text::ExpandTextReferences(*entry, *loader);
    // An open menu is tested first, so the message never opens over one; the script then gets 0.
    if (Menu::IsActive() || !Menu::OpenTutorial(std::move(text), {}))
        return 0;
    return StringTableMessageShown;
}

// Made to be called repeatedly. The first call opens the message and stores its token in the menu
// controller, later calls answer 0 while it pends, and the call that finds it answered gives 1 and
// clears the token, so the next call starts afresh.
std::int32_t ShowSaveFailedMessage(std::int32_t close) {
    Menu::ControllerState& c = Menu::Controller();
    std::uint32_t& token = c.saveFailedToken;
    if (token != 0) {
        if (Answered(token)) {
            token = 0;
            // Reading the flag also clears it, so it cannot carry over to the next message. The
            // menu, pause and delayed-exit fields are then reset by hand after the close.
            if (std::exchange(saveFailedInGame, false)) {
                Input::SuppressHeldInputs();
                Menu::CloseWithSound(true);
                c.inGameMenuOpen = false;
                c.menuPause = false;
                c.delayedExitRunning = false;
                c.delayedExitSeconds = 0.0f;
            }
            return 1;
        }
        if (StillPending(token))
            return 0;
        // Reached when the request was replaced or ended without an answer. The token is
        // forgotten, and the same call goes on as if none had been opened.
        token = 0;
    }
    // Looked at only when no request is waiting: a non-zero close during a pending message still
    // gets 0.
    if (close != 0) {
        Menu::PlayMenuEventSound(SaveClosedSound);
        Menu::CloseInGameMenu(true);
        return 1;
    }
    // Read before the message opens, so that it describes the state the message was opened from.
    saveFailedInGame = Menu::IsInGameMenuContext();
    token = Menu::OpenMenuForScript(SaveFailedMenu);
    return 0;
}

// Polled like ShowSaveFailedMessage, but an answer leads on to the load page instead of closing
// the menus.
std::int32_t ShowLoadFailedMessage() {
    std::uint32_t& token = Menu::Controller().loadFailedToken;
    if (token != 0) {
        if (Answered(token)) {
            token = 0;
            Menu::OpenMenu(LoadGameMenu, Menu::OpenMode::Forward);
            return 1;
        }
        if (StillPending(token))
            return 0;
        token = 0;
    }
    token = Menu::OpenMenuForScript(LoadFailedMenu);
    // A token of 0 means that no request was made; the question flag is then left alone, and the
    // next call tries to open the message again.
    if (token != 0)
        Menu::ScriptRequests().saveQuestion = false;
    return 0;
}

constexpr NativeRow UICommandTable[] = {
    Row<GetMenuRequestResult>(16185),          Row<ExecuteUICommand>(16186),
    Row<ShowStringTableMessage>(16187, Game2), Row<ShowSaveFailedMessage>(16503),
    Row<ShowLoadFailedMessage>(16504),
};

} // namespace

void ReturnToFrontEnd() {
    Menu::ControllerState& c = Menu::Controller();
    // The request is cleared before the map is started, so it gets one attempt. If StartMap fails,
    // control falls through to the pages below with the music already stopped.
    if (const std::int32_t request = std::exchange(c.frontEndRequest, 0); request != 0) {
        Menu::StopMenuMusic();
        if (Menu::StartMap(request))
            return;
    }
    // A pending race return comes first, then the main menu if its flag is set; the profile pages
    // come last, chosen by whether any profile was found.
    int page = Multiplayer::PendingReturnMenu();
    if (page < 0)
        page = c.mainMenuFlag ? Menu::MainMenuId
                              : (Profiles::DiscoveredProfiles().empty() ? NoProfilesMenu : ProfileMenu);
    // The music plays on if the page does not open.
    if (Menu::OpenMenu(page, Menu::OpenMode::Forward))
        Menu::StopMenuMusic();
}

void ReportUnsupportedUICommand(std::int32_t message, std::int32_t arg) {
    const std::string line = Log::Format("ExecuteUICommand: unsupported AI message %d (0x%X), arg %d",
                                         message, static_cast<unsigned>(message), arg);
    // Logged first, since the next call does not return.
    Log::Critical(line);
    EndAfterFatalLine(line.c_str());
}

NativeRows UICommandRows() {
    return UICommandTable;
}

} // namespace Engine::AI::Natives
