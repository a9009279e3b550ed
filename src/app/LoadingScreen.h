// The loading screen's frame: the program's side of the loading screen whose phases, progress and pump
// are in core/LoadHooks.h. The pump has the frame drawn through the runtime hooks (core/RuntimeHooks.h).
#pragma once

#include "core/LoadHooks.h"
#include "core/UIFrame.h"

#include <cstdint>

namespace Engine::Core::LoadingScreen {

// Draws the loading frame with the active renderer once the menu resources are there (the pump's draw
// hook); show: the load has run long enough to show the word and the bar.
void DrawLoading(bool show);
// The loading frame, bound to whether the load has run long enough to be shown.
void DrawFrame(Render::UIFrame& frame, bool show);
void DrawBar(Render::UIFrame& frame, float fraction, std::uint32_t colour);

} // namespace Engine::Core::LoadingScreen
