// Bit-array natives: bits and ranges of bits of a script variable of 32-bit words (bit n is bit n & 31
// of word n >> 5), lists of bit conditions, searches of int arrays and bit fields of an int. A bit number
// is bounded by the variable the reference reaches: outside it nothing changes and a test gives 0.
//
//   10506 find value    10523, 10525 find int   10524 find masked   10507 set      10508 clear
//   10512 toggle        10511 test              10509 set range     10510 clear range
//   10513 all match     10514 any matches       10515 conditions    10517 select array
//   10518 set selected  10519 clear selected    10520 test selected 10522 extract bits
#pragma once

#include <cstdint>

namespace Engine::AI {
struct Instance;
}

namespace Engine::AI::Natives {

// The bits shift to shift + count - 1 of value, moved down to bit 0.
std::int32_t ExtractBits(std::int32_t value, std::int32_t shift, std::int32_t count);

// Forgets the selected bit array when it belongs to the instance being released.
void ForgetSelectedBitArray(const Instance* instance);
// No array selected (the state at start; tests put it back).
void ClearSelectedBitArray();
bool HasSelectedBitArray();

} // namespace Engine::AI::Natives
