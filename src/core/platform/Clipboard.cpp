#include "core/platform/Clipboard.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

ClipboardSource clipboardSource = nullptr;

std::string SystemClipboardText() {
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return {};
    std::string copy(text);
    SDL_free(text);
    return copy;
}

} // namespace

std::string ClipboardText() {
    return clipboardSource != nullptr ? clipboardSource() : SystemClipboardText();
}

void SetClipboardSourceForTesting(ClipboardSource source) {
    clipboardSource = source;
}

} // namespace Engine::Platform
