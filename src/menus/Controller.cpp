/*
 * Runs the menus as one page with an optional overlay on top, all held in a single controller
 * state. Platform events are queued as they arrive; Tick then executes commands, lays out the
 * target, dispatches the events, advances the transition and updates the page. OpenMenu only
 * records the wanted page, and TransitionStep swaps it in once the old one has faded out. Layout
 * and capture mode are remembered between calls, so code that changes a page must call
 * InvalidatePageLayout or the old results stay in use.
 */
#include "menus/Menus.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Window.h"
#include "core/platform/TextInput.h"
#include "input/DeviceState.h"
#include "input/Input.h"
#include "menus/ControllerSteps.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/PageFactory.h"
#include "menus/ScriptMenus.h"
#include "subtitles/Subtitles.h"
#include "ui/widgets/Drawable.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/TreeWalks.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Engine::Menu {
namespace {

using Platform::EventKind;

constexpr int AxisThreshold = 8000;

// The pending id counts only during a transition because it keeps its value afterwards. While the
// old page fades out, both the old and the new id can match.
bool OpenOrOpening(int low, int high) {
    const ControllerState& c = Controller();
    if (c.page && c.currentId >= low && c.currentId <= high)
        return true;
    return (c.state == TransitionState::Opening || c.state == TransitionState::Revealing) &&
           c.pendingId >= low && c.pendingId <= high;
}

void CancelPageInteraction(UI::Page& page) {
    UI::CancelInteractionOfList(page.Widgets());
}

// Stacks 2, 30, 3 under a multiplayer page the game opens with nothing open, so that Back leads through
// the main menu, the extra features and the multiplayer root.
constexpr int MultiplayerBackPath[] = {2, 30, 3};

// Must run before currentId is replaced, since Forward pushes the page being left: opening 30 from
// 2 pushes 2, and a later Back pops it.
void UpdateBackStack(ControllerState& c) {
    switch (c.openMode) {
    case OpenMode::Back:
        if (!c.backStack.empty())
            c.backStack.pop_back();
        break;
    case OpenMode::Reset:
        c.backStack.clear();
        break;
    case OpenMode::Forward:
        if (c.page)
            c.backStack.push_back(c.currentId);
        break;
    }
    if (!c.page && (c.pendingId == 9 || c.pendingId == 4) && c.backStack.empty())
        c.backStack.assign(std::begin(MultiplayerBackPath), std::end(MultiplayerBackPath));
}

// The page-shown sound of a new page: cue 2 in the first two games, the slot sound in the third.
void PlayPageShownSound(const UI::Page* page) {
    if (!page || !page->PlaysMenuSounds() || !Audio::Session::IsReady())
        return;
    Controller().pageShownSound = true;
    if (Core::CurrentGame() == 2)
        PlaySlotSound(1, PageShownSlotSound);
    else
        PlayMenuCue(2);
}

// Mouse motion is not queued, as Tick reads the pointer position itself. Gamepad input counts only
// from the open gamepad, but a removal passes for any id.
bool IsQueuedKind(const Platform::Event& event) {
    switch (event.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp:
    case EventKind::TextInput:
    case EventKind::MouseButtonDown:
    case EventKind::MouseButtonUp:
    case EventKind::MouseWheel:
    case EventKind::WindowFocusLost:
    case EventKind::GamepadRemoved:
        return true;
    case EventKind::GamepadAxisMotion:
    case EventKind::GamepadButtonDown:
    case EventKind::GamepadButtonUp:
        return Input::IsOpenGamepad(event.joystickId);
    default:
        return false;
    }
}

// Decides whether the mouse or the gamepad drives the pointer. Small stick movement up to the
// threshold does not take it from the mouse, and a removed gamepad hands it back only when none is
// left open.
void TrackMouseInUse(const Platform::Event& event) {
    ControllerState& c = Controller();
    switch (event.kind) {
    case EventKind::MouseMotion:
        if (event.xrel != 0.0f || event.yrel != 0.0f)
            c.mouseInUse = true;
        break;
    case EventKind::MouseButtonDown:
    case EventKind::MouseButtonUp:
    case EventKind::MouseWheel:
        c.mouseInUse = true;
        break;
    case EventKind::GamepadAxisMotion:
        if (Input::IsOpenGamepad(event.joystickId) &&
            std::abs(static_cast<int>(event.axisValue)) > AxisThreshold)
            c.mouseInUse = false;
        break;
    case EventKind::GamepadButtonDown:
    case EventKind::GamepadButtonUp:
    case EventKind::GamepadAdded:
        if (Input::IsOpenGamepad(event.joystickId))
            c.mouseInUse = false;
        break;
    case EventKind::GamepadRemoved:
        if (!Input::GamepadOpened())
            c.mouseInUse = true;
        break;
    default:
        break;
    }
}

void StopTextInputIfActive(ControllerState& c) {
    if (!c.textInputActive)
        return;
    Platform::StopTextInput(Platform::MainWindow());
    c.textInputActive = false;
}

// The tutorial page closes itself once its time is up, but not while a load, a popup, a change or a
// script question holds the menus.
void TickTutorial() {
    ControllerState& c = Controller();
    if (!c.tutorialAutoClose || !c.page || c.currentId != TutorialId || c.state != TransitionState::Idle ||
        c.overlay || ScriptRequests().pending || Core::App().loadingActive)
        return;
    // The clock counts microseconds, so a frame of 16667 takes about 0.0167 s off the time left.
    // The countdown stands still while the test above returns early.
    const double seconds = static_cast<double>(Core::Clock::Data().frameDelta) * 1e-6;
    c.tutorialTimeLeft -= std::max(seconds, 0.0);
    if (c.tutorialTimeLeft <= 0.0) {
        c.tutorialAutoClose = false;
        CloseAfterTransition();
    }
}

// The inputs of the last layout: a layout with the same inputs and nothing run on the page since (no
// event, command, update or change) would set the same state again, so it is skipped. An idle frame
// then lays its page out once, after the page's update.
struct LayoutMemo {
    const UI::Page* target = nullptr;
    // Goes up when a page is swapped or closed, so a new page that lands at the old one's address
    // does not match.
    std::uint64_t serial = 0;
    UI::Point pointer;
    bool pointerVisible = false;
    CanvasViewport viewport;
    bool valid = false;
};
LayoutMemo layoutMemo;

// The capture mode of the last query, kept while nothing ran on the pages (the same inputs as above).
struct CaptureMemo {
    const UI::Page* target = nullptr;
    std::uint64_t serial = 0;
    int mode = 0;
    bool valid = false;
};
CaptureMemo captureMemo;

bool LayoutIsFresh(const UI::Page& target);

// The page's capture mode; right after its layout the capturer is found without refreshing it again.
int TargetCaptureMode(UI::Page& target) {
    CaptureMemo& m = captureMemo;
    if (m.valid && m.target == &target && m.serial == PageSerial())
        return m.mode;
    int mode = 0;
    if (LayoutIsFresh(target)) {
        const UI::Drawable* capturer = UI::FindCapturer(target.Widgets());
        mode = capturer ? capturer->CaptureMode() : 0;
    } else {
        mode = target.CaptureMode();
    }
    m = {&target, PageSerial(), mode, true};
    return mode;
}

// Exact float comparison is enough: an unchanged window size yields the same viewport values, and
// a mismatch costs only one more layout.
bool SameLayoutInputs(const UI::Page* target, const CanvasFrame& canvas) {
    const LayoutMemo& m = layoutMemo;
    const CanvasViewport& v = canvas.viewport;
    return m.valid && m.target == target && m.serial == PageSerial() && m.pointer == canvas.pointer &&
           m.pointerVisible == Controller().pointerVisible && m.viewport.offsetX == v.offsetX &&
           m.viewport.offsetY == v.offsetY && m.viewport.scaleX == v.scaleX && m.viewport.scaleY == v.scaleY;
}

void RememberLayout(const UI::Page* target, const CanvasFrame& canvas) {
    layoutMemo = {target, PageSerial(), canvas.pointer, Controller().pointerVisible, canvas.viewport, true};
}

// Looser than SameLayoutInputs: pointer and viewport are left out, because the question is only
// whether the page has been laid out since something last ran on it.
bool LayoutIsFresh(const UI::Page& target) {
    return layoutMemo.valid && layoutMemo.target == &target && layoutMemo.serial == PageSerial();
}

// Hands the frame's events to the target until a command changes the menus.
void DispatchEvents(std::vector<QueuedEvent>& events, CanvasFrame& canvas) {
    for (QueuedEvent& event : events) {
        UI::Page* target = TargetPage();
        if (!target)
            return;
        // Navigate works on a copy, so that a move shows as a difference and the real pointer can
        // be warped after it.
        UI::Point pointer = canvas.pointer;
        if (target->Navigate(event, pointer)) {
            if (pointer != canvas.pointer) {
                WarpPointer(pointer, canvas.viewport, canvas.width, canvas.height);
                canvas.pointer = pointer;
            }
        } else {
            target->HandleEvent(event, canvas.pointer);
        }
        // A page's own event handling may change its widgets' layout fields directly.
        UI::InvalidateLayout();
        InvalidatePageLayout();
        // The remaining events were meant for the menus as they stood before the command, so they
        // are dropped.
        if (ExecuteCommands(canvas.pointer))
            return;
        // Laying out between events lets the next event of the same frame meet the widgets and
        // capture mode the last one left behind.
        LayoutPage(canvas);
        UpdateCaptureMode();
    }
}

} // namespace

