// Keyboard state by scancode (SDL numbering, 0..511).
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Platform {

inline constexpr int ScancodeCount = 512;
// Bit n % 64 of word n / 64 is scancode n.
using KeyboardBits = std::array<std::uint64_t, ScancodeCount / 64>;

KeyboardBits GetKeyboardState();
// Tests stand in for the keyboard state (no video driver of theirs presses keys); null restores it.
using KeyboardSource = KeyboardBits (*)();
void SetKeyboardSourceForTesting(KeyboardSource source);
inline bool KeyHeld(const KeyboardBits& bits, int scancode) {
    return scancode >= 0 && scancode < ScancodeCount &&
           (bits[static_cast<std::size_t>(scancode / 64)] >> (scancode % 64) & 1u) != 0;
}
// SDL's name of the key; "" for an unknown or out-of-range scancode.
const char* ScancodeName(int scancode);

} // namespace Engine::Platform
