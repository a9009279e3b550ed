// The Direct3D 9 backend as the renderer front end and the shell see it: activation, the release of the
// display for Vulkan, video changes, the frame and the UI-only frame, the gamma ramp, the debug UI.
#pragma once

#include "core/UIFrame.h"
#include "core/config/Settings.h"

#include <cstdint>

struct IDirect3DDevice9;

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render::DX9 {

// Bit of the renderer's flag word that selects the clock's fine steps.
inline constexpr std::uint32_t FineStepsFlag = 0x800000;

// The flag word of the Direct3D 9 renderer: the renderer object has no field for it, so it is 0.
std::uint32_t RendererFlags();

// Creates the renderer object and the device on the configured display (main window and view
// projection required) and attaches the image cache and the debug UI; false when Direct3D 9 cannot come
// up (the object stays until Shutdown).
bool Activate();
// Frees the display for Vulkan, keeping the device: settings copied, debug UI and movie texture released,
// windowed from now on, identity gamma ramp.
bool ReleaseForVulkan();
// 0 shadow quality, 1 water effects, 2 display, size or mode; false for another kind or without a device.
bool ApplyVideoSettingChange(std::uint32_t kind);
// Prepares what drawing the object will need ahead of its first draw.
void WarmUpObject(vur::ziz::GameObject* object);
// One frame: the world, the menus' UI frame, the end of the frame (copy, debug UI, screenshot, present,
// reset when the device asks for it).
void RenderFrame();
// Clears, draws the UI frame from the callback and presents; true when the frame was presented.
bool RenderUIOnlyFrame(const UIFrameBuilder& buildUi);
// The next presented frame is also read back as a screenshot.
void RequestScreenshot();
// The teardown of the renderer object (PcRenderContext::Shutdown); nothing when none exists.
void DestroyRenderer();

// Set while Direct3D 9 has let the display go: devices are created and reset windowed.
bool& ForceWindowed();
// The video settings in force when Direct3D 9 let the display go.
Config::VideoSettings& ReleasedVideoSettings();

// Sets our Dear ImGui renderer up on the device for the current Dear ImGui context, which makes the
// device the debug UI's device, and makes the renderer's device objects (their result). False for a null
// device or without a context; when the renderer is set up already, true exactly for the same device.
bool InitImGuiBackend(IDirect3DDevice9* device);
// Releases the renderer's device objects and its device and leaves the context without a renderer;
// nothing when there is no debug UI device.
void ShutdownImGuiBackend();
// The device the debug UI draws on; null when there is none.
IDirect3DDevice9* DebugUiDevice();
// Waits for the rift-vortex compile task and releases it with the compiled programs.
void ReleaseRiftPrograms();
// True while Direct3D 9 is the backend that draws.
bool IsActive();
void SetActive(bool active);

} // namespace Engine::Render::DX9
