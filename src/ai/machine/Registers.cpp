/*
 * Defines the machine's one register set, value stack and locals arena, and resets the registers.
 */
#include "ai/machine/Registers.h"

namespace Engine::AI {

Registers Regs;
ValueStack Stack;
alignas(16) std::uint8_t LocalsArena[LocalsArenaBytes];

void ClearCurrentObjectRegisters() {
    const std::uint16_t boolType = Regs.boolType;
    const std::uint16_t stringRefType = Regs.stringRefType;
    const std::uint16_t headerKind = Regs.headerKind;
    const std::uint16_t endKind = Regs.endKind;
    // This assignment also resets the four set-up values, hence the saving and restoring around
    // it; stack and arena bytes stay as they were.
    Regs = Registers{};
    Regs.boolType = boolType;
    Regs.stringRefType = stringRefType;
    Regs.headerKind = headerKind;
    Regs.endKind = endKind;
}

} // namespace Engine::AI
