/*
 * Turns SDL's event queue into the engine's events and wraps SDL's cursor, mouse and focus state.
 * PollEvent delivers one event per call and is meant to be called until it returns false; event
 * holds a result only when it returns true.
 */
#include "core/platform/EventTranslation.h"

#include "core/AppState.h"

#include <SDL.h>

#include <cstring>

namespace Engine::Platform {

// Interim forms until the platform's event translation lands: quit, focus, close, keys and text.
bool PollEvent(Event& event) {
    SDL_Event sdl;
    // Events without a translation are skipped inside the loop, so false means the queue is empty
    // and not that one event was ignored.
    while (SDL_PollEvent(&sdl)) {
        // Reset on every pass, so the window id of a skipped window event does not leak into the
        // next one.
        event = Event{};
        switch (sdl.type) {
        case SDL_QUIT:
            event.kind = EventKind::Quit;
            return true;
        case SDL_WINDOWEVENT:
            event.windowId = sdl.window.windowID;
            if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                event.kind = EventKind::WindowFocusGained;
            else if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                event.kind = EventKind::WindowFocusLost;
            else if (sdl.window.event == SDL_WINDOWEVENT_CLOSE)
                event.kind = EventKind::WindowCloseRequested;
            else
                continue;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.kind = sdl.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            event.scancode = sdl.key.keysym.scancode;
            event.keycode = sdl.key.keysym.sym;
            event.modifiers = sdl.key.keysym.mod;
            event.repeat = sdl.key.repeat != 0;
            return true;
        case SDL_TEXTINPUT:
            event.kind = EventKind::TextInput;
            // At most one byte less than the buffer is copied and no terminator is written; the
            // text relies on the reset above for its end.
            std::memcpy(event.text, sdl.text.text, strnlen(sdl.text.text, sizeof event.text - 1));
            return true;
        case SDL_MOUSEBUTTONUP:
            event.kind = EventKind::MouseButtonUp;
            event.mouseButton = sdl.button.button;
            return true;
        default:
            continue;
        }
    }
    return false;
}

// SDL_QUERY asks for the state without changing it.
bool CursorVisible() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void RelativeMouseMotion(float& x, float& y) {
    int dx = 0;
    int dy = 0;
    // SDL reports the motion since the previous call, so each call uses it up and a second reader
    // would see only what came after.
    SDL_GetRelativeMouseState(&dx, &dy);
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
}

void SetRelativeMouseMode(bool enabled) { SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE); }

bool MainWindowHasFocus() {
    SDL_Window* window = Core::App().mainWindow;
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

} // namespace Engine::Platform
