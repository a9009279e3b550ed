/*
 * Packs 32-bit progress words into 64-bit cells and answers from them whether a gallery item is
 * open. The functions work on the single state behind Unlocks(): ApplyUnlocks refills it from a
 * word array, UnlockBit and MergeUnlockWord add bits, and CollectUnlockWords turns it back into
 * words for saving. UnlockBit saves at once; the other setters leave saving to their caller. The
 * two Make functions only build item lists, which IsItemUnlocked can later test against the state.
 */
#include "menus/Unlocks.h"

#include "core/AppState.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileLayout.h"

#include <cstdio>
#include <stdexcept>

namespace Engine::Menu {
namespace {

UnlockState& State() {
    return Unlocks();
}

void StoreWord(int index, std::uint32_t value) {
    if (index < 0 || index >= 7)
        return;
    // Two words share a cell, the even one in the low half: word 3 is bits 32 to 63 of cell 1. The
    // mask clears only that half, so the neighbouring word survives.
    std::uint64_t& cell = State().bits[static_cast<std::size_t>(index / 2)];
    const int shift = (index % 2) * 32;
    cell = (cell & ~(std::uint64_t{0xFFFFFFFF} << shift)) | (std::uint64_t{value} << shift);
}

std::uint32_t LoadWord(int index) {
    const std::uint64_t cell = State().bits[static_cast<std::size_t>(index / 2)];
    return static_cast<std::uint32_t>(cell >> ((index % 2) * 32));
}

int ProgressWordCount() {
    return static_cast<int>(Profiles::CurrentLayout().progressWordCount);
}

// The range check comes first because bit / 64 would run past the four cells from bit 256 on, and
// bits 224 to 255 belong to no word. Bit 100 is bit 36 of cell 1.
bool BitSet(std::uint64_t bit) {
    return bit < 224 && (State().bits[bit / 64] >> (bit % 64) & 1) != 0;
}

} // namespace

UnlockState& Unlocks() {
    static UnlockState state;
    return state;
}

void ApplyUnlocks(const UnlockWords& words) {
    // The flag is not part of the words, so it is carried across the reset.
    const bool extraUnlock = State().extraUnlock;
    State() = UnlockState{};
    State().extraUnlock = extraUnlock;
    for (int i = 0; i < ProgressWordCount(); ++i)
        SetUnlockWord(i, words[static_cast<std::size_t>(i)]);
    State().credits = Core::CurrentGame() == 2 ? static_cast<std::int32_t>(words[0]) : 0;
}

void SetUnlockWord(int index, std::uint32_t value) {
    if (Core::CurrentGame() == 2 && index == 0) {
        State().word0 = value;
        return;
    }
    StoreWord(index, value);
}

void MergeUnlockWord(int index, std::uint32_t value) {
    if (index < 0 || index >= ProgressWordCount())
        return;
    StoreWord(index, LoadWord(index) | value);
}

void UnlockBit(std::uint64_t bit) {
    if (bit >= 32 * static_cast<std::uint64_t>(ProgressWordCount()))
        return;
    State().bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    Profiles::SaveProgress(CollectUnlockWords());
}

UnlockWords CollectUnlockWords() {
    UnlockWords words{};
    for (int i = 0; i < 7; ++i)
        words[static_cast<std::size_t>(i)] = LoadWord(i);
    if (Core::CurrentGame() == 2)
        words[0] = State().word0;
    return words;
}

std::int32_t& DustCredits() {
    return State().credits;
}

bool& ExtraUnlockFlag() {
    return State().extraUnlock;
}

bool IsItemUnlocked(const UnlockItem& item) {
    // An item with both needs must meet both; an item with neither is open.
    if (item.hasCredits && State().credits < item.requiredCredits)
        return false;
    return !item.hasBit || BitSet(item.bit);
}

UnlockCategory MakeBitItems(std::uint32_t movieKind, std::uint32_t baseKey,
                            const std::vector<std::uint64_t>& bits) {
    UnlockCategory category{movieKind, {}};
    category.items.reserve(bits.size());
    for (std::size_t i = 0; i < bits.size(); ++i) {
        UnlockItem item;
        item.imageKey = baseKey + static_cast<std::uint32_t>(i);
        item.bit = bits[i];
        item.hasBit = true;
        category.items.push_back(item);
    }
    return category;
}

UnlockCategory MakeCreditItems(const std::string& prefix,
                               const std::vector<std::pair<std::int32_t, std::uint32_t>>& creditsAndImages) {
    UnlockCategory category{10, {}};
    category.items.reserve(creditsAndImages.size());
    for (std::size_t i = 0; i < creditsAndImages.size(); ++i) {
        UnlockItem item;
        item.imageKey = creditsAndImages[i].second;
        item.requiredCredits = creditsAndImages[i].first;
        item.hasCredits = true;
        char number[16];
        // Numbers start at 1 and have at least two digits: the first item ends in "01.BIK", the
        // hundredth in "100.BIK".
        std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(i + 1));
        item.movie = prefix + number + ".BIK";
        category.items.push_back(std::move(item));
    }
    return category;
}

} // namespace Engine::Menu
