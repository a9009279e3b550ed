// The menu commands: widgets never change pages or start game actions themselves; a button's action posts
// a command, and the controller runs the queue at fixed points of its tick, so a page is never destroyed
// while one of its own actions runs. A command checks that the menus are still in the state it belongs to
// and is dropped otherwise. Game actions go to the scripts' menu controllers as numbered requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Engine::UI {
class Popup;
struct Point;
} // namespace Engine::UI

namespace Engine::Menu {

enum class CommandKind : std::uint8_t {
    Action = 0,
    OpenPage = 1,
    OpenPageReset = 2,
    RebuildPage = 3,
    StartNewGame = 4,
    LoadMap = 5,
    LoadSavedGame = 6,
    SaveGameToSlot = 7,
    AnswerScript = 8,
    ShowPopup = 9,
    OpenUrl = 10,
    SoloRace = 11,
    SwitchCampaign = 12,
    Empty = 255, // moved from
};

enum class MenuAction : int {
    GoBack = 0,
    PlayCredits = 1,
    Retry = 2,
    GameOverExit = 3,
    LeaveSaveMenu = 4,
    ResumeGame = 5,
    OpenNavMap = 6,
    QuitToMainMenu = 7,
    ClosePopup = 8,
    StartRace = 9,
    ReturnToMaps = 10,
};

// The scripts' menu-controller requests (in-game: 0, 6, 7, 20, 3004; front end: 21, 999, 1001, 2007).
inline constexpr std::uint32_t LeaveLevelRequest = 0;
inline constexpr std::uint32_t RetryRequest = 6;
inline constexpr std::uint32_t LeaveSaveMenuRequest = 7;
inline constexpr std::uint32_t SaveRequest = 20;
inline constexpr std::uint32_t LoadRequest = 21;
inline constexpr std::uint32_t NewGameRequest = 999;
inline constexpr std::uint32_t StartMapRequest = 1001;
inline constexpr std::uint32_t CreditsRequest = 2007;
inline constexpr std::uint32_t NavMapRequest = 3004;

// One command: the kind and its payload (first and second numbers, the popup, the texts).
class Command {
public:
    Command();
    ~Command();
    // Takes the payload by kind; the source is left with kind Empty.
    Command(Command&& other) noexcept;
    Command& operator=(Command&& other) noexcept;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    static Command Action(MenuAction action);
    static Command OpenPage(int id);
    static Command OpenPageReset(int id);
    static Command RebuildPage();
    static Command StartNewGame(int difficulty);
    static Command LoadMap(int mapNumber, int raceMode);
    static Command LoadSavedGame(int slot, int saveNumber);
    static Command SaveGameToSlot(int slot);
    static Command AnswerScript(std::uint32_t token, int answer);
    static Command ShowPopup(std::unique_ptr<UI::Popup> popup);
    static Command OpenUrl(std::string url);
    static Command SoloRace(std::string courseId, std::string second);
    static Command SwitchCampaign(int campaign, std::wstring profileName);

    // Appends the command to the controller's queue (a command posted while the queue runs lands in the
    // fresh queue and runs at the next execution point).
    static void Post(Command&& command);
    // Move construction by kind.
    void MoveFrom(Command& other);

    CommandKind kind = CommandKind::Empty;
    std::int64_t first = 0;  // action, menu id, difficulty, map number, slot, token, campaign
    std::int64_t second = 0; // race mode, save number, answer
    std::unique_ptr<UI::Popup> popup;
    std::string text;  // the URL, the course id
    std::string text2; // the solo race's second text
    std::wstring wide; // the profile name
    // ShowPopup: the serial of the page that was open when it was posted (the popup is dropped when that
    // page has been replaced since).
    std::uint64_t pageSerial = 0;
};

// Posts the back action (Action GoBack).
void PostBackAction();
// Posts the close-popup action (Action ClosePopup).
void PostClosePopup();

// Runs the queue; true when a command changed the menus (the tick then drops the frame's other events).
bool ExecuteCommands(UI::Point canvasPointer);

// Request 1001 with the map number; on acceptance the close sound, CloseMenus and the end of the menu
// music. False when the request is refused.
bool StartMap(int mapNumber);

// The URL opener: true when opened, else false with the error text. Tests install their own (none
// starts a browser); null restores the system's. Returns the previous one.
using UrlOpener = bool (*)(const std::string& url, std::string& error);
UrlOpener SetUrlOpenerForTesting(UrlOpener opener);

// The serial of the open page, raised whenever the page is replaced or closed.
std::uint64_t& PageSerial();

} // namespace Engine::Menu
