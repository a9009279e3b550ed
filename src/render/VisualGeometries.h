// The meshes a visual draws: a mesh visual's own, or every level of a level-of-detail set.
#pragma once

#include "render/ObjectVisual.h"

#include <vector>

namespace Engine::Render {

// Appends the visual's meshes in order; nothing for other visuals.
void CollectVisualGeometries(std::vector<const Resource::MeshRecord*>& out, const ObjectVisual& visual);

} // namespace Engine::Render
