/*
 * Reads and writes clipboard text through SDL unless a replacement function is installed. The two
 * replacements are independent, unlocked globals, looked up on every call.
 */
#include "core/platform/Clipboard.h"

#include <SDL.h>

#include <string>

namespace Engine::Platform {
namespace {

ClipboardSource clipboardSource = nullptr;
ClipboardSink clipboardSink = nullptr;

std::string SystemClipboardText() {
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return {};
    // SDL allocated the text, so it is copied before SDL_free makes the pointer invalid.
    std::string copy(text);
    SDL_free(text);
    return copy;
}

} // namespace

std::string ClipboardText() {
    return clipboardSource != nullptr ? clipboardSource() : SystemClipboardText();
}

bool SetClipboardText(const std::string& text) {
    if (clipboardSink != nullptr)
        return clipboardSink(text);
    // c_str() ends at the first null character, so text after an embedded one is not copied.
    return SDL_SetClipboardText(text.c_str()) == 0;
}

ClipboardSink SetClipboardSinkForTesting(ClipboardSink sink) {
    const ClipboardSink previous = clipboardSink;
    clipboardSink = sink;
    return previous;
}

void SetClipboardSourceForTesting(ClipboardSource source) {
    clipboardSource = source;
}

} // namespace Engine::Platform
