// The save and load slots: capturing the game state into the save buffer, writing it to a save file of
// the active profile, reading a save back into the buffer, and applying it to the running game. The
// script natives 137 to 140 call these four operations with the values they take off the stack.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "profiles/ProfileLayout.h"

namespace Engine::Saves {

// 0 nothing prepared, 1 captured and writable, 2 loaded and waiting to be applied.
extern std::int32_t SaveStage;
// Read by scripts: 1 during and after a failed save (2 when the target was read-only), 0 after success,
// 3 during a load and after an unreadable one, 4 after a load of an invalid save.
extern std::int32_t SaveStatus;

// The location of the save last written or loaded (-1 none): where the player stands, for the save page's
// location line.
extern std::int32_t CurrentLocationIndex;

// The cells the save and load pages read: 1 success, 2 failure.
struct SlotResultCells {
    std::int32_t save = 0;
    std::int32_t load = 0;
};
extern SlotResultCells SlotResults;

// The one save buffer; only the current layout's payload size is used.
std::span<std::uint8_t, Profiles::LargestSavePayload> SaveBuffer();

// Sets stage and status to 0 and forgets the current location.
void ResetSaveState();

// The first game's checkpoint codes; CheckpointIndex gives the position of a code's low 12 bits, or -1.
extern const std::array<std::uint16_t, 42> CheckpointTable;
int CheckpointIndex(std::int32_t code);
// The location a save header records for the location code b of the save call.
std::int32_t SaveLocation(std::int32_t b);

// Fills the buffer from the world's AI instance and persistent state; stage 1. Throws
// std::runtime_error when the instance's saved variables break the save layout.
void CaptureSaveState();
// a: stored in the payload; b: location code; c: the save's ordinal, -1 for a new file.
void WriteSaveSlot(std::int32_t a, std::int32_t b, std::int32_t c);
// c: the save's ordinal.
void LoadSaveSlot(std::int32_t c);
// Applies a loaded save to the running game; stage 0. Throws std::runtime_error like the capture.
void ApplyLoadedSave();

} // namespace Engine::Saves
