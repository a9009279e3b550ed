// Text input for a window: while started, the platform sends text events (and shows an input method).
#pragma once

struct SDL_Window;

namespace Engine::Platform {

// Starts or stops text input for the window (null: the focused one).
void StartTextInput(SDL_Window* window);
void StopTextInput(SDL_Window* window);
bool TextInputActive(SDL_Window* window);

} // namespace Engine::Platform
