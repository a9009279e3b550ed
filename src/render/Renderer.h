// The render front end: the one place that knows which backend draws (Vulkan 1.3 or Direct3D 9). It
// starts the configured backend with the fallback to Direct3D 9, switches backends while the game runs
// (F2, the options page), runs every frame and repairs the Vulkan presentation chain before a Vulkan
// frame. Every failure of the Vulkan path ends in Direct3D 9.
#pragma once

#include "core/RendererSelection.h"
#include "core/UIFrame.h"
#include "render/GammaRamp.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine::Movies {
struct MovieFrame;
}

namespace Engine::Render {

struct SceneFrame;

using SceneCallback = std::function<void(SceneFrame&)>;
using UICallback = UIFrameBuilder;

// Starts the configured backend (0 Vulkan, 1 Direct3D 9, anything else Vulkan) with the fallback from
// Vulkan to Direct3D 9; false ends start-up.
bool StartRenderer(std::uint32_t configuredBackend);
bool ActivateVulkan();
bool ActivateDirect3D9();
// Set while a backend is up.
bool IsRendererReady();
void SetRendererReady(bool ready);
// 0 Vulkan, 1 Direct3D 9.
std::uint32_t ActiveBackend();
void SetActiveBackend(std::uint32_t backend);
// Lets tests mark a backend as running without starting one.
void SetRendererStateForTesting(bool ready, std::uint32_t backend);

// Change kinds: 0 shadow targets, 1 water shader, 2 display mode and size. False when the running
// renderer cannot follow.
bool ApplyVideoSettingChange(int kind, std::int32_t width, std::int32_t height);

// Takes a pending switch. Throws std::runtime_error "Failed to activate Direct3D 9 renderer" when even
// Direct3D 9 cannot take over.
void ApplyRendererSwitch();
// One frame of the world and the menus (the frame loop, while the renderer is ready).
void RenderFrame();
// A frame of only a movie picture (or none) and the UI (the movie player).
void RenderUIOnlyFrame(const UICallback& ui, const Movies::MovieFrame* movie = nullptr);
// The Vulkan frame after repairing its presentation chain: true when Vulkan drew or skipped the frame,
// false when it fell back to Direct3D 9 (then active; the caller draws the frame with it).
bool RenderVulkanFrame(const Movies::MovieFrame* movie, const UICallback& ui, bool withScene);
// The frame's scene: with no world yet, an empty frame.
void FillSceneFrame(SceneFrame& frame);
// Lets go of the movie pictures both backends hold (a movie stops or another opens).
void RetireMovieFrames();

// Appends " [Vulkan]" or " [DX9]" to the base title read at start.
void UpdateWindowTitleSuffix();
// Puts the base title back when the suffix was applied (teardown).
void RestoreWindowTitle();
bool WindowTitleHasRendererSuffix();

void ClearWarmUpQueue();
// Drops the first game's projected-shadow projectors and the frame's shadow collection
// (render/scene/ProjectedShadows.h).
void ResetSceneScratch();
// The size in pixels of the surface the frame is drawn to.
std::uint32_t RenderWidth();
std::uint32_t RenderHeight();

// The random state of render-time draws: the simulation's state copied at the start of every frame.
std::uint32_t& RenderRandomState();
// Tests: the names of the start's steps as they run, while set.
void SetRendererStartJournal(std::vector<std::string>* journal);

} // namespace Engine::Render
