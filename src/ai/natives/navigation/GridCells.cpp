/*
 * Resolves a point to its grid, sub-cell and on-grid flag: LocateCell finds the grid and passes it
 * to CellOn, or returns a null grid.
 */
#include "ai/natives/navigation/GridCells.h"

namespace Engine::AI::Natives::NavigationGrids {

CellAt CellOn(Navigation::Grid& grid, const Math::Vec3& point) {
    CellAt at{&grid};
    at.on = grid.CellOf(point, at.column, at.row) && grid.ContainsCell(at.column, at.row);
    return at;
}

CellAt LocateCell(const Math::Vec3& point) {
    Navigation::Grid* grid = Navigation::FindGridAt(point);
    return grid ? CellOn(*grid, point) : CellAt{};
}

} // namespace Engine::AI::Natives::NavigationGrids
