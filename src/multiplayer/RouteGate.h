// The route gate: while a race runs, world streaming may load a section's world only in the order of the
// local player's route. The race hooks own the gate and fill it with the world keys of the route's
// positions 1 onward; worlds that are not race sections always pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::Multiplayer {

struct RouteGate {
    std::vector<std::uint32_t> worldKeys;
    std::size_t position = 0; // index of the next expected key

    // Moves to the next position when the key is the one expected there; false, unmoved, otherwise.
    bool Advance(std::uint32_t worldKey);
    // True for an empty gate and for a key that is no section's world; a section's world only when it is
    // the expected one (past the end, the last key stays expected).
    bool Allows(std::uint32_t worldKey) const;
};

} // namespace Engine::Multiplayer
