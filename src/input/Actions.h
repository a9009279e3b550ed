// The 46 actions the game reads instead of keys and buttons, and one evaluation of all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Input {

inline constexpr std::size_t ActionCount = 46;
// Bits 0..45 of the held, pressed and released masks.
inline constexpr std::uint64_t ActionMask = (std::uint64_t{1} << ActionCount) - 1;

// Action ids; 16 to 36 exist as ids but are never evaluated and stay 0.
enum class Action : std::uint8_t {
    Action0 = 0,
    Action1 = 1,
    Action2 = 2,
    Action3 = 3,
    Action4 = 4,
    Action5 = 5,
    Action6 = 6,
    Action7 = 7,
    Select = 8,
    Start = 9,
    Action10 = 10,
    Action11 = 11,
    MenuUp = 12,
    MenuRight = 13,
    MenuDown = 14,
    MenuLeft = 15,
    MoveLeft = 37,
    MoveRight = 38,
    MoveForward = 39,
    MoveBack = 40,
    LookLeft = 41,
    LookRight = 42,
    LookUp = 43,
    LookDown = 44,
    Walk = 45,
};

// The ids that are evaluated, in evaluation order.
inline constexpr std::array<std::uint8_t, 25> EvaluatedActions = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 37, 38, 39, 40, 41, 42, 43, 44, 45};

// The device of the latest input.
enum InputDevice : std::int32_t { KeyboardDevice = 0, MouseDevice = 1, GamepadDevice = 2 };

// One evaluation of all actions. Pressed, released and the look deltas accumulate over whatever
// the snapshot stands for: the current event pump (live), one evaluation (recorded) or one step's
// consumed records (replay).
struct InputSnapshot {
    std::array<float, ActionCount> values{};
    std::uint64_t held = 0;
    std::uint64_t pressed = 0;
    std::uint64_t released = 0;
    float lookDeltaX = 0.0f;
    float lookDeltaY = 0.0f;
    std::int32_t device = KeyboardDevice;

    void CopyFrom(const InputSnapshot& source) { *this = source; }
    // Clears pressed, released and the look deltas; values, held and device stay.
    void ClearEdges() {
        pressed = 0;
        released = 0;
        lookDeltaX = 0.0f;
        lookDeltaY = 0.0f;
    }
    float Value(Action action) const { return values[static_cast<std::size_t>(action)]; }
};

constexpr std::uint64_t ActionBit(std::size_t action) {
    return std::uint64_t{1} << action;
}
constexpr std::uint64_t ActionBit(Action action) {
    return ActionBit(static_cast<std::size_t>(action));
}

} // namespace Engine::Input
