/*
 * Lets the level scripts read and change the unlock state through natives that forward to the menu
 * code, which holds the data. GalleryTable ties each native's number to its function, and
 * GalleryNatives hands that table out.
 */
#include "menus/GalleryNatives.h"

#include "ai/natives/Adapter.h"
#include "core/AppState.h"
#include "menus/Unlocks.h"
#include "profiles/ProfileFile.h"

namespace Engine::AI::Natives {

std::int32_t GetDustCredits() {
    return Menu::DustCredits();
}

void SetDustCredits(std::int32_t credits) {
    Menu::DustCredits() = credits;
}

std::int32_t GetUnlockWord(std::int32_t index) {
    if (index < 0 || index > 6)
        return 0;
    return static_cast<std::int32_t>(Menu::CollectUnlockWords()[static_cast<std::size_t>(index)]);
}

void SetUnlockWord(std::int32_t index, std::int32_t value) {
    if (index < 0 || index > 6)
        return;
    if (Core::CurrentGame() != 2) {
        Menu::MergeUnlockWord(index, static_cast<std::uint32_t>(value));
        return;
    }
    Menu::SetUnlockWord(index, static_cast<std::uint32_t>(value));
    // The word is stored first, so the words collected here for the save already hold the new
    // value.
    Profiles::SaveProgress(Menu::CollectUnlockWords());
}

void UnlockBit(std::int32_t word, std::int32_t bit) {
    // Word 1 with bit 40 becomes word 2 with bit 8 and goes out below as flat bit 2 * 32 + 8 = 72.
    // The range check comes after this step, so word 6 with bit 32 turns into word 7 and is
    // dropped.
    if (bit >= 32) {
        bit -= 32;
        word += 1;
    }
    if (word < 0 || word >= 7)
        return;
    Menu::UnlockBit(static_cast<std::uint64_t>(word) * 32 + static_cast<std::uint64_t>(bit & 31));
}

} // namespace Engine::AI::Natives

namespace Engine::Menu {
namespace {

constexpr AI::Natives::NativeRow GalleryTable[] = {
    AI::Natives::Row<AI::Natives::UnlockBit>(6511),      AI::Natives::Row<AI::Natives::SetUnlockWord>(6512),
    AI::Natives::Row<AI::Natives::GetUnlockWord>(6513),  AI::Natives::Row<AI::Natives::GetDustCredits>(8048),
    AI::Natives::Row<AI::Natives::SetDustCredits>(8049),
};

} // namespace

AI::Natives::NativeRows GalleryNatives() {
    return GalleryTable;
}

} // namespace Engine::Menu