// Defaulted here, where Page.h is included: destroying the owned page needs the complete type.
ControllerState::ControllerState() = default;
ControllerState::~ControllerState() = default;
ControllerState::ControllerState(ControllerState&&) noexcept = default;
ControllerState& ControllerState::operator=(ControllerState&&) noexcept = default;

ControllerState& Controller() {
    static ControllerState state;
    return state;
}

// Both memos go together, since whatever alters the layout can alter the capture mode as well.
void InvalidatePageLayout() {
    layoutMemo.valid = false;
    captureMemo.valid = false;
}

UI::Page* TargetPage() {
    ControllerState& c = Controller();
    return c.overlay ? c.overlay.get() : c.page.get();
}

CanvasFrame CurrentCanvas() {
    CanvasFrame canvas;
    MenuWindowSize(canvas.width, canvas.height);
    canvas.viewport = ComputeCanvasViewport(canvas.width, canvas.height);
    canvas.pointer = CanvasPointer(canvas.viewport, canvas.width, canvas.height);
    return canvas;
}

// A transition counts even without a page, so that Tick keeps running while the first menu opens
// from nothing.
bool IsActive() {
    const ControllerState& c = Controller();
    return c.overlay || c.page || c.state != TransitionState::Idle;
}

bool IsTopPageIdle(const UI::Page* page) {
    const ControllerState& c = Controller();
    // Without the null test, a null argument would match the controller's empty page pointer.
    return page && page == c.page.get() && !c.overlay && c.state == TransitionState::Idle;
}

