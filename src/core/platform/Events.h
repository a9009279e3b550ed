// The engine's one event record, translated from the platform's (SDL2) events. Codes follow SDL3's
// numbering: scancodes, mouse buttons (1 left, 2 middle, 3 right, 4 and 5 extra), gamepad buttons
// (0 South .. 25, 26 in all) and gamepad axes (0 left x, 1 left y, 2 right x, 3 right y, 4 left
// trigger, 5 right trigger).
#pragma once

#include <cstdint>

union SDL_Event;

namespace Engine::Platform {

enum class EventKind : std::uint16_t {
    None = 0,
    Quit,
    WindowCloseRequested,
    WindowFocusGained,
    WindowFocusLost,
    WindowResized, // data1 x data2, in window units
    WindowPixelSizeChanged,
    WindowMinimized,
    WindowRestored,
    WindowShown,
    WindowHidden,
    KeyDown,
    KeyUp,
    TextInput, // text holds UTF-8
    MouseMotion,
    MouseButtonDown,
    MouseButtonUp,
    MouseWheel,
    GamepadAdded,
    GamepadRemoved,
    GamepadButtonDown,
    GamepadButtonUp,
    GamepadAxisMotion,
};

struct Event {
    EventKind kind = EventKind::None;
    // Nanoseconds on the origin of Engine::Platform::TicksNs (SDL initialisation); 0 when unknown.
    std::uint64_t timestampNs = 0;
    std::uint32_t windowId = 0;

    // Keyboard.
    int scancode = 0;
    int keycode = 0;
    std::uint16_t modifiers = 0;
    bool repeat = false;

    // Mouse: position and relative motion in window units, button 1..32, wheel steps (wheelFlipped: the
    // system reports the wheel's direction inverted, "natural scrolling"; the amounts are as SDL gives them).
    float x = 0.0f;
    float y = 0.0f;
    float xrel = 0.0f;
    float yrel = 0.0f;
    int mouseButton = 0;
    int clicks = 0;
    float wheelX = 0.0f;
    float wheelY = 0.0f;
    bool wheelFlipped = false;

    // Gamepad: the joystick instance id the event belongs to, button 0..25 or axis 0..5 with its value.
    std::int32_t joystickId = -1;
    int gamepadButton = -1;
    int gamepadAxis = -1;
    std::int16_t axisValue = 0;

    // Window events: sizes and the like.
    std::int32_t data1 = 0;
    std::int32_t data2 = 0;

    char text[32] = {};
};

// Takes the next pending event; false when the queue is empty. Events the engine has no kind for come
// back with kind None; `raw`, when given, receives SDL's own event (for handlers that need it).
bool PollEvent(Event& event, SDL_Event* raw = nullptr);

// The engine record of an SDL event. SDL2 stamps events in whole milliseconds on its own clock; the
// stamp becomes nanoseconds on the TicksNs time line by taking the event's age (nowMs - its stamp,
// modulo 2^32) from nowNs, so nowNs and nowMs must be read together: TicksNs() and SDL_GetTicks().
// An event stamped 0 keeps timestampNs 0 (unknown). A gamepad-added event is resolved from SDL2's
// device index to the joystick instance id here, so that event must be translated while the device is
// still listed.
Event TranslateEvent(const SDL_Event& sdl, std::uint64_t nowNs, std::uint32_t nowMs);
// The same at the current time.
Event TranslateEvent(const SDL_Event& sdl);

} // namespace Engine::Platform
