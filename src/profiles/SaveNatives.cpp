/*
 * Binds native numbers 6500 to 6503 to the four save operations through a table with static
 * storage that NativeRows hands out.
 */
#include "profiles/SaveNatives.h"

#include "ai/natives/Adapter.h"
#include "profiles/SaveSlots.h"

namespace Engine::Saves {
namespace {

using AI::Natives::Row;
constexpr AI::Natives::NativeRow SaveTable[] = {
    Row<CaptureSaveState>(6500),
    Row<WriteSaveSlot>(6501),
    Row<LoadSaveSlot>(6502),
    Row<ApplyLoadedSave>(6503),
};

} // namespace

AI::Natives::NativeRows NativeRows() {
    return SaveTable;
}

} // namespace Engine::Saves