bool IsInGameMenuContext() {
    return Controller().inGameMenuOpen || OpenOrOpening(14, 17);
}

bool IsMultiplayerMenuContext() {
    return OpenOrOpening(5, 9);
}

// Starts the change and returns false, with nothing altered, when an overlay is up, a transition
// runs or the page is already shown. The swap itself follows in a later TransitionStep.
bool OpenMenu(int id, OpenMode mode) {
    ControllerState& c = Controller();
    if (!c.menuLoader || c.overlay || c.state != TransitionState::Idle || (c.page && id == c.currentId))
        return false;
    if (c.page && c.currentId == TutorialId)
        c.tutorialAutoClose = false;
    InvalidatePageLayout();
    c.restorePointer = false;
    c.pendingId = id;
    c.openMode = mode;
    c.state = TransitionState::Opening;
    if (c.page)
        CancelPageInteraction(*c.page);
    // Input queued for the old page must not reach the new one.
    c.events.clear();
    // The state is no longer Idle, so this ends text input and gives back a pointer hidden by
    // capture.
    UpdateCaptureMode();
    // With nothing to fade out, a fade of 0 lets the next TransitionStep build the page at once.
    if (!c.page)
        c.fade = 0.0f;
    else if (c.page->PlaysMenuSounds())
        PlayMenuEventSound(mode == OpenMode::Back ? 4 : 3);
    return true;
}

