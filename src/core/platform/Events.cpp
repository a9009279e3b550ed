/*
 * Takes events off SDL's queue and turns them into the engine's flat Event record. PollEvent pulls
 * one SDL event and hands it to the one-argument TranslateEvent, which reads both clocks and calls
 * the three-argument form that does the conversion. That form works out the timestamp first, then
 * fills in just the fields that belong to the event's type, leaving the rest at their defaults.
 * Window and key events go through helpers, and gamepad codes through the lookups of
 * GamepadCodes.h.
 */
#include "core/platform/Events.h"

#include "core/platform/GamepadCodes.h"
#include "core/platform/Ticks.h"

#include <SDL.h>

#include <cstring>

namespace Engine::Platform {
namespace {

void TranslateWindowEvent(const SDL_WindowEvent& window, Event& event) {
    event.windowId = window.windowID;
    switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        event.kind = EventKind::WindowCloseRequested;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        event.kind = EventKind::WindowFocusGained;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        event.kind = EventKind::WindowFocusLost;
        break;
    // SDL2 sends this for resizes from outside the program, along with SIZE_CHANGED, which also
    // covers sizes the program sets itself. One drag of the window border can therefore produce
    // both engine kinds.
    case SDL_WINDOWEVENT_RESIZED:
        event.kind = EventKind::WindowResized;
        event.data1 = window.data1;
        event.data2 = window.data2;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // SDL2 reports every size change in window units; the pixel size is read from the window.
        event.kind = EventKind::WindowPixelSizeChanged;
        event.data1 = window.data1;
        event.data2 = window.data2;
        // The window-unit size set above stays as the fallback if the window is already gone.
        // Otherwise both numbers are overwritten with the window's size at translation time: 800 x
        // 600 units at a scale of 2 become 1600 x 1200.
        if (SDL_Window* sdlWindow = SDL_GetWindowFromID(window.windowID))
            SDL_GetWindowSizeInPixels(sdlWindow, &event.data1, &event.data2);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        event.kind = EventKind::WindowMinimized;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        event.kind = EventKind::WindowRestored;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        event.kind = EventKind::WindowShown;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        event.kind = EventKind::WindowHidden;
        break;
    // Other window events keep kind None, although windowId is already filled in.
    default:
        break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& key, Event& event) {
    event.kind = key.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
    event.windowId = key.windowID;
    event.scancode = key.keysym.scancode;
    event.keycode = key.keysym.sym;
    event.modifiers = key.keysym.mod;
    event.repeat = key.repeat != 0;
}

} // namespace

Event TranslateEvent(const SDL_Event& sdl, std::uint64_t nowNs, std::uint32_t nowMs) {
    Event event;
    if (sdl.common.timestamp != 0) {
        // The age survives the 49-day wrap of SDL2's 32-bit millisecond stamps; a stamp ahead of now
        // counts as age 0.
        const auto ageMs = static_cast<std::int32_t>(nowMs - sdl.common.timestamp);
        // With stamp 0xFFFFFFF0 and nowMs 0x10 the unsigned difference is 0x20, so the event is 32
        // ms old and 32,000,000 ns are taken off nowNs. With stamp 1005 and nowMs 1000 the signed
        // result is -5, which becomes age 0.
        const std::uint64_t ageNs = ageMs > 0 ? static_cast<std::uint64_t>(ageMs) * 1'000'000ull : 0;
        // The subtraction is unsigned, so an event older than the TicksNs origin is held at 0
        // instead of wrapping to a huge time.
        event.timestampNs = nowNs > ageNs ? nowNs - ageNs : 0;
    }

    switch (sdl.type) {
    case SDL_QUIT:
        event.kind = EventKind::Quit;
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(sdl.window, event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(sdl.key, event);
        break;
    case SDL_TEXTINPUT:
        event.kind = EventKind::TextInput;
        event.windowId = sdl.text.windowID;
        // The copy takes the whole array, so both buffers must have the same size. The last byte
        // is then forced to zero, which leaves room for at most 31 bytes of text.
        static_assert(sizeof(event.text) == sizeof(sdl.text.text));
        std::memcpy(event.text, sdl.text.text, sizeof(event.text));
        event.text[sizeof(event.text) - 1] = '\0';
        break;
    case SDL_MOUSEMOTION:
        event.kind = EventKind::MouseMotion;
        event.windowId = sdl.motion.windowID;
        event.x = static_cast<float>(sdl.motion.x);
        event.y = static_cast<float>(sdl.motion.y);
        event.xrel = static_cast<float>(sdl.motion.xrel);
        event.yrel = static_cast<float>(sdl.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
        event.windowId = sdl.button.windowID;
        event.mouseButton = sdl.button.button;
        event.clicks = sdl.button.clicks;
        event.x = static_cast<float>(sdl.button.x);
        event.y = static_cast<float>(sdl.button.y);
        break;
    case SDL_MOUSEWHEEL:
        event.kind = EventKind::MouseWheel;
        event.windowId = sdl.wheel.windowID;
        // The precise amounts keep the fractions of a step that smooth-scrolling devices send;
        // SDL's integer fields hold whole steps.
        event.wheelX = sdl.wheel.preciseX;
        event.wheelY = sdl.wheel.preciseY;
        event.wheelFlipped = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
        event.x = static_cast<float>(sdl.wheel.mouseX);
        event.y = static_cast<float>(sdl.wheel.mouseY);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // SDL2 names the new device by its index; the engine names gamepads by instance id.
        event.kind = EventKind::GamepadAdded;
        event.joystickId = SDL_JoystickGetDeviceInstanceID(sdl.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        event.kind = EventKind::GamepadRemoved;
        // Unlike the added event, this one already carries the instance id, so it is copied as it
        // is.
        event.joystickId = sdl.cdevice.which;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        // The lookup comes before kind is set, so a button without an engine number comes back as
        // None rather than as a button event with number -1.
        const int button = GamepadButtonFromSdl(sdl.cbutton.button);
        if (button < 0)
            break;
        event.kind =
            sdl.type == SDL_CONTROLLERBUTTONDOWN ? EventKind::GamepadButtonDown : EventKind::GamepadButtonUp;
        event.joystickId = sdl.cbutton.which;
        event.gamepadButton = button;
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const int axis = GamepadAxisFromSdl(sdl.caxis.axis);
        if (axis < 0)
            break;
        event.kind = EventKind::GamepadAxisMotion;
        event.joystickId = sdl.caxis.which;
        event.gamepadAxis = axis;
        event.axisValue = sdl.caxis.value;
        break;
    }
    default:
        break;
    }
    return event;
}

Event TranslateEvent(const SDL_Event& sdl) {
    // The two clocks are read back to back, because any gap between them shifts the computed
    // timestamp by that much.
    const std::uint32_t nowMs = SDL_GetTicks();
    return TranslateEvent(sdl, TicksNs(), nowMs);
}

// When the queue is empty, neither event nor raw is written.
bool PollEvent(Event& event, SDL_Event* raw) {
    SDL_Event sdl;
    if (!SDL_PollEvent(&sdl))
        return false;
    event = TranslateEvent(sdl);
    if (raw)
        *raw = sdl;
    return true;
}

} // namespace Engine::Platform
