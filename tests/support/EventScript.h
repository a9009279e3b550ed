// Input events for tests of pages and widgets, sent the way the program receives them: each step pushes
// SDL events with SDL_PushEvent (or moves a VirtualGamepad's button, which SDL turns into controller
// events), and Take reads everything back through Engine::Platform::PollEvent, so the events carry the
// platform layer's translation. Needs a running SdlSession; events already queued are dropped at
// construction.
//
//   SdlSession sdl;
//   EventScript script;
//   script.Key(Scancode::Down).Click(1, 320, 240, 2).Wheel(0.5f, true).FocusLost();
//   for (const Engine::Platform::Event& event : script.Take()) ...
//   harness.Send(script);  // PageHarness sends them in the controller's order
#pragma once

#include "core/platform/Events.h"

#include <cstdint>
#include <vector>

struct _SDL_GameController;

namespace Karnwick::Testing {

class VirtualGamepad;

class EventScript {
public:
    EventScript();
    ~EventScript();
    EventScript(const EventScript&) = delete;
    EventScript& operator=(const EventScript&) = delete;

    // SDL (and SDL3) scancodes; `repeat` marks the automatic repeats of a held key.
    EventScript& KeyDown(int scancode, bool repeat = false);
    EventScript& KeyUp(int scancode);
    // Down then up.
    EventScript& Key(int scancode);
    // A held key: the down, `repeats` repeated downs, the up.
    EventScript& HeldKey(int scancode, int repeats);
    // Mouse buttons 1 left, 2 middle, 3 right at window position (x, y); `clicks` is SDL's click count.
    EventScript& MouseDown(int button, float x, float y, int clicks = 1);
    EventScript& MouseUp(int button, float x, float y, int clicks = 1);
    EventScript& Click(int button, float x, float y, int clicks = 1);
    EventScript& MouseMove(float x, float y);
    // Vertical wheel motion; `flipped`: the system reports the direction inverted.
    EventScript& Wheel(float amount, bool flipped = false);
    EventScript& TextInput(const char* utf8);
    EventScript& FocusLost();
    // A button of the virtual gamepad (engine numbering) pressed or released; the pad is opened as a game
    // controller for the script's life, so SDL reports its buttons.
    EventScript& PadButton(VirtualGamepad& pad, int button, bool down);
    EventScript& PadPress(VirtualGamepad& pad, int button);
    // An axis of the virtual gamepad (engine numbering) moved to the value.
    EventScript& PadAxis(VirtualGamepad& pad, int axis, std::int16_t value);

    // Every queued event, translated, in order (events the engine has no kind for are left out).
    std::vector<Engine::Platform::Event> Take();

private:
    void Push(void* sdlEvent);
    // Opens the pad as a game controller for the script's life, once.
    void OpenController(VirtualGamepad& pad);

    std::vector<_SDL_GameController*> controllers_;
};

// Scancodes the tests use.
namespace Scancode {
inline constexpr int Return = 40;
inline constexpr int Escape = 41;
inline constexpr int Space = 44;
inline constexpr int Right = 79;
inline constexpr int Left = 80;
inline constexpr int Down = 81;
inline constexpr int Up = 82;
inline constexpr int KeypadEnter = 88;
} // namespace Scancode

// Engine (SDL3) gamepad buttons.
namespace PadButtons {
inline constexpr int South = 0;
inline constexpr int East = 1;
inline constexpr int DpadUp = 11;
inline constexpr int DpadDown = 12;
inline constexpr int DpadLeft = 13;
inline constexpr int DpadRight = 14;
} // namespace PadButtons

} // namespace Karnwick::Testing