// Closes at once, without a fade, and puts the controller back to Idle from whatever state it was
// in.
void CloseMenus() {
    ControllerState& c = Controller();
    InvalidatePageLayout();
    CancelScriptRequest();
    StopTextInputIfActive(c);
    c.events.clear();
    // Commands may own popups whose actions refer to the pages: they go first.
    std::vector<Command> commands = std::move(c.commands);
    c.commands.clear();
    // Destroyed from the local list, so a destructor that reaches the controller finds an empty
    // queue and not one being cleared.
    commands.clear();
    c.restorePointer = false;
    c.overlay.reset();
    c.page.reset();
    // Makes what was remembered about the destroyed pages stale.
    ++PageSerial();
    c.backStack.clear();
    c.tutorialText.clear();
    c.state = TransitionState::Idle;
    c.pendingId = 0;
    c.openMode = OpenMode::Forward;
    c.fade = 0.0f;
    c.pointerVisible = false;
    c.tutorialAutoClose = false;
    c.pointerHiddenByCapture = false;
}

void CloseWithSound(bool withSound) {
    if (withSound) {
        // The target decides whether a sound plays, so it is asked before CloseMenus destroys it.
        const UI::Page* target = TargetPage();
        if (target && target->PlaysMenuSounds() && Audio::Session::IsReady())
            PlaySlotSound(1, Core::CurrentGame() == 2 ? ThirdGameCloseSlotSound : CloseSlotSound);
    }
    CloseMenus();
}

// Also breaks off an opening or a reveal: the fade continues down from its present value. If
// nothing is shown yet, a pending opening is simply cancelled.
void CloseAfterTransition() {
    ControllerState& c = Controller();
    UI::Page* target = TargetPage();
    if (!target) {
        CloseMenus();
        return;
    }
    // A repeated call must not play the closing sound again.
    if (c.state == TransitionState::Closing)
        return;
    if (target->PlaysMenuSounds() && Audio::Session::IsReady()) {
        if (Core::CurrentGame() == 2)
            PlaySlotSound(1, ThirdGameCloseSlotSound);
        else
            PlayMenuCue(3);
    }
    CancelPageInteraction(*target);
    c.events.clear();
    std::vector<Command> commands = std::move(c.commands);
    c.commands.clear();
    commands.clear();
    c.state = TransitionState::Closing;
    UpdateCaptureMode();
}

bool OpenTutorial(std::string text, TutorialTiming timing) {
    ControllerState& c = Controller();
    // OpenMenu stands last, so it runs only when nothing is open, and a refusal leaves the text
    // and timing untouched. The page is built in a later TransitionStep, by which time the values
    // set below are in place.
    if (c.overlay || c.page || c.state != TransitionState::Idle || !OpenMenu(TutorialId, OpenMode::Forward))
        return false;
    c.tutorialText = std::move(text);
    c.tutorialTimeLeft = timing.seconds;
    c.tutorialAutoClose = timing.autoClose;
    return true;
}

// Mode 2 turns platform text input on and mode 3 hides the pointer. During a transition the mode
// stays 0, which ends both.
void UpdateCaptureMode() {
    ControllerState& c = Controller();
    int mode = 0;
    if (c.state == TransitionState::Idle)
        if (UI::Page* target = TargetPage())
            mode = TargetCaptureMode(*target);
    // The platform is called only when the wanted state differs from the current one, so starts
    // and stops stay paired.
    if ((mode == 2) != c.textInputActive) {
        if (mode == 2)
            Platform::StartTextInput(Platform::MainWindow());
        else
            Platform::StopTextInput(Platform::MainWindow());
        c.textInputActive = mode == 2;
    }
    if (mode == 3) {
        c.pointerVisible = false;
        // Remembers that capture hid the pointer. Only then is it shown again below, and Tick
        // leaves the mouse position alone meanwhile.
        c.pointerHiddenByCapture = true;
    } else if (c.pointerHiddenByCapture) {
        c.pointerVisible = true;
        c.pointerHiddenByCapture = false;
    }
}

