// The player's unlock state kept by the menus: 224 unlock bits and, in the third game, a separately
// kept first unlock word.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Menu {

using UnlockWords = std::array<std::uint32_t, 7>;

// Clears the unlock state and sets word i to words[i] for i below the current layout's progress word
// count (game 2: word 0 goes to the separately kept word).
void ApplyUnlocks(const UnlockWords& words);
// Sets the 32 bits of word index (game 2, index 0: the separately kept word).
void SetUnlockWord(int index, std::uint32_t value);
// Sets each bit of word index whose bit is set in value, for an index below the progress word count.
void MergeUnlockWord(int index, std::uint32_t value);
// The unlock words as the save payload and the profile file carry them: word k is bits 32k to 32k+31;
// game 2's word 0 is the separately kept word.
UnlockWords CollectUnlockWords();

} // namespace Engine::Menu
