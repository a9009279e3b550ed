// Pushing a circle out of the blocked sub-cells of a grid: every blocked sub-cell near the point pushes
// the point away from its centre, through the side of the cell that faces the point, until the circle
// clears it; pushes that point the same way keep the larger per axis, opposed ones meet where the two
// corrected circles cross.
#pragma once

#include "core/math/Vector.h"
#include "navigation/Grid.h"

#include <optional>

namespace Engine::AI::Natives::NavigationGrids {

// The point moved (in x and y) so that a circle of the radius around it touches no blocked sub-cell of
// the grid; none when the radius or a coordinate is not finite, opposed pushes cannot be met, or the
// moved circle is still not clear.
std::optional<Math::Vec3> PushOutOfBlocked(const Navigation::Grid& grid, const Math::Vec3& point,
                                           float radius);

} // namespace Engine::AI::Natives::NavigationGrids
