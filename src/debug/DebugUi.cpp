/*
 * Runs the Dear ImGui debug UI from start to shutdown and builds its frame. StartDebugUi makes the
 * context and the SDL backend, and the other calls check that state before using them. Each frame
 * clears the debug geometry, takes input, applies the scale, and then draws the diagnostics
 * window; while the game is debug-paused the inspector also fills the geometry. An installed
 * builder replaces all of these frame steps.
 */
#include "debug/DebugUi.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "debug/DebugGeometry.h"
#include "debug/DiagnosticsWindow.h"
#include "debug/ImGuiCompat.h"
#include "debug/Inspector.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>

namespace Engine::Debug {
namespace {

constexpr float ScalePerPixel = 0.0015f;

struct DebugUiState {
    bool initialised = false;
    ImGuiContext* context = nullptr;
    // A copy of the dark style taken right after the context was made; every scale starts from it.
    ImGuiStyle baseStyle;
    float appliedScale = 0.0f;
    // The debug pause as the previous frame saw it.
    bool rememberedPause = false;
};

DebugUiState& UiState() {
    static DebugUiState state;
    return state;
}

DebugUiFrameBuilder installedBuilder = nullptr;
DebugUiInputHook inputHook = nullptr;

bool PlatformBackendUp() {
    // The backend hangs its data on the context's IO, so a non-null pointer means it is running.
    return ImGui::GetCurrentContext() && ImGui::GetIO().BackendPlatformUserData != nullptr;
}

// The style is rebuilt from the base style only when the scale changes.
void ApplyScale(DebugUiState& state) {
    const float scale = DebugUiScaleForHeight(Config::CurrentSettings().video.height);
    if (scale == state.appliedScale)
        return;
    // ScaleAllSizes multiplies the sizes in place, so scaling the live style again would compound
    // the factors.
    ImGuiStyle style = state.baseStyle;
    style.ScaleAllSizes(scale);
    ImGui::GetStyle() = style;
    ImGuiCompat::SetMainFontScale(scale);
    state.appliedScale = scale;
}

} // namespace

bool StartDebugUi(SDL_Window* window) {
    DebugUiState& state = UiState();
    if (state.initialised)
        return true;
    if (!window)
        return false;
    state.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(state.context);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from saving its settings and log to files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    state.baseStyle = ImGui::GetStyle();
    // Scales are at least 1, so 0 never matches and the first frame applies its scale.
    state.appliedScale = 0.0f;
    if (!ImGui_ImplSDL2_InitForVulkan(window)) {
        // Undone completely, so that a later call can start afresh.
        ImGui::DestroyContext(state.context);
        state.context = nullptr;
        return false;
    }
    state.initialised = true;
    return true;
}

void ShutdownDebugUi() {
    DebugUiState& state = UiState();
    if (!state.initialised)
        return;
    ResetInspector();
    ReleaseDebugGeometry();
    state.rememberedPause = false;
    if (state.context) {
        ImGui::SetCurrentContext(state.context);
        // The backend must go before the context, because its data is reached through that
        // context.
        if (PlatformBackendUp())
            ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(state.context);
    }
    state.context = nullptr;
    state.initialised = false;
    state.appliedScale = 0.0f;
    Core::App().diagnosticsVisible = false;
}

bool IsDebugUiInitialized() {
    return UiState().initialised;
}

float AppliedDebugUiScale() {
    return UiState().appliedScale;
}

float DebugUiScaleForHeight(std::int32_t height) {
    // A height of 1080 gives 1.62; 600 would give 0.9 and is raised to 1.
    return height > 0 ? std::max(static_cast<float>(height) * ScalePerPixel, 1.0f) : 1.0f;
}

bool BuildDebugUiFrame() {
    if (installedBuilder)
        return installedBuilder();
    // Cleared before the early return below, so old geometry is not left over when no UI frame can
    // be built.
    ClearDebugGeometry();
    DebugUiState& state = UiState();
    if (!state.initialised || !PlatformBackendUp() || !ImGuiCompat::FontAtlasReady())
        return false;
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Two frames within one tick of SDL's counter would give ImGui a step of 0, which it refuses.
    if (!(io.DeltaTime > 0.0f))
        io.DeltaTime = 1.0f / 1000000.0f;
    // Runs after the backend has filled the IO and before NewFrame reads it, so what the hook sets
    // counts for this frame.
    if (inputHook)
        inputHook(io);
    ApplyScale(state);
    ImGui::NewFrame();

    const Core::AppState& app = Core::App();
    // Acts only when the pause changes; leaving it drops the inspector's world.
    if (app.debugPaused != state.rememberedPause) {
        state.rememberedPause = app.debugPaused;
        if (!app.debugPaused)
            DropInspectorWorld();
    }
    if (app.diagnosticsVisible) {
        DrawDiagnosticsWindow();
        if (app.debugPaused)
            UpdateObjectInspector(CurrentDebugGeometry());
    }
    // Called even with no window drawn, since every NewFrame must be closed before the next one.
    ImGui::Render();
    return app.diagnosticsVisible && ImGuiCompat::DrawListCount() > 0;
}

DebugUiFrameBuilder SetDebugUiFrameBuilder(DebugUiFrameBuilder builder) {
    const DebugUiFrameBuilder previous = installedBuilder;
    installedBuilder = builder;
    return previous;
}

void SetDebugUiInputHookForTesting(DebugUiInputHook hook) {
    inputHook = hook;
}

void ProcessEvent(const SDL_Event& event) {
    // Events may arrive before the start or after the shutdown; they are then ignored.
    if (UiState().initialised && PlatformBackendUp())
        ImGui_ImplSDL2_ProcessEvent(&event);
}

bool WantsTextInput() {
    return UiState().initialised && ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
}

bool& OneHitKill() {
    static bool on = false;
    return on;
}

} // namespace Engine::Debug
