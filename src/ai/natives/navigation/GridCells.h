// What the grid natives share: the grid under a point with the point's sub-cell, and the blocked classes
// brought to their defaults before a native reads them.
#pragma once

#include "core/math/Vector.h"
#include "navigation/Grid.h"

#include <cstdint>

namespace Engine::AI::Natives::NavigationGrids {

struct CellAt {
    Navigation::Grid* grid = nullptr; // the grid under the point (navigation/Grid.h FindGridAt), or null
    std::int32_t column = 0;          // clamped into the grid
    std::int32_t row = 0;
    bool on = false; // inside the grid on both axes
};

CellAt LocateCell(const Math::Vec3& point);
// The cell of the point on a given grid.
CellAt CellOn(Navigation::Grid& grid, const Math::Vec3& point);

} // namespace Engine::AI::Natives::NavigationGrids
