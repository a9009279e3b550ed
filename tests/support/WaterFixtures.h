// Grid meshes for water surfaces: a type-1 mesh record of columns x rows vertices spaced by a cell size,
// with one colour per vertex.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>
#include <memory>

namespace Karnwick::Testing {

// Vertices row by row (x across, y down the rows, z 0); every colour opaque white unless changed.
std::unique_ptr<Engine::Resource::MeshRecord> GridMesh(std::uint32_t columns, std::uint32_t rows, float cellX,
                                                       float cellY);

} // namespace Karnwick::Testing
