// The mounted main archive: mount and unmount, its level list, and what the main loop reads of it.
#pragma once

#include <cstdint>

namespace vur::Archive {

// Mounts the main archive for the current game and campaign; logs and returns false on failure.
bool MountMainArchive();
// Empties all tables and overlays and destroys the main archive (stopping its reader thread).
void UnmountMainArchive();
bool ReadLevelList();
// Frees the level list.
void ClearLevelList();
bool IsMainArchiveMounted();
// The start world key of the BIG header (its u32 at byte 40); 0xFFFFFFFF while unmounted.
std::uint32_t StartWorldKey();
// True when the mounted archive holds the key.
bool MainArchiveContains(std::uint32_t key);

} // namespace vur::Archive
