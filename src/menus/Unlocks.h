// The player's unlock state kept by the menus: 224 unlock bits, the third game's first progress word
// (its dust-credit word) kept apart, and the third game's dust credits; and the unlockables of the
// galleries, per category, with what unlocks each item.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Menu {

using UnlockWords = std::array<std::uint32_t, 7>;

// The one unlock state (main thread only).
struct UnlockState {
    std::array<std::uint64_t, 4> bits{}; // bit b is bit b % 64 of bits[b / 64]; bit b belongs to word b / 32
    std::uint32_t word0 = 0;             // game 2: progress word 0 (its dust-credit word)
    std::int32_t credits = 0;            // game 2: the dust credits; 0 in the other games
    bool extraUnlock = false;            // the extra features page's hidden sequence opens the videos
};
UnlockState& Unlocks();

// Clears the unlock state and sets word i to words[i] for i below the current layout's progress word
// count (game 2: word 0 goes to the separately kept word); the dust credits become word 0 in game 2,
// else 0.
void ApplyUnlocks(const UnlockWords& words);
// Sets the 32 bits of word index (game 2, index 0: the separately kept word). Indexes outside 0..6 are
// ignored.
void SetUnlockWord(int index, std::uint32_t value);
// Sets each bit of word index whose bit is set in value, for an index below the progress word count.
void MergeUnlockWord(int index, std::uint32_t value);
// Sets the bit and writes the profile's progress (also when it was set already); bits at or beyond the
// progress words are ignored.
void UnlockBit(std::uint64_t bit);
// The unlock words as the save payload and the profile file carry them: word k is bits 32k to 32k+31;
// game 2's word 0 is the separately kept word.
UnlockWords CollectUnlockWords();

// The third game's dust credits (0 in the other games).
std::int32_t& DustCredits();
// Set by the extra features page's hidden input sequence: opens the third game's videos. A profile
// change leaves it.
bool& ExtraUnlockFlag();

struct UnlockItem {
    std::uint32_t imageKey = 0; // menu texture pack key of the thumbnail
    std::uint64_t bit = 0;      // used when hasBit
    bool hasBit = false;
    std::int32_t requiredCredits = 0; // used when hasCredits
    bool hasCredits = false;
    std::string movie; // empty: the movie is chosen by (category movie kind, item number)
};

struct UnlockCategory {
    std::uint32_t movieKind = 0;
    std::vector<UnlockItem> items;
};

// True unless the item needs more dust credits than there are, or a bit that is clear or beyond 223.
bool IsItemUnlocked(const UnlockItem& item);
// The gallery categories 0..14 (0 characters, 1 environments, 2 illustrations, 3 videos, 4-9 the weapon
// pages, 10-14 the third game's artwork pages), built on first use and kept. 15 and above throw
// std::out_of_range "unknown unlockables category".
const UnlockCategory& UnlockablesCategory(std::uint32_t category);
// Item i gets imageKey base + i and the i-th bit.
UnlockCategory MakeBitItems(std::uint32_t movieKind, std::uint32_t baseKey,
                            const std::vector<std::uint64_t>& bits);
// Item n (from 1) gets its image key and credit need and the movie prefix + two-digit n + ".BIK".
UnlockCategory MakeCreditItems(const std::string& prefix,
                               const std::vector<std::pair<std::int32_t, std::uint32_t>>& creditsAndImages);

} // namespace Engine::Menu
