/*
 * Answers from a constant table of per-game bits whether a modifier kind is accepted in a game.
 */
#include "world/components/framework/ModifierKinds.h"

namespace Engine::World::Components {
namespace {

constexpr std::uint8_t H = 1, V = 2, C = 4, All = H | V | C;

// Indexed by kind.
constexpr std::uint8_t Games[MaxModifierKind + 1] = {
    0,   All, 0,   0,   0,   All, All, All, 0,   All, // 0-9
    0,   H,   0,   All, All, All, All, 0,   All, All, // 10-19
    All, All, All, All, All, All, All, All, All, H,   // 20-29
    All, H,   All, H,   All, All, All, All, All, All, // 30-39
    All, All, All, All, All, All, All, All, C,   C,   // 40-49
    C,                                                // 50
};

} // namespace

bool KindAccepted(std::uint32_t kind, int game) {
    if (kind > MaxModifierKind || game < 0 || game > 2)
        return false;
    // Games[48] is C = 4: game 2 gives 4 >> 2 = 1, accepted; game 1 gives 4 >> 1 = 2, whose low
    // bit is 0, refused.
    return (Games[kind] >> game) & 1u;
}

} // namespace Engine::World::Components
