// The geometry a visual draws: chosen by level of detail, or all of it for the warm-up.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>
#include <vector>

namespace Engine::Render {

struct ObjectVisual;

// Types 1, 8, 10, 11, 12 and 13.
bool IsGeometryVisualType(std::uint32_t type);

struct VisualGeometryChoice {
    const Resource::GraphicObject* geometry = nullptr;
    bool draw = false;
};
// A single geometry; the level of a level-of-detail set whose threshold the level passes; the drawn
// types without geometry of their own.
VisualGeometryChoice SelectVisualGeometry(const ObjectVisual& visual, std::uint8_t level, bool allow);

// The meshes of a visual in order: its mesh, or the mesh entries of its level set (out is emptied first,
// its storage kept).
void CollectVisualGeometries(const ObjectVisual& visual, std::vector<const Resource::MeshRecord*>& out);

} // namespace Engine::Render
