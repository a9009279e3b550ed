// The diagnostics window: frame rate, current world, pause state and the player object's block; during
// the debug pause also the one-hit-kill switch, the post-effect switches, the free camera's position and
// the inspector's category switches, and the selected object's details.
#pragma once

namespace Engine::Debug {

// Draws the window into the current ImGui frame; called only by BuildDebugUiFrame.
void DrawDiagnosticsWindow();

} // namespace Engine::Debug
