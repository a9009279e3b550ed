// Render interpolation between fixed steps: the previous and current snapshot of every visual and of
// the camera.
#pragma once

namespace Engine::Render::Interpolation {

// Rolls the current snapshots into the previous ones; notFirstStep is true from the frame's second step.
void BeginStep(bool notFirstStep);
// Captures the current snapshots after a step.
void EndStep();

} // namespace Engine::Render::Interpolation
