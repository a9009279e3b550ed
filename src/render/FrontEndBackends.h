// What the front end asks of the two backends, as one replaceable set of functions: the real backends
// in the program, scripted ones in tests of the front end's state machine.
#pragma once

#include "core/UIFrame.h"
#include "render/SceneFrame.h"

#include <cstdint>

struct SDL_Window;

namespace Engine::Movies {
struct MovieFrame;
}

namespace Engine::Render {

struct FrontEndBackends {
    bool (*vulkanInitialize)(SDL_Window* window) = nullptr;
    void (*vulkanShutdown)() = nullptr;
    // Repairs the presentation chain when it must be rebuilt; throws std::runtime_error on failure.
    void (*vulkanRecover)(bool vsync) = nullptr;
    bool (*vulkanFrame)(bool vsync, const Movies::MovieFrame* movie, const UIFrameBuilder& ui,
                        const SceneFrameBuilder& scene) = nullptr;
    bool (*dx9Activate)() = nullptr;
    bool (*dx9ReleaseForVulkan)() = nullptr;
    // Brings the kept device back after Vulkan drew: display, changed settings, ramp, debug UI.
    bool (*dx9Restore)() = nullptr;
    bool (*dx9WarmUp)(std::uint64_t budgetNs) = nullptr;
    void (*dx9RenderFrame)() = nullptr;
    bool (*dx9RenderUIOnlyFrame)(const UIFrameBuilder& ui) = nullptr;
    void (*dx9RequestScreenshot)() = nullptr;
    bool (*dx9ApplyVideoSettingChange)(std::uint32_t kind) = nullptr;
};

// The backends in force.
const FrontEndBackends& Backends();
// Replaces them (null puts the real ones back); returns those that were in force.
const FrontEndBackends* SetBackendsForTesting(const FrontEndBackends* backends);
// The real backends, for a test that scripts only some calls.
const FrontEndBackends& RealBackends();

// Rebuilds the Vulkan swapchain when the window, the vsync setting, a display change, an out-of-date
// swapchain or a lost surface asks for it. Returns quietly when the frame is to be skipped (no size, a
// result a later frame retries); throws std::runtime_error "Vulkan presentation recovery failed".
void RecoverVulkanPresentation(bool vsync);

} // namespace Engine::Render
