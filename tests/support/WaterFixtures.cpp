/*
 * Lays out a flat vertex grid in memory, row after row, as a mesh record for tests.
 */
#include "support/WaterFixtures.h"

namespace Karnwick::Testing {

std::unique_ptr<Engine::Resource::MeshRecord> GridMesh(std::uint32_t columns, std::uint32_t rows, float cellX,
                                                       float cellY) {
    auto mesh = std::make_unique<Engine::Resource::MeshRecord>();
    mesh->vertexCount = static_cast<std::int32_t>(columns * rows);
    // With 3 columns and 2 rows, column 2 of row 1 becomes vertex 1 * 3 + 2 = 5, the last of 6.
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            mesh->positions.push_back(static_cast<float>(c) * cellX);
            mesh->positions.push_back(static_cast<float>(r) * cellY);
            mesh->positions.push_back(0.0f);
            mesh->colours.push_back(0xFFFFFFFFu);
        }
    }
    return mesh;
}

} // namespace Karnwick::Testing
