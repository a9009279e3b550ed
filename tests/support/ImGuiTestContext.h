// A Dear ImGui context for the renderers' tests: its own context, current while the scope lives, writing
// no files, with a display of the given size; and one window with known draw commands (a filled
// rectangle and a line of text at fixed pixels) built as a frame's draw data.
#pragma once

#include "debug/DebugOverlay.h"

#include <imgui.h>

#include <cstdint>

namespace Karnwick::Testing {

class ImGuiTestContext {
public:
    ImGuiTestContext(float width, float height);
    // Puts the previous context back after destroying this one; a renderer still bound is the test's fault.
    ~ImGuiTestContext();
    ImGuiTestContext(const ImGuiTestContext&) = delete;
    ImGuiTestContext& operator=(const ImGuiTestContext&) = delete;

    ImGuiContext* Context() const { return context_; }

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
};

// Installs a debug UI builder for its lifetime (the frames then see the debug UI shown when it returns
// true), putting the previous one back.
class DebugUiBuilderScope {
public:
    explicit DebugUiBuilderScope(Engine::Debug::DebugUiFrameBuilder builder)
        : previous_(Engine::Debug::SetDebugUiFrameBuilder(builder)) {}
    ~DebugUiBuilderScope() { Engine::Debug::SetDebugUiFrameBuilder(previous_); }
    DebugUiBuilderScope(const DebugUiBuilderScope&) = delete;
    DebugUiBuilderScope& operator=(const DebugUiBuilderScope&) = delete;

private:
    Engine::Debug::DebugUiFrameBuilder previous_;
};

// The known window: "Known window" at (4, 4), 120 x 60 pixels, no title bar, opaque dark grey background;
// inside it a rectangle filled with KnownRectangleColour over [KnownRectangle*] and the text KnownText
// in white starting at (KnownTextX, KnownTextY).
inline constexpr char KnownWindowName[] = "Known window";
inline constexpr std::uint32_t KnownWindowBackground = 0xFF282828u; // 0xAARRGGBB
inline constexpr float KnownRectangleLeft = 10.0f;
inline constexpr float KnownRectangleTop = 10.0f;
inline constexpr float KnownRectangleRight = 30.0f;
inline constexpr float KnownRectangleBottom = 30.0f;
inline constexpr std::uint32_t KnownRectangleColour = 0xFF00FF00u; // 0xAARRGGBB
inline constexpr char KnownText[] = "MMMM";
inline constexpr float KnownTextX = 40.0f;
inline constexpr float KnownTextY = 12.0f;

// Runs one ImGui frame drawing the known window (plus extra filled rectangles of 4 vertices each, to
// weigh the frame) and renders it; true (the debug UI's builders report whether there is UI to draw).
bool BuildKnownWindowFrame(int extraRectangles = 0);

// Debug UI builders for DebugUiBuilderScope: the known window's frame, or the UI shown without windows
// (nothing drawn by the renderer, the debug geometry drawn).
bool ShowKnownWindow();
bool ShowDebugUiWithoutWindows();

} // namespace Karnwick::Testing
