// The Direct3D 9 backend as the shell sees it.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>

struct IDirect3DDevice9;

namespace Engine::Render::DX9 {

// Bit of the renderer's flag word that selects the clock's fine steps.
inline constexpr std::uint32_t FineStepsFlag = 0x800000;

// The flag word of the Direct3D 9 renderer; 0 when none exists.
std::uint32_t RendererFlags();
// Clears, draws the UI frame from the callback and presents; true when the frame was presented.
bool RenderUIOnlyFrame(const UIFrameBuilder& buildUi);
// The next presented frame is also written as a screenshot.
void RequestScreenshot();
// Releases the renderer (saving the vertex-shader cache); nothing when none exists.
void DestroyRenderer();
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
bool IsActive();
void SetActive(bool active);

} // namespace Engine::Render::DX9
