// The render front end as the shell and the settings see it: starting the configured backend, the ready
// flag and the active backend, the frame, the renderer switch and video changes.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>

namespace Engine::Render {

struct SceneFrame;

inline constexpr std::uint32_t BackendVulkan = 0;
inline constexpr std::uint32_t BackendDirect3D9 = 1;

// Starts the configured backend (Vulkan 1.3 with fallback to Direct3D 9); false ends start-up.
bool StartRenderer(std::uint32_t configuredBackend);
// Set while a backend is up.
bool IsRendererReady();
void SetRendererReady(bool ready);
// 0 Vulkan, 1 Direct3D 9.
std::uint32_t ActiveBackend();
void SetActiveBackend(std::uint32_t backend);
// Until the renderer exists: lets tests and the shell mark a backend as running.
void SetRendererStateForTesting(bool ready, std::uint32_t backend);

// Gamma, contrast and brightness where 1.0 means 100 %; stores the ramp both backends read.
void SetGammaRamp(float gamma, float contrast, float brightness);
// Change kinds: 0 shadow targets, 1 water shader, 2 display mode and size. False when the running
// renderer cannot follow.
bool ApplyVideoSettingChange(int kind, std::int32_t width, std::int32_t height);

// Performs a pending renderer switch, then draws one frame with the UI frame and the debug UI.
void RenderFrame();
void ApplyRendererSwitch();
// False when Vulkan could not draw (the caller then draws with Direct3D 9).
bool RenderVulkanFrame(const SceneFrame* scene, const UIFrameBuilder& buildUi, bool flag);

void ClearWarmUpQueue();
void ResetSceneScratch();
// The size in pixels of the surface the frame is drawn to.
std::uint32_t RenderWidth();
std::uint32_t RenderHeight();
// True when the running backend put its name into the window title.
bool WindowTitleHasRendererSuffix();

} // namespace Engine::Render
