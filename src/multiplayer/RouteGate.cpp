/*
 * Compares world keys with one position in a route; Advance moves it, Allows only reads it.
 */
#include "multiplayer/RouteGate.h"

#include "multiplayer/CourseTable.h"

#include <algorithm>

namespace Engine::Multiplayer {

bool RouteGate::Advance(std::uint32_t worldKey) {
    if (position >= worldKeys.size() || worldKeys[position] != worldKey)
        return false;
    ++position;
    return true;
}

bool RouteGate::Allows(std::uint32_t worldKey) const {
    if (worldKeys.empty() || !IsSectionWorldKey(worldKey))
        return true;
    // With 3 keys and position 3, min(3, 2) keeps the last key expected; the empty test above
    // stops size() - 1 from wrapping.
    return worldKey == worldKeys[std::min(position, worldKeys.size() - 1)];
}

} // namespace Engine::Multiplayer
