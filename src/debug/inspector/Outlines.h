// The hovered and the selected object in the 3D view: their box edges and, for geometry, their mesh's
// triangles, added to the debug geometry record in the inspector's colours.
#pragma once

#include "debug/DebugGeometry.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Debug {

struct InspectorEntry;

// 0xAARRGGBB: the triangles' alpha with the colour's red, green and blue.
inline constexpr std::uint32_t SelectedOutline = 0xFFFFB930u; // (255, 185, 48)
inline constexpr std::uint32_t HoveredOutline = 0xFF40A0FFu;  // (64, 160, 255)
inline constexpr std::uint32_t SelectedTriangleAlpha = 60;
inline constexpr std::uint32_t HoveredTriangleAlpha = 72;

// Every entry adds its 12 box edges, opaque; a geometry entry whose current mesh has no skin and whose
// visual has a material set also adds the world-space triangles of its mesh buffers' elements with a
// usable material (an element with an index not below the vertex count is skipped whole), in the colour
// with the triangle alpha.
void AddEntryOutline(DebugGeometry& geometry, const InspectorEntry& entry, bool selected);

} // namespace Engine::Debug
