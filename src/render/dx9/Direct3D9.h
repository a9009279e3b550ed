// The Direct3D 9 backend as the shell sees it.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>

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
void ShutdownImGuiBackend();
// Waits for the rift-vortex compile task and releases it with the compiled programs.
void ReleaseRiftPrograms();
bool IsActive();
void SetActive(bool active);

} // namespace Engine::Render::DX9
