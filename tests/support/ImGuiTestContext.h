// A Dear ImGui context for the renderers' tests: its own context, current while the scope lives, writing
// no files, with a display of the given size; and one window with known draw commands (a filled
// rectangle and a line of text at fixed pixels) built as a frame's draw data.
#pragma once

#include "debug/DebugUi.h"
#include "support/SdlSession.h"

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>

struct SDL_Window;
struct ImGuiWindow;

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

// The debug UI as the program runs it, on SDL's dummy video driver: SDL, a main window of the size, the
// debug UI started on it (its own context with the SDL2 platform backend) and a font atlas built as a
// renderer backend would. The dummy driver moves no mouse and presses no key, so the input of each frame
// is set on ImGui's IO from Input(). Each Frame() builds one debug UI frame and keeps the texts it wrote
// (read through ImGui's text log, one line per row, blocks side by side on a row separated by blanks). Everything is put back when the context ends.
class DebugUiTestContext {
public:
    struct FrameInput {
        float mouseX = -1.0f; // negative: no mouse over the window
        float mouseY = -1.0f;
        bool leftDown = false;
        bool escapeDown = false;
    };

    explicit DebugUiTestContext(int width = 1280, int height = 720);
    ~DebugUiTestContext();
    DebugUiTestContext(const DebugUiTestContext&) = delete;
    DebugUiTestContext& operator=(const DebugUiTestContext&) = delete;

    bool Started() const { return started_; }
    SDL_Window* Window() const { return window_; }
    static FrameInput& Input();

    // BuildDebugUiFrame with the current input; its answer.
    bool Frame();
    // The texts of the last frame.
    const std::string& Texts() const { return texts_; }
    bool Shows(const std::string& text) const { return texts_.find(text) != std::string::npos; }
    // The diagnostics window ("##TessaloyDiagnostics"), null before its first frame.
    ImGuiWindow* Diagnostics() const;
    // The ID of a widget label inside a block of the diagnostics window.
    ImGuiID BlockItemId(const char* block, const char* label) const;
    // Where the mouse hovers the widget with the ID (found by moving it over the window row by row); none
    // when no position hovers it. Leaves the mouse away from the window.
    std::optional<ImVec2> Locate(ImGuiID id);
    // The same along one row of the window (widgets side by side).
    std::optional<ImVec2> LocateInRow(ImGuiID id, float y);
    // The first widget the mouse hovers below the position, at its x.
    std::optional<std::pair<ImGuiID, ImVec2>> FirstWidgetBelow(ImVec2 position);
    // Presses and releases the left button over the position (three frames).
    void Click(ImVec2 position);

private:
    SdlSession sdl_;
    SDL_Window* window_ = nullptr;
    SDL_Window* savedMainWindow_ = nullptr;
    bool started_ = false;
    std::string texts_;
};

} // namespace Karnwick::Testing
