// The rows of the navigation natives: the links of the navigation networks (pick, read and set a link's
// cost, flags and value, the network's own object, the nearest accepted node) and the navigation grids
// (cell values and locks, marking, rectangles, samples, grid paths, pushing a point out of blocked cells,
// the blocked classes). Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows NetworkLinkRows();
NativeRows NavigationGridRows();
NativeRows NavigationGridSearchRows();

} // namespace Engine::AI::Natives