namespace {

// Layout with the pointer, the children's refresh, and the last focus request of the target's widgets.
std::optional<UI::Point> LayOutAndTakeFocusRequest(UI::Page& target, const CanvasFrame& canvas) {
    const ControllerState& c = Controller();
    UI::PointerState state;
    state.pointer = canvas.pointer;
    state.pointerActive = c.pointerVisible;
    state.viewport = ViewportRect(canvas.viewport);
    target.Layout(state);
    target.UpdateTopLevelLayout();
    return UI::TakeFocusRequest(target.Widgets());
}

void LayOut(UI::Page& target, const CanvasFrame& canvas) {
    UI::PointerState state;
    state.pointer = canvas.pointer;
    state.pointerActive = Controller().pointerVisible;
    state.viewport = ViewportRect(canvas.viewport);
    target.Layout(state);
}

} // namespace

void LayoutPage(CanvasFrame& canvas) {
    ControllerState& c = Controller();
    UI::Page* target = TargetPage();
    if (!target)
        return;
    // The restore waits while an overlay is the target. The saved position is in canvas units, so
    // it still fits after the window changes size.
    if (target == c.page.get() && c.restorePointer) {
        c.restorePointer = false;
        canvas.pointer = {c.savedPointer[0], c.savedPointer[1]};
        WarpPointer(canvas.pointer, canvas.viewport, canvas.width, canvas.height);
    }
    if (SameLayoutInputs(target, canvas))
        return;
    if (const std::optional<UI::Point> request = LayOutAndTakeFocusRequest(*target, canvas)) {
        canvas.pointer = *request;
        WarpPointer(canvas.pointer, canvas.viewport, canvas.width, canvas.height);
        // The first layout used the old pointer, so the page is laid out again at the new one.
        // This pass takes no focus request, which limits a call to one such move.
        LayOut(*target, canvas);
    }
    RememberLayout(target, canvas);
}

void PlaceInitialPointer(CanvasFrame& canvas) {
    UI::Page* target = TargetPage();
    if (!target)
        return;
    // This layout is not remembered, so the LayoutPage that follows in the same Tick lays the page
    // out again.
    if (const std::optional<UI::Point> request = LayOutAndTakeFocusRequest(*target, canvas)) {
        canvas.pointer = *request;
        WarpPointer(canvas.pointer, canvas.viewport, canvas.width, canvas.height);
        return;
    }
    target->UpdateTopLevelLayout();
    const bool gamepad = Input::ActiveDevice() == Input::GamepadDevice;
    std::vector<UI::Rect> rects;
    UI::CollectBounds(target->Widgets(),
                      gamepad ? UI::BoundsFilter::GamepadFocusable : UI::BoundsFilter::Focusable, rects);
    // A page with nothing to focus leaves the pointer where it was.
    if (rects.empty())
        return;
    canvas.pointer = UI::RectCentre(rects.front());
    WarpPointer(canvas.pointer, canvas.viewport, canvas.width, canvas.height);
}

