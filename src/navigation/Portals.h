// Portal cells join two grids at different levels: fixed sub-cells whose value's low nibble is 4 on the
// upper grid and 2 on the lower one. A route between the grids runs on the start grid to a portal, steps
// to a portal of the goal grid within 3 units horizontally, and runs on to the goal.
#pragma once

#include "core/math/Vector.h"
#include "navigation/GridPath.h"

namespace Engine::Navigation {

// The shortest joined route over at most 10 nearby portal pairs: the goal grid's part followed by the
// start grid's part (goal end first). Empty when no pair gives one.
GridPath JoinThroughPortals(Grid& start, Grid& goal, const Math::Vec3& S, const Math::Vec3& G,
                            const Math::Vec3& V, const GridPathSettings& settings);

} // namespace Engine::Navigation
