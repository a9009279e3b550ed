// The mounted main archive ("vur3.bf" in the third game, "tovrin.bf" otherwise) with the tables read
// from it at mount: resource sizes, world list and level list; the overlay state (pristine tables,
// the campaign's replaced resources, the text language's resource overlay); and the pack readers that
// apply them. Everything here belongs to the main thread (or the loading thread while it waits).
#pragma once

#include "archive/BigFile.h"
#include "archive/ResourcePack.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vur::Archive {

inline constexpr std::uint32_t ResourceSizeTableKeyFirstGame = 0x0D00C9B6u;
inline constexpr std::uint32_t ResourceSizeTableKey = 0xFC000002u;
inline constexpr std::uint32_t WorldListTableKey = 0xFC000001u;
inline constexpr std::uint32_t LevelListKey = 0x090002CCu;
inline constexpr std::size_t LevelEntrySize = 104;

struct ResourceSizeEntry {
    std::uint32_t key = 0;
    std::uint32_t size = 0;
    friend bool operator==(const ResourceSizeEntry&, const ResourceSizeEntry&) = default;
};

struct ResourceSizeTable {
    std::vector<ResourceSizeEntry> entries; // sorted by key, keys unique
    bool valid = false;
};

struct ResourceSizeMap {
    std::map<std::uint32_t, std::uint32_t> sizes;
    bool valid = false;
};

using WorldListTable = std::map<std::uint32_t, std::vector<std::uint32_t>>;

struct LevelListTable {
    std::vector<std::uint32_t> keys;
    std::int32_t currentIndex = -1; // -1 when empty or unread
};

struct PristineTableSet {
    std::vector<FatEntry> fat;
    std::vector<ResourceSizeEntry> sizes;
    WorldListTable worldList;
};

// A record added to a pack by the text language: position p places it before the pack's record p.
struct AddedRecord {
    std::uint64_t position = 0;
    std::uint32_t key = 0;
    std::vector<std::uint8_t> bytes;
};

// The text language's layer over the archive (filled by the text-language code).
class ResourceOverlay {
public:
    ResourceOverlay() = default;
    ~ResourceOverlay() = default;
    ResourceOverlay(const ResourceOverlay&) = delete;
    ResourceOverlay& operator=(const ResourceOverlay&) = delete;
    // The target's maps are emptied, then take the source's.
    void MoveAssign(ResourceOverlay& source);
    void Clear();

    // {key, stored size} -> replacing bytes; a translation applies only to the version of a resource
    // whose size it was made for.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> translations;
    // pack key -> added records in position order.
    std::map<std::uint32_t, std::vector<AddedRecord>> additions;
    // key -> the key that replaces it.
    std::map<std::uint32_t, std::uint32_t> remaps;
};

// The module's state. MainArchive is null while unmounted.
std::unique_ptr<BigFile>& MainArchive();
std::vector<ResourceSizeEntry>& ResourceSizes();
WorldListTable& WorldList();
LevelListTable& LevelList();
PristineTableSet& PristineTables();
std::unordered_map<std::uint32_t, std::vector<std::uint8_t>>& ReplacedResources();
ResourceOverlay& LanguageOverlay();

// "vur3.bf" for game 2, "tovrin.bf" otherwise.
const char* MainArchiveFileName();

// Mounts the main archive of the current game and campaign: opens it, starts its read-ahead reader,
// reads the resource-size table and the world list, keeps pristine copies and applies the current
// campaign's overlay. Logs and returns false on failure.
bool MountMainArchive();
// Empties the tables and overlays and destroys the main archive (stopping its reader thread). The
// level list is kept.
void UnmountMainArchive();
bool IsMainArchiveMounted();
// The BIG header's start world key; 0xFFFFFFFF while unmounted.
std::uint32_t StartWorldKey();
bool MainArchiveContains(std::uint32_t key);

// The resource-size table's key for the current game.
std::uint32_t CurrentResourceSizeTableKey();
// An archive without a table reads as an empty, valid table (the main archive's reading).
ResourceSizeTable ReadResourceSizeTable(BigFile& archive);
// The table as a map; not valid when the table is missing or invalid (a language archive's reading).
ResourceSizeMap ReadResourceSizeMap(BigFile& archive);
// The size of a key in ResourceSizes; -1 when absent.
std::int32_t ResourceSize(std::uint32_t key);

bool ReadWorldListTable();
const std::vector<std::uint32_t>* FindWorldListEntry(std::uint32_t worldKey);

// Fills the level list from the main archive; logs "Invalid level-list header" or "Truncated
// level-list entries" and fails on bad data (the list is then empty).
bool ReadLevelList();
void ClearLevelList();

// The main archive's pack of a key with the campaign's replacements and the language additions.
PackRecords ReadPackRecords(std::uint32_t key);

// The campaign overlay's replacing bytes for a key; null when none.
const std::vector<std::uint8_t>* FindKeyedTableEntry(std::uint32_t key);
// The campaign's bytes for the key, else the language translation made for exactly this stored size.
const std::vector<std::uint8_t>* FindResourceReplacement(std::uint32_t key, std::uint64_t storedSize);
std::uint32_t RemapKeyThroughRanges(std::uint32_t key);

} // namespace vur::Archive