// Each call moves the fade by twice dt: with dt 0.1, a full fade-out takes five calls and the
// reveal another five.
void TransitionStep(float dt, CanvasFrame& canvas) {
    ControllerState& c = Controller();
    if (c.state != TransitionState::Idle)
        InvalidatePageLayout();
    switch (c.state) {
    case TransitionState::Closing:
        c.fade = std::max(c.fade - 2.0f * dt, 0.0f);
        // The clamp above yields exactly 0, so the equality test holds.
        if (c.fade == 0.0f)
            CloseMenus();
        return;
    case TransitionState::Opening: {
        c.fade = std::max(c.fade - 2.0f * dt, 0.0f);
        // The call that reaches 0 goes on to swap the pages, so no extra frame passes between
        // fade-out and swap.
        if (c.fade > 0.0f)
            return;
        UpdateBackStack(c);
        c.currentId = c.pendingId;
        // The new page is built before the old one is destroyed.
        std::unique_ptr<UI::Page> built = BuildPage();
        std::unique_ptr<UI::Page> old = std::exchange(c.page, std::move(built));
        ++PageSerial();
        old.reset();
        if (c.currentId == MainMenuId)
            EnsureMenuMusic();
        c.state = TransitionState::Revealing;
        PlaceInitialPointer(canvas);
        PlayPageShownSound(c.page.get());
        return;
    }
    case TransitionState::Revealing:
        c.fade = std::min(c.fade + 2.0f * dt, 1.0f);
        if (c.fade >= 1.0f) {
            c.state = TransitionState::Idle;
            // The capture mode was held at 0 during the transition, so the new page's own mode
            // takes effect here.
            UpdateCaptureMode();
        }
        return;
    case TransitionState::Idle:
        return;
    }
}

void QueueInputEvent(const Platform::Event& event) {
    // Runs before the filter, so the device in use is known even when no menu is open.
    TrackMouseInUse(event);
    ControllerState& c = Controller();
    if ((!c.overlay && !c.page) || c.state != TransitionState::Idle || c.delayedExitRunning ||
        !IsQueuedKind(event))
        return;
    // Earlier input is discarded and the focus loss itself is queued, which makes it the first
    // event the page sees next.
    if (event.kind == EventKind::WindowFocusLost)
        c.events.clear();
    c.events.push_back(event);
}

// The order matters: commands run first because they may replace the target, and events need a
// current layout to find their widgets. Commands queued by the page's update run in the same
// frame, followed by a last layout.
void Tick(float dt) {
    ControllerState& c = Controller();
    Subtitles::Update();
    c.pageShownSound = false;
    WatchMenuMusic();
    TickDelayedExit(dt);

    CanvasFrame canvas = CurrentCanvas();
    // With a gamepad the pointer stays where navigation put it. With the mouse, the canvas pointer
    // must be worked out again from the new position.
    if (c.mouseInUse && !c.pointerHiddenByCapture) {
        c.pointerX = Input::PointerX();
        c.pointerY = Input::PointerY();
        c.pointerVisible = true;
        canvas.pointer = CanvasPointer(canvas.viewport, canvas.width, canvas.height);
    }
    const bool changed = ExecuteCommands(canvas.pointer);
    if (!IsActive())
        return;
    LayoutPage(canvas);
    UpdateCaptureMode();

    std::vector<QueuedEvent> events;
    // Taken out even if a command has just changed the menus, in which case they are dropped.
    // Events queued during dispatch go to the emptied list and do not disturb the loop.
    events.swap(c.events);
    if (!changed)
        DispatchEvents(events, canvas);

    TickTutorial();
    TransitionStep(dt, canvas);
    LayoutPage(canvas);
    if (UI::Page* target = TargetPage()) {
        UI::FrameState frame;
        frame.pointer = canvas.pointer;
        frame.dt = dt;
        frame.pointerActive = c.pointerVisible;
        frame.realElapsed = static_cast<double>(Core::Clock::Data().frameDelta) * 1e-6;
        target->Update(frame);
        // The update may have changed any widget, so the layout below must not be skipped.
        InvalidatePageLayout();
    }
    ExecuteCommands(canvas.pointer);
    LayoutPage(canvas);
    UpdateCaptureMode();
    // The taken events' storage goes back to the queue, so that an idle frame allocates nothing.
    events.clear();
    // Swaps only into an empty queue, so no waiting event is lost, and only when the taken storage
    // is larger.
    if (c.events.empty() && c.events.capacity() < events.capacity())
        c.events.swap(events);
}

} // namespace Engine::Menu
