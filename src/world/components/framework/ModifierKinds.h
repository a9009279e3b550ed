// The modifier kinds (1 to 50) and the games in which payload creation accepts each.
#pragma once

#include <cstdint>

namespace Engine::World::Components {

inline constexpr std::uint32_t MaxModifierKind = 50;

// Whether creation accepts the kind in the game (0 Hollowmere, 1 Vorthane, 2 Caldreth). Kinds 0, 2, 3, 4,
// 8, 10, 12, 17 and those above 50 are never accepted; kinds 11, 29, 31 and 33 only in the first game;
// kinds 48 to 50 only in the third. Kind 48's owner condition and kind 21's projection session are
// checked by creation itself.
bool KindAccepted(std::uint32_t kind, int game);

} // namespace Engine::World::Components
