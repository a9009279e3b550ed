/*
 * Builds raw SDL events in memory and queues them with SDL_PushEvent, while the gamepad steps move
 * a VirtualGamepad and let SDL produce the controller events. Each step returns the script, so a
 * chain queues its events in call order. Take then drains SDL's queue through the engine's
 * PollEvent. That queue belongs to the whole process, so the constructor and the destructor both
 * flush it to keep one test's events out of the next.
 */
#include "support/EventScript.h"

#include "support/VirtualGamepad.h"

#include <SDL.h>

#include <cstring>

namespace Karnwick::Testing {
namespace {

// The whole union is zeroed first, so fields that a builder does not set, such as the window id or
// the key modifiers, read as 0 instead of stack garbage.
SDL_Event Blank(Uint32 type) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    event.common.timestamp = SDL_GetTicks();
    return event;
}

SDL_Event KeyEvent(Uint32 type, int scancode, bool repeat) {
    SDL_Event event = Blank(type);
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    // The key code comes from SDL's current keyboard layout, so the same scancode can give another
    // symbol on another layout.
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    return event;
}

SDL_Event ButtonEvent(Uint32 type, int button, float x, float y, int clicks) {
    SDL_Event event = Blank(type);
    event.button.button = static_cast<Uint8>(button);
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = static_cast<Uint8>(clicks);
    // SDL2 button events hold whole pixels, so positions are cut toward zero: 320.7 arrives as
    // 320.
    event.button.x = static_cast<Sint32>(x);
    event.button.y = static_cast<Sint32>(y);
    return event;
}

} // namespace

EventScript::EventScript() {
    // Pumping first moves waiting system events into the queue; the flush alone would drop just
    // those already there.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

EventScript::~EventScript() {
    // The controllers close before the flush, so anything SDL queues because of the close is
    // dropped too.
    for (_SDL_GameController* controller : controllers_)
        SDL_GameControllerClose(controller);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void EventScript::Push(void* sdlEvent) {
    // SDL copies the event into its queue, which is why the callers can pass the address of a
    // local.
    SDL_PushEvent(static_cast<SDL_Event*>(sdlEvent));
}

EventScript& EventScript::KeyDown(int scancode, bool repeat) {
    SDL_Event event = KeyEvent(SDL_KEYDOWN, scancode, repeat);
    Push(&event);
    return *this;
}

EventScript& EventScript::KeyUp(int scancode) {
    SDL_Event event = KeyEvent(SDL_KEYUP, scancode, false);
    Push(&event);
    return *this;
}

EventScript& EventScript::Key(int scancode) {
    return KeyDown(scancode).KeyUp(scancode);
}

// HeldKey(81, 2) queues a down, two repeats and an up, four events in all; with 0 repeats it is a
// plain press.
EventScript& EventScript::HeldKey(int scancode, int repeats) {
    KeyDown(scancode);
    for (int i = 0; i < repeats; ++i)
        KeyDown(scancode, true);
    return KeyUp(scancode);
}

EventScript& EventScript::MouseDown(int button, float x, float y, int clicks) {
    SDL_Event event = ButtonEvent(SDL_MOUSEBUTTONDOWN, button, x, y, clicks);
    Push(&event);
    return *this;
}

EventScript& EventScript::MouseUp(int button, float x, float y, int clicks) {
    SDL_Event event = ButtonEvent(SDL_MOUSEBUTTONUP, button, x, y, clicks);
    Push(&event);
    return *this;
}

EventScript& EventScript::Click(int button, float x, float y, int clicks) {
    return MouseDown(button, x, y, clicks).MouseUp(button, x, y, clicks);
}

EventScript& EventScript::MouseMove(float x, float y) {
    SDL_Event event = Blank(SDL_MOUSEMOTION);
    event.motion.x = static_cast<Sint32>(x);
    event.motion.y = static_cast<Sint32>(y);
    Push(&event);
    return *this;
}

EventScript& EventScript::Wheel(float amount, bool flipped) {
    SDL_Event event = Blank(SDL_MOUSEWHEEL);
    // The whole-step field loses fractions: an amount of 0.5 gives y = 0, and only preciseY still
    // carries the motion.
    event.wheel.y = static_cast<Sint32>(amount);
    event.wheel.preciseY = amount;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    Push(&event);
    return *this;
}

EventScript& EventScript::TextInput(const char* utf8) {
    SDL_Event event = Blank(SDL_TEXTINPUT);
    // Copies at most one byte less than the field holds, and the zeroed event supplies the
    // terminator; longer text is cut.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    Push(&event);
    return *this;
}

EventScript& EventScript::FocusLost() {
    SDL_Event event = Blank(SDL_WINDOWEVENT);
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(&event);
    return *this;
}

void EventScript::OpenController(VirtualGamepad& pad) {
    // SDL finds a controller by instance id only while it is open, so a pad that is already open
    // is not opened again. The list holds just the controllers opened here, which are the ones the
    // destructor closes.
    if (!SDL_GameControllerFromInstanceID(pad.Id())) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            // SDL opens by device index, a position in the current list, while the pad knows its
            // instance id, so the index has to be searched for.
            if (SDL_JoystickGetDeviceInstanceID(index) == pad.Id()) {
                if (_SDL_GameController* controller = SDL_GameControllerOpen(index))
                    controllers_.push_back(controller);
                break;
            }
        }
    }
}

EventScript& EventScript::PadButton(VirtualGamepad& pad, int button, bool down) {
    // Opening comes before the change of state, because SDL sends controller events only for an
    // open controller.
    OpenController(pad);
    pad.SetButton(button, down);
    pad.Update();
    return *this;
}

EventScript& EventScript::PadAxis(VirtualGamepad& pad, int axis, std::int16_t value) {
    OpenController(pad);
    pad.SetAxis(axis, value);
    pad.Update();
    return *this;
}

EventScript& EventScript::PadPress(VirtualGamepad& pad, int button) {
    return PadButton(pad, button, true).PadButton(pad, button, false);
}

std::vector<Engine::Platform::Event> EventScript::Take() {
    std::vector<Engine::Platform::Event> events;
    Engine::Platform::Event event;
    // An event without an engine kind is skipped and does not end the loop, so what was queued
    // behind it is still read. A second Take returns only what was queued since.
    while (Engine::Platform::PollEvent(event)) {
        if (event.kind != Engine::Platform::EventKind::None)
            events.push_back(event);
    }
    return events;
}

} // namespace Karnwick::Testing
