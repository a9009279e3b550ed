// Which renderer backend draws, the switch the F2 key or the options page asks for, and the front end's
// flags (screenshot request, ready, title suffix, Direct3D 9 up). Kept at the ground layer so that the
// shell's input and settings can ask for a switch or a screenshot without knowing the renderer.
#pragma once

#include <cstdint>

namespace Engine::Render {

// The two backends: Vulkan 1.3 and Direct3D 9.
inline constexpr std::uint32_t BackendVulkan = 0;
inline constexpr std::uint32_t BackendDirect3D9 = 1;

struct RendererSelection {
    std::uint32_t active = BackendVulkan;    // the backend that draws now
    std::uint32_t requested = BackendVulkan; // what a pending switch asks for
    bool switchPending = false;              // set by F2 or the options page, cleared when taken
};

struct FrontEndFlags {
    bool screenshotRequest = false;  // F12; consumed by the frame that serves it
    bool rendererReady = false;      // a backend is up; frames are drawn only while set
    bool titleSuffixApplied = false; // the window title carries the backend's name
    bool direct3D9Up = false;        // the Direct3D 9 renderer object and device exist
};

RendererSelection& Selection();
FrontEndFlags& Flags();

// Asks for a switch to the backend (only 0 or 1; other values are ignored). Callers ask only while the
// renderer is ready.
void RequestRendererSwitch(std::uint32_t backend);
// F2: asks for the backend that is not active, computed from the active one.
void RequestOtherRenderer();

} // namespace Engine::Render
