// The direction of a navigation event: the arrow keys and the gamepad's d-pad.
#pragma once

#include "core/platform/Events.h"

#include <optional>

namespace Engine::Menu {

enum NavigationDirectionValue : int {
    NavigateUp = 0,
    NavigateRight = 1,
    NavigateDown = 2,
    NavigateLeft = 3,
};

inline constexpr int ScancodeRight = 79;
inline constexpr int ScancodeLeft = 80;
inline constexpr int ScancodeDown = 81;
inline constexpr int ScancodeUp = 82;
// The lists' jumps to their first and last entry.
inline constexpr int ScancodeHome = 74;
inline constexpr int ScancodeEnd = 77;
inline constexpr int DpadUpButton = 11;
inline constexpr int DpadDownButton = 12;
inline constexpr int DpadLeftButton = 13;
inline constexpr int DpadRightButton = 14;

// A key-down of an arrow key (repeats included) or a d-pad button-down: 0 up, 1 right, 2 down, 3 left;
// none for every other event.
std::optional<int> NavigationDirection(const Platform::Event& event);

} // namespace Engine::Menu
