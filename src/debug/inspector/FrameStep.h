// The pieces of the inspector's frame step (Engine::Debug::UpdateObjectInspector, debug/Inspector.h)
// that tests and benchmarks reach on their own.
#pragma once

#include "debug/inspector/ScreenView.h"

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Debug {

// The label limits: light labels and labels of the other kinds shown, not counting FX labels and the
// selected object's.
inline constexpr std::size_t ShownLightLabels = 200;
inline constexpr std::size_t ShownOtherLabels = 32;

// Steps 4 and 5 of the frame: the world's candidates classified into the inspector's entries and labels;
// true when the selected object (may be null) was listed.
bool ListInspectorObjects(const vur::ziz::WorldContainer& world, const ScreenView& view,
                          const vur::ziz::GameObject* selected);
// Labels sorted by distance (ties by resource key) and marked shown within the limits.
void MarkShownLabels(const vur::ziz::GameObject* selected);
// Frees the frame's scratch lists (shutdown).
void ReleaseInspectorScratch();

} // namespace Engine::Debug
