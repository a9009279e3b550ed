// Puts the input state into a known state for each test and builds synthetic platform events.
#pragma once

#include "input/ActionState.h"
#include "input/Bindings.h"
#include "input/DeviceState.h"
#include "input/Input.h"
#include "input/InputServices.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "core/platform/Events.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

// Scan codes of the keys the tests press (in the default bindings Space is action 0, D moves right and W
// moves forward).
namespace ScanCode {
constexpr int KeyD = 7;
constexpr int KeyI = 12;
constexpr int KeyW = 26;
constexpr int Tab = 43;
constexpr int Space = 44;
constexpr int UpArrow = 82;
constexpr int LeftShift = 225;
constexpr int LeftAlt = 226;
} // namespace ScanCode

// Resets every piece of process-wide input state; the game index is a parameter of the test.
inline void ResetInputForTest(int gameIndex = 1) {
    Engine::Core::App().gameIndex = gameIndex;
    Engine::Input::CurrentBindings() = Engine::Input::DefaultBindings();
    Engine::Input::ResetActionState();
    Engine::Input::DeviceState& devices = Engine::Input::GlobalDeviceState();
    Engine::Platform::CloseGamepad(devices.gamepad);
    devices = Engine::Input::DeviceState{};
    Engine::Input::InputFocus = true;
    Engine::Input::InputActivity = false;
    Engine::Input::InputInitialized = false;
    Engine::Config::CurrentSettings().input = Engine::Config::InputSettings{};
    Engine::Config::CurrentSettings().video = Engine::Config::VideoSettings{};
    Engine::Input::Services::SetMenuTextLookup({});
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { ResetInputForTest(); }
    void TearDown() override { ResetInputForTest(); }

    GameConfigScope gameConfig;
};

// Events stamped with a time in microseconds on the Clock::NowMicros time line.
inline Engine::Platform::Event EventAt(Engine::Platform::EventKind kind, std::int64_t micros) {
    Engine::Platform::Event event;
    event.kind = kind;
    event.timestampNs = Engine::Core::Clock::StartTicks() + static_cast<std::uint64_t>(micros) * 1000u;
    return event;
}

inline Engine::Platform::Event KeyEvent(bool down, int scancode, std::int64_t micros, bool repeat = false) {
    auto event =
        EventAt(down ? Engine::Platform::EventKind::KeyDown : Engine::Platform::EventKind::KeyUp, micros);
    event.scancode = scancode;
    event.repeat = repeat;
    return event;
}

inline Engine::Platform::Event MouseButtonEvent(bool down, int button, std::int64_t micros) {
    auto event = EventAt(down ? Engine::Platform::EventKind::MouseButtonDown
                              : Engine::Platform::EventKind::MouseButtonUp,
                         micros);
    event.mouseButton = button;
    return event;
}

inline Engine::Platform::Event MouseMotionEvent(float xrel, float yrel, std::int64_t micros) {
    auto event = EventAt(Engine::Platform::EventKind::MouseMotion, micros);
    event.xrel = xrel;
    event.yrel = yrel;
    return event;
}

inline void Press(int scancode, std::int64_t micros) {
    Engine::Input::HandleEvent(KeyEvent(true, scancode, micros));
}
inline void Release(int scancode, std::int64_t micros) {
    Engine::Input::HandleEvent(KeyEvent(false, scancode, micros));
}

} // namespace Karnwick::Testing
