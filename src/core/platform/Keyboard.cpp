/*
 * Packs SDL's one-byte-per-key state into a bit set returned by value, unless an installed test
 * source supplies the bits instead.
 */
#include "core/platform/Keyboard.h"

#include <SDL.h>

#include <algorithm>

namespace Engine::Platform {

static_assert(SDL_NUM_SCANCODES == ScancodeCount, "scancode bit set does not match SDL");

namespace {

KeyboardSource keyboardSource = nullptr;

} // namespace

void SetKeyboardSourceForTesting(KeyboardSource source) {
    keyboardSource = source;
}

KeyboardBits GetKeyboardState() {
    if (keyboardSource)
        return keyboardSource();
    KeyboardBits bits{};
    int count = 0;
    // SDL owns this array and updates it as events are pumped, so the snapshot is as fresh as the
    // last pump.
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state)
        return bits;
    count = std::min(count, ScancodeCount);
    for (int i = 0; i < count; ++i) {
        // Scancode 70 sets bit 6 of word 1.
        if (state[i])
            bits[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
    }
    return bits;
}

const char* ScancodeName(int scancode) {
    if (scancode < 0 || scancode >= ScancodeCount)
        return "";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name ? name : "";
}

} // namespace Engine::Platform
