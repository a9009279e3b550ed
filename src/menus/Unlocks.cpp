#include "menus/Unlocks.h"

#include "core/AppState.h"
#include "profiles/ProfileLayout.h"

namespace Engine::Menu {
namespace {

struct UnlockState {
    std::array<std::uint64_t, 4> bits{};
    std::int32_t firstWord = 0; // game 2 only
};

UnlockState& State() {
    static UnlockState state;
    return state;
}

void StoreWord(int index, std::uint32_t value) {
    if (index < 0 || index >= 7)
        return;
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

} // namespace

void ApplyUnlocks(const UnlockWords& words) {
    State() = UnlockState{};
    for (int i = 0; i < ProgressWordCount(); ++i)
        SetUnlockWord(i, words[static_cast<std::size_t>(i)]);
}

void SetUnlockWord(int index, std::uint32_t value) {
    if (Core::CurrentGame() == 2 && index == 0) {
        State().firstWord = static_cast<std::int32_t>(value);
        return;
    }
    StoreWord(index, value);
}

void MergeUnlockWord(int index, std::uint32_t value) {
    if (index < 0 || index >= ProgressWordCount())
        return;
    StoreWord(index, LoadWord(index) | value);
}

UnlockWords CollectUnlockWords() {
    UnlockWords words{};
    for (int i = 0; i < 7; ++i)
        words[static_cast<std::size_t>(i)] = LoadWord(i);
    if (Core::CurrentGame() == 2)
        words[0] = static_cast<std::uint32_t>(State().firstWord);
    return words;
}

} // namespace Engine::Menu
