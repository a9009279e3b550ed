// The debug UI: a developer overlay drawn with Dear ImGui over the game frame. F1 shows or hides it; the
// debug pause (P) adds the cheat, post-effect, free-camera and inspector controls. The renderer start makes
// the ImGui context with the SDL2 platform backend (StartDebugUi); the event pump feeds it SDL's events;
// both renderers build one frame of it per drawn frame (BuildDebugUiFrame) and draw ImGui's draw data and
// the debug geometry (debug/DebugGeometry.h) when it returns true; the teardown ends it (ShutdownDebugUi).
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;
struct ImGuiIO;

namespace Engine::Debug {

// Makes the ImGui context (no settings or log file, mouse-cursor changes off, gamepad navigation off),
// applies the dark style and keeps it as the base style with an applied scale of 0, and starts the SDL2
// platform backend for the window; the UI is then initialised. False, with the context destroyed again,
// when the backend does not start; true at once when the UI is initialised already.
bool StartDebugUi(SDL_Window* window);
// Resets the inspector and the debug geometry, shuts the platform backend down, destroys the context and
// clears initialised, diagnostics visible and the applied scale. Safe when the UI never started.
void ShutdownDebugUi();
bool IsDebugUiInitialized();
// The UI scale last applied to the style (0 after the start and after shutdown).
float AppliedDebugUiScale();
// The scale for a configured window height in pixels: height x 0.0015, at least 1.
float DebugUiScaleForHeight(std::int32_t height);

// Builds and renders this frame's ImGui frame; true when the diagnostics window is shown and the draw
// data holds at least one draw list: the renderer then draws ImGui's draw data and, when the debug
// geometry holds anything, the debug geometry. An installed builder runs instead (renderer tests).
bool BuildDebugUiFrame();
// A replacement for BuildDebugUiFrame (null: none); returns the builder it replaces.
using DebugUiFrameBuilder = bool (*)();
DebugUiFrameBuilder SetDebugUiFrameBuilder(DebugUiFrameBuilder builder);
// Tests stand in for the platform's mouse and keys (SDL's dummy driver moves no mouse): the hook runs
// after the platform backend's new frame and may set ImGui's input; null removes it.
using DebugUiInputHook = void (*)(ImGuiIO& io);
void SetDebugUiInputHookForTesting(DebugUiInputHook hook);

// Hands one of SDL's events to the platform backend (nothing while the UI is not initialised).
void ProcessEvent(const SDL_Event& event);
// ImGui is taking text input.
bool WantsTextInput();

// The diagnostics window's "1 hit kill" switch, which the script hooks read (AI::Hooks).
bool& OneHitKill();

} // namespace Engine::Debug
