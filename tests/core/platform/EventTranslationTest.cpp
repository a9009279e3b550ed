/*
 * Checks how SDL events turn into engine events, both by calling TranslateEvent directly and by
 * going through the real queue with PollEvent. Small builders make zeroed SDL events with a fixed
 * timestamp and, where the event has one, window 7; Expect makes the matching engine record. The
 * table tests need no SDL session, since the current time is passed in as arguments, while the
 * polling test opens one because it pushes events and reads the live clock.
 */
#include "core/platform/Events.h"
#include "core/platform/Ticks.h"

#include "support/SdlSession.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::Platform::TranslateEvent;

namespace {

// NowNs and NowMs stand for the same instant on two clocks: the engine's nanoseconds and SDL's
// milliseconds. Their values differ (5 s against 100 s), so a translation that merely multiplied
// the SDL stamp by a million would give 100 s and fail.
constexpr std::uint64_t NowNs = 5'000'000'000ull;
constexpr std::uint32_t NowMs = 100'000;

SDL_Event Make(Uint32 type) {
    SDL_Event e;
    // SDL_Event is a union, so all of it is cleared: a field that a builder leaves alone then
    // reads as zero instead of stack garbage.
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    // Stamped at NowMs, the event has an age of zero, so its translated time is exactly the NowNs
    // that Expect fills in.
    e.common.timestamp = NowMs;
    return e;
}

SDL_Event Window(Uint8 sub, Sint32 d1 = 0, Sint32 d2 = 0) {
    SDL_Event e = Make(SDL_WINDOWEVENT);
    e.window.windowID = 7;
    e.window.event = sub;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}

SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, Uint8 repeat) {
    SDL_Event e = Make(type);
    e.key.windowID = 7;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    // The state follows from the type, so the two cannot contradict each other; any type other
    // than SDL_KEYDOWN counts as released.
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event Text(const char* text) {
    SDL_Event e = Make(SDL_TEXTINPUT);
    e.text.windowID = 7;
    // Copies at most one byte less than the buffer holds; the last byte is still zero from Make,
    // so even text that is cut short stays terminated.
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

SDL_Event Motion(Sint32 x, Sint32 y, Sint32 xrel, Sint32 yrel) {
    SDL_Event e = Make(SDL_MOUSEMOTION);
    e.motion.windowID = 7;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, Sint32 x, Sint32 y) {
    SDL_Event e = Make(type);
    e.button.windowID = 7;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Wheel(float x, float y, Sint32 mouseX, Sint32 mouseY) {
    SDL_Event e = Make(SDL_MOUSEWHEEL);
    e.wheel.windowID = 7;
    // The whole-number fields lose the fraction: -0.5 becomes 0 here and survives only in
    // preciseX. The wheel case expects -0.5, so it passes only if the translation reads the
    // precise fields.
    e.wheel.x = static_cast<Sint32>(x);
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.mouseX = mouseX;
    e.wheel.mouseY = mouseY;
    return e;
}

SDL_Event FlippedWheel(float x, float y) {
    SDL_Event e = Wheel(x, y, 0, 0);
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    return e;
}

SDL_Event PadButton(Uint32 type, SDL_JoystickID which, Uint8 button) {
    SDL_Event e = Make(type);
    // Controller events have no window field, which is why the gamepad cases reset the expected
    // windowId to 0.
    e.cbutton.which = which;
    e.cbutton.button = button;
    return e;
}

SDL_Event PadAxis(SDL_JoystickID which, Uint8 axis, Sint16 value) {
    SDL_Event e = Make(SDL_CONTROLLERAXISMOTION);
    e.caxis.which = which;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

SDL_Event PadRemoved(SDL_JoystickID which) {
    SDL_Event e = Make(SDL_CONTROLLERDEVICEREMOVED);
    e.cdevice.which = which;
    return e;
}

// Expected records start from an event stamped "now" in window 7; each case sets what differs.
Event Expect(EventKind kind, void (*fill)(Event&) = nullptr) {
    // Fields set neither here nor by fill keep Event's defaults, so each case also checks that the
    // translation leaves unrelated fields at those defaults. The callback is a plain function
    // pointer, so only lambdas without captures can be passed.
    Event e;
    e.kind = kind;
    e.timestampNs = NowNs;
    e.windowId = 7;
    if (fill)
        fill(e);
    return e;
}

// Turns an event into one line of text, so that a single EXPECT_EQ compares the whole record and a
// failure shows both sides in readable form. A field missing from this line is not compared by the
// table test, so a new Event field has to be added here too. Floating-point values are compared
// only to the digits std::to_string prints.
std::string Describe(const Event& e) {
    return "kind " + std::to_string(static_cast<int>(e.kind)) + " ts " + std::to_string(e.timestampNs) +
           " win " + std::to_string(e.windowId) + " sc " + std::to_string(e.scancode) + " key " +
           std::to_string(e.keycode) + " mod " + std::to_string(e.modifiers) + " rep " +
           std::to_string(e.repeat) + " pos " + std::to_string(e.x) + "," + std::to_string(e.y) + " rel " +
           std::to_string(e.xrel) + "," + std::to_string(e.yrel) + " btn " + std::to_string(e.mouseButton) +
           " clicks " + std::to_string(e.clicks) + " wheel " + std::to_string(e.wheelX) + "," +
           std::to_string(e.wheelY) + (e.wheelFlipped ? " flipped" : "") + " joy " + std::to_string(e.joystickId) + " pbtn " +
           std::to_string(e.gamepadButton) + " axis " + std::to_string(e.gamepadAxis) + "=" +
           std::to_string(e.axisValue) + " data " + std::to_string(e.data1) + "x" + std::to_string(e.data2) +
           " text '" + std::string(e.text) + "'";
}

// One row of the table: the SDL event goes in, expected is the full record that must come out, and
// name labels the failure message.
struct TranslationCase {
    const char* name;
    SDL_Event sdl;
    Event expected;
};

// Rows of kind None still expect a timestamp, and the exposed row keeps window 7, so an unused
// event carries its common fields. The unknown button row sends joystick 4 and button 40 but
// expects both fields at their defaults.
TEST(EventTranslationTest, TableOfSdlEvents) {
    const TranslationCase cases[] = {
        {"quit", Make(SDL_QUIT), Expect(EventKind::Quit, [](Event& e) { e.windowId = 0; })},
        {"close request", Window(SDL_WINDOWEVENT_CLOSE), Expect(EventKind::WindowCloseRequested)},
        {"focus gained", Window(SDL_WINDOWEVENT_FOCUS_GAINED), Expect(EventKind::WindowFocusGained)},
        {"focus lost", Window(SDL_WINDOWEVENT_FOCUS_LOST), Expect(EventKind::WindowFocusLost)},
        {"resized", Window(SDL_WINDOWEVENT_RESIZED, 1280, 720),
         Expect(EventKind::WindowResized,
                [](Event& e) {
                    e.data1 = 1280;
                    e.data2 = 720;
                })},
        // No such window: the size as SDL reported it.
        {"size changed", Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600),
         Expect(EventKind::WindowPixelSizeChanged,
                [](Event& e) {
                    e.data1 = 800;
                    e.data2 = 600;
                })},
        {"minimized", Window(SDL_WINDOWEVENT_MINIMIZED), Expect(EventKind::WindowMinimized)},
        {"restored", Window(SDL_WINDOWEVENT_RESTORED), Expect(EventKind::WindowRestored)},
        {"shown", Window(SDL_WINDOWEVENT_SHOWN), Expect(EventKind::WindowShown)},
        {"hidden", Window(SDL_WINDOWEVENT_HIDDEN), Expect(EventKind::WindowHidden)},
        {"exposed is not used", Window(SDL_WINDOWEVENT_EXPOSED), Expect(EventKind::None)},
        {"key down", Key(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, 0),
         Expect(EventKind::KeyDown,
                [](Event& e) {
                    // 69 is the value of SDL_SCANCODE_F12, so the scancode is expected to pass
                    // through unchanged; the T and Escape rows do the same with 23 and 41.
                    e.scancode = 69;
                    e.keycode = SDLK_F12;
                    e.modifiers = KMOD_LSHIFT;
                })},
        {"key repeat", Key(SDL_KEYDOWN, SDL_SCANCODE_T, SDLK_t, 0, 1),
         Expect(EventKind::KeyDown,
                [](Event& e) {
                    e.scancode = 23;
                    e.keycode = 't', e.repeat = true;
                })},
        {"key up", Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0),
         Expect(EventKind::KeyUp,
                [](Event& e) {
                    e.scancode = 41;
                    e.keycode = SDLK_ESCAPE;
                })},
        {"text input", Text("\xc3\xa9t\xc3\xa9"),
         Expect(EventKind::TextInput, [](Event& e) { std::strcpy(e.text, "\xc3\xa9t\xc3\xa9"); })},
        {"mouse motion", Motion(320, 200, -4, 9),
         Expect(EventKind::MouseMotion,
                [](Event& e) {
                    e.x = 320;
                    e.y = 200;
                    e.xrel = -4;
                    e.yrel = 9;
                })},
        {"mouse button down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 10, 20),
         Expect(EventKind::MouseButtonDown,
                [](Event& e) {
                    // SDL_BUTTON_RIGHT is 3 and SDL_BUTTON_X2, in the next row, is 5: SDL's button
                    // numbers are kept.
                    e.mouseButton = 3;
                    e.clicks = 2;
                    e.x = 10;
                    e.y = 20;
                })},
        {"mouse button up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 1, 0, 0),
         Expect(EventKind::MouseButtonUp,
                [](Event& e) {
                    e.mouseButton = 5;
                    e.clicks = 1;
                })},
        {"wheel", Wheel(-0.5f, 2.0f, 30, 40),
         Expect(EventKind::MouseWheel,
                [](Event& e) {
                    e.wheelX = -0.5f;
                    e.wheelY = 2.0f;
                    e.x = 30;
                    e.y = 40;
                })},
        {"flipped wheel", FlippedWheel(0.0f, 1.0f),
         Expect(EventKind::MouseWheel,
                [](Event& e) {
                    // The amount keeps its sign; the flipped direction is reported through the
                    // flag alone, so a consumer that wants it undone must negate the value itself.
                    e.wheelY = 1.0f;
                    e.wheelFlipped = true;
                })},
        {"gamepad south", PadButton(SDL_CONTROLLERBUTTONDOWN, 3, SDL_CONTROLLER_BUTTON_A),
         Expect(EventKind::GamepadButtonDown,
                [](Event& e) {
                    e.windowId = 0;
                    e.joystickId = 3;
                    e.gamepadButton = 0;
                })},
        // SDL2's paddle 2 is the upper left paddle: SDL3's left paddle 1.
        {"gamepad paddle", PadButton(SDL_CONTROLLERBUTTONUP, 4, SDL_CONTROLLER_BUTTON_PADDLE2),
         Expect(EventKind::GamepadButtonUp,
                [](Event& e) {
                    e.windowId = 0;
                    e.joystickId = 4;
                    // SDL_CONTROLLER_BUTTON_PADDLE2 is also 17, so the number itself does not
                    // change.
                    e.gamepadButton = 17;
                })},
        {"gamepad touchpad", PadButton(SDL_CONTROLLERBUTTONDOWN, 4, SDL_CONTROLLER_BUTTON_TOUCHPAD),
         Expect(EventKind::GamepadButtonDown,
                [](Event& e) {
                    e.windowId = 0;
                    e.joystickId = 4;
                    e.gamepadButton = 20;
                })},
        {"gamepad unknown button", PadButton(SDL_CONTROLLERBUTTONDOWN, 4, 40),
         Expect(EventKind::None, [](Event& e) { e.windowId = 0; })},
        {"gamepad trigger", PadAxis(5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767),
         Expect(EventKind::GamepadAxisMotion,
                [](Event& e) {
                    e.windowId = 0;
                    e.joystickId = 5;
                    // Joystick id and axis are both 5 in this row; the stick row below, with
                    // joystick 5 and axis 1, tells the two fields apart.
                    e.gamepadAxis = 5;
                    e.axisValue = 32767;
                })},
        {"gamepad stick", PadAxis(5, SDL_CONTROLLER_AXIS_LEFTY, -32768),
         Expect(EventKind::GamepadAxisMotion,
                [](Event& e) {
                    e.windowId = 0;
                    e.joystickId = 5;
                    e.gamepadAxis = 1;
                    // Together with 32767 above, this covers both ends of the Sint16 range: raw
                    // values come through without scaling or inversion.
                    e.axisValue = -32768;
                })},
        {"gamepad removed", PadRemoved(9),
         Expect(EventKind::GamepadRemoved,
                [](Event& e) {
                    e.windowId = 0;
                    e.joystickId = 9;
                })},
        {"joystick events are not used", Make(SDL_JOYBUTTONDOWN),
         Expect(EventKind::None, [](Event& e) { e.windowId = 0; })},
    };
    for (const TranslationCase& c : cases) {
        const Event actual = TranslateEvent(c.sdl, NowNs, NowMs);
        EXPECT_EQ(Describe(actual), Describe(c.expected)) << c.name;
    }
}

// The age of an event is nowMs minus its stamp, and the result is nowNs minus that age in
// nanoseconds. A stamp of 99,990 at 100,000 is 10 ms old, so 10,000,000 ns are taken off.
TEST(EventTranslationTest, TimestampsBecomeNanosecondsOnTheTicksTimeLine) {
    struct Case {
        const char* name;
        std::uint32_t stampMs;
        std::uint64_t nowNs;
        std::uint32_t nowMs;
        std::uint64_t expected;
    };
    // Across the wrap, 5 - 0xFFFFFFFE is 7 in 32-bit unsigned arithmetic, hence 7 ms. A stamp 4 ms
    // ahead must count as negative age and gives now; taken as unsigned it would look weeks old.
    // An age of 10,000 ms against a nowNs of only 3 ms stops at 0 instead of wrapping below it. A
    // stamp of 0 means no time and stays 0.
    const Case cases[] = {
        {"stamped now", 100'000, NowNs, 100'000, NowNs},
        {"ten ms old", 99'990, NowNs, 100'000, NowNs - 10'000'000},
        {"unstamped", 0, NowNs, 100'000, 0},
        {"stamp ahead of now", 100'004, NowNs, 100'000, NowNs},
        {"across the 32-bit wrap", 0xFFFF'FFFE, NowNs, 5, NowNs - 7'000'000},
        {"older than the origin", 90'000, 3'000'000, 100'000, 0},
    };
    for (const Case& c : cases) {
        SDL_Event sdl = Make(SDL_QUIT);
        // Replaces the stamp set by Make; the rest of the event plays no part here.
        sdl.common.timestamp = c.stampMs;
        EXPECT_EQ(TranslateEvent(sdl, c.nowNs, c.nowMs).timestampNs, c.expected) << c.name;
    }
}

TEST(EventTranslationTest, PollDeliversQueuedEventsWithTheirSdlEvent) {
    Karnwick::Testing::SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    Event event;
    // Empties the queue first, because SDL may have queued events of its own during start-up and
    // the checks below count on the pushed ones coming out next.
    while (Engine::Platform::PollEvent(event)) {
    }

    // SDL_PushEvent stamps events with SDL's millisecond clock. Waiting moves that clock past 0,
    // which would be translated as an event without a time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read before the push, so it is a lower bound for the event's time. Dropping the fraction of
    // a millisecond can put the stamp up to 1 ms earlier, which is the 1,000,000 ns allowed below.
    const std::uint64_t before = Engine::Platform::TicksNs();
    SDL_Event key = Key(SDL_KEYDOWN, SDL_SCANCODE_P, SDLK_p, 0, 0);
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on failure.
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event user = Make(SDL_USEREVENT);
    ASSERT_EQ(SDL_PushEvent(&user), 1);

    SDL_Event raw;
    ASSERT_TRUE(Engine::Platform::PollEvent(event, &raw));
    const std::uint64_t after = Engine::Platform::TicksNs();
    EXPECT_EQ(event.kind, EventKind::KeyDown);
    EXPECT_EQ(event.scancode, SDL_SCANCODE_P);
    EXPECT_EQ(raw.type, static_cast<Uint32>(SDL_KEYDOWN));
    // Stamped in whole milliseconds when pushed: within a millisecond of the push, never after the poll.
    EXPECT_GE(event.timestampNs + 1'000'000, before);
    EXPECT_LE(event.timestampNs, after);

    // An event the engine has no kind for still comes out of the queue.
    ASSERT_TRUE(Engine::Platform::PollEvent(event, &raw));
    // PollEvent returned true although the kind is None, so its result tells whether an event was
    // taken, not whether it is useful. Loops must end on false and ignore None, and raw still
    // identifies the SDL event.
    EXPECT_EQ(event.kind, EventKind::None);
    EXPECT_EQ(raw.type, static_cast<Uint32>(SDL_USEREVENT));
    // Both pushed events have been taken, and the empty queue gives false.
    EXPECT_FALSE(Engine::Platform::PollEvent(event));
}

} // namespace
