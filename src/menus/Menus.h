// The menus as the shell sees them: the controller that owns the open page and its popup overlay, the
// page changes with their fades, the back stack of menu ids, the queued input events and commands, the
// pointer, and the menu-side game state (the in-game menu, the menus' pause, the delayed exit).
//
// The frame calls Tick once a frame while no movie plays, the event pump hands every event to
// QueueInputEvent, and both renderers call Draw (menus/MenuDraw.h). Pages change only through OpenMenu, the
// menu commands (menus/MenuCommands.h) and the close operations below. Main thread only.
#pragma once

#include "core/platform/Events.h"
#include "menus/MenuCommands.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace Engine::UI {
class Page;
}

namespace Engine::Menu {

enum class OpenMode : int {
    Forward = 0, // pushes the id being left
    Back = 1,    // removes the top of the back stack
    Reset = 2,   // empties the back stack
};

enum class TransitionState : int {
    Idle = 0,
    Opening = 1,   // fading the old page out
    Revealing = 2, // fading the new page in
    Closing = 3,   // fading out before closing
};

// An input event kept for the page until the next tick; text input keeps its text inside the record.
using QueuedEvent = Platform::Event;

struct TutorialTiming {
    double seconds = 0.0;
    bool autoClose = false;
};

// The menu ids the controller's rules name.
inline constexpr int MainMenuId = 2;
inline constexpr int InGameMenuId = 12;
inline constexpr int SaveMenuId = 17;
inline constexpr int TutorialId = 43;
inline constexpr int LastMenuId = 46;

struct ControllerState {
    ControllerState();
    ~ControllerState();
    ControllerState(ControllerState&&) noexcept;
    ControllerState& operator=(ControllerState&&) noexcept;

    std::unique_ptr<UI::Page> page; // the open page
    // A popup page over the open page: while it exists it takes input, update, layout, capture mode and
    // the menu sounds, and no page change starts.
    std::unique_ptr<UI::Page> overlay;
    int currentId = 0; // the menu id of the open page
    int pendingId = 0; // the menu id of the change in progress
    OpenMode openMode = OpenMode::Forward;
    TransitionState state = TransitionState::Idle;
    float fade = 0.0f; // page opacity 0..1
    // The menus' resource loader; while it is absent no page opens and nothing is drawn.
    Resource::GameResourceLoader* menuLoader = nullptr;
    std::vector<int> backStack;
    std::vector<QueuedEvent> events;
    std::vector<Command> commands;
    std::string tutorialText; // moved out by the page factory
    double tutorialTimeLeft = 0.0;
    bool tutorialAutoClose = false;
    float pointerX = 0.0f; // window pixels, as last set by the menus
    float pointerY = 0.0f;
    bool pointerVisible = false;
    bool pointerHiddenByCapture = false; // hidden by a capture mode 3, shown again afterwards
    bool mouseInUse = false;             // the last input came from the mouse (start-up: no gamepad open)
    bool textInputActive = false;
    // A popup overlay was opened: the pointer returns to savedPointer (canvas units) once it is gone.
    bool restorePointer = false;
    float savedPointer[2] = {};
    // A page-shown, focus or change sound played in this tick: focus (event 0) and hover sounds wait.
    bool pageShownSound = false;
    // The remembered position of the gallery of kind 4 (cleared at start-up).
    std::uint64_t galleryPosition[2] = {};

    // The menu-side game state.
    bool inGameMenuOpen = false; // the in-game menu is open; the game is paused by it
    bool menuPause = false;      // the menus hold the world still (the frame's step mode)
    bool reopenAfterMap = false; // reopen the in-game menu once the map screen is gone
    float delayedExitSeconds = 0.0f;
    bool delayedExitRunning = false;
    std::int32_t saveRequestFlags = 0;
    std::uint32_t loadFailedToken = 0;
    std::uint32_t saveFailedToken = 0;
    // Kept for the scripts' UI commands: the in-game menu's region flag, the front-end request value and
    // the main-menu flag.
    bool inGameRegionFlag = false;
    std::int32_t frontEndRequest = 0;
    bool mainMenuFlag = false;
};

ControllerState& Controller();

// The region whose texts the menus show, as the scripts set it (-1: none; the teardown sets it back).
int& Region();

// Starts a page change; false (nothing changed) without the menu loader, with an overlay, during a change,
// or for the id of the open page.
bool OpenMenu(int id, OpenMode mode);
// Closes everything at once and resets the controller (a pending script request is cancelled).
void CloseMenus();
// The close sound of the overlay, else the page (when withSound), then CloseMenus.
void CloseWithSound(bool withSound);
// Fades the overlay or page out, then closes the menus.
void CloseAfterTransition();
// Opens the tutorial page (id 43) with the text when no menu is active.
bool OpenTutorial(std::string text, TutorialTiming timing);
// The per-frame menu work with the frame's scaled seconds.
void Tick(float dt);
// The event pump's share: the mouse-or-gamepad bookkeeping, and the event kept for the page.
void QueueInputEvent(const Platform::Event& event);

// An overlay or a page exists, or a change is in progress.
bool IsActive();
// The page is the open page, with no overlay and no change.
bool IsTopPageIdle(const UI::Page* page);
// The in-game menu is open, or a menu 14 to 17 is open or being opened.
bool IsInGameMenuContext();
// A menu 5 to 9 is open or being opened.
bool IsMultiplayerMenuContext();

// The capture mode of the overlay or page while idle: 2 starts text input, 3 hides the pointer.
void UpdateCaptureMode();

} // namespace Engine::Menu
