// The unlock natives of every game: the scripts read and set the dust credits and the unlock words and
// unlock single bits (6511 UnlockBit, 6512 SetUnlockWord, 6513 GetUnlockWord, 8048 GetDustCredits,
// 8049 SetDustCredits). Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

#include <cstdint>

namespace Engine::AI::Natives {

std::int32_t GetDustCredits();
void SetDustCredits(std::int32_t credits);
// Word index 0..6 of the packed unlock words; any other index reads 0.
std::int32_t GetUnlockWord(std::int32_t index);
// Games 0 and 1 OR the value into the word and save nothing; game 2 sets the word and saves the progress.
// Indexes outside 0..6 are ignored.
void SetUnlockWord(std::int32_t index, std::int32_t value);
// Bit 32 and above count into the next word; a word outside 0..6 is ignored.
void UnlockBit(std::int32_t word, std::int32_t bit);

} // namespace Engine::AI::Natives

namespace Engine::Menu {

AI::Natives::NativeRows GalleryNatives();

} // namespace Engine::Menu
