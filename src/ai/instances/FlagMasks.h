// The six flag bytes that an object's volume record and the script machine keep for bits 0x2, 0x4,
// 0x100, 0x2000, 0x4000 and 0x8000 of a flag word.
#pragma once

#include <cstdint>

namespace Engine::AI {

inline constexpr std::uint32_t FlagMaskBits[6] = {0x2, 0x4, 0x100, 0x2000, 0x4000, 0x8000};

// For each bit in that order: its byte becomes 1 when the bit is in setMask, else 0 when it is in
// clearMask; a bit in neither mask leaves its byte alone.
void ApplyFlagMasks(std::uint8_t (&bytes)[6], std::uint32_t setMask, std::uint32_t clearMask);

} // namespace Engine::AI
