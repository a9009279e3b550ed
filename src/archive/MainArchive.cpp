/*
 * Holds the state of the mounted main archive in function-local statics, handed out by reference,
 * and answers lookups from it. MountMainArchive opens the archive, loads the size and world-list
 * tables, snapshots them with the file table and only then applies the current campaign's overlay.
 * Pack reads and replacement lookups then merge in the campaign's replacements and the language
 * overlay. The level list has its own load and clear calls, separate from mounting.
 */
#include "archive/MainArchive.h"

#include "archive/CampaignOverlays.h"
#include "archive/ReadAhead.h"
#include "core/AppState.h"
#include "core/Files.h"
#include "core/LittleEndian.h"
#include "core/Log.h"

#include <algorithm>
#include <cstring>

namespace vur::Archive {
using Engine::LoadU32;

void ResourceOverlay::MoveAssign(ResourceOverlay& source) {
    // Without this test a self-move would clear its own contents before moving them.
    if (&source == this)
        return;
    Clear();
    translations = std::move(source.translations);
    additions = std::move(source.additions);
    remaps = std::move(source.remaps);
    // Moved-from containers are left in an unspecified state, so the source is emptied explicitly.
    source.Clear();
}

void ResourceOverlay::Clear() {
    translations.clear();
    additions.clear();
    remaps.clear();
}

std::uint32_t CurrentResourceSizeTableKey() {
    // The game must be chosen before mounting, since this key and the archive's file name both
    // depend on it.
    return Engine::Core::CurrentGame() == 0 ? ResourceSizeTableKeyFirstGame : ResourceSizeTableKey;
}

std::unique_ptr<BigFile>& MainArchive() {
    static std::unique_ptr<BigFile> archive;
    return archive;
}

std::vector<ResourceSizeEntry>& ResourceSizes() {
    static std::vector<ResourceSizeEntry> sizes;
    return sizes;
}

WorldListTable& WorldList() {
    static WorldListTable table;
    return table;
}

LevelListTable& LevelList() {
    static LevelListTable table;
    return table;
}

PristineTableSet& PristineTables() {
    static PristineTableSet tables;
    return tables;
}

std::unordered_map<std::uint32_t, std::vector<std::uint8_t>>& ReplacedResources() {
    static std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> replaced;
    return replaced;
}

ResourceOverlay& LanguageOverlay() {
    static ResourceOverlay overlay;
    return overlay;
}

const char* MainArchiveFileName() {
    return Engine::Core::CurrentGame() == 2 ? "vur3.bf" : "tovrin.bf";
}

bool MountMainArchive() {
    // These go first, so a failed mount cannot leave the previous archive's tables behind.
    ResourceSizes().clear();
    WorldList().clear();
    ReplacedResources().clear();
    PristineTables() = {};

    std::unique_ptr<BigFile>& archive = MainArchive();
    archive = std::make_unique<BigFile>();
    const char* name = MainArchiveFileName();
    const std::filesystem::path path = Engine::Files::ResolvePath(name);
    std::string error;
    if (!archive->Open(path, error)) {
        Engine::Log::ErrorFormatted("Unable to mount %s: %s", name, error.c_str());
        return false;
    }
    archive->EnableStreaming().Start(path);

    ResourceSizeTable sizes = ReadResourceSizeTable(*archive);
    if (!sizes.valid) {
        Engine::Log::ErrorFormattedU32("Invalid main-archive resource-size table (0x%08X)",
                                       CurrentResourceSizeTableKey());
        return false;
    }
    ResourceSizes() = std::move(sizes.entries);

    if (!ReadWorldListTable()) {
        Engine::Log::Error("Invalid main-archive world-list table (0xFC000001)");
        return false;
    }

    // The snapshot must come before ApplyOverlays, which restores from it; taken later, it would
    // keep one campaign's redirected keys as the pristine state.
    PristineTables() = {archive->Fat(), ResourceSizes(), WorldList()};
    return ApplyOverlays(CurrentCampaign());
}

void UnmountMainArchive() {
    PristineTables() = {};
    ReplacedResources().clear();
    LanguageOverlay().Clear();
    WorldList().clear();
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<ResourceSizeEntry>().swap(ResourceSizes());
    MainArchive().reset();
}

bool IsMainArchiveMounted() {
    // A failed mount can leave a BigFile object that never opened, so the pointer alone is not
    // enough.
    return MainArchive() && MainArchive()->IsOpen();
}

std::uint32_t StartWorldKey() {
    return IsMainArchiveMounted() ? MainArchive()->GetHeader().startWorldKey : 0xFFFFFFFFu;
}

bool MainArchiveContains(std::uint32_t key) {
    return MainArchive() && MainArchive()->Contains(key);
}

ResourceSizeTable ReadResourceSizeTable(BigFile& archive) {
    ResourceSizeTable table;
    const std::uint32_t key = CurrentResourceSizeTableKey();
    // A missing table counts as valid and empty, while an unreadable one returns before valid is
    // set.
    if (!archive.Contains(key)) {
        table.valid = true;
        return table;
    }
    std::vector<std::uint8_t> bytes;
    if (!archive.ReadRawEntry(key, bytes))
        return table;
    const std::size_t pairs = bytes.size() / 8;
    // Up to seven bytes may follow the last whole pair, but they must be zero: 20 bytes hold two
    // pairs, and bytes 16 to 19 are checked.
    for (std::size_t i = pairs * 8; i < bytes.size(); ++i)
        if (bytes[i] != 0)
            return table;
    table.entries.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        table.entries.push_back({LoadU32(&bytes[i * 8]), LoadU32(&bytes[i * 8 + 4])});
    // ResourceSize does a binary search, so the keys must ascend.
    std::stable_sort(table.entries.begin(), table.entries.end(),
                     [](const ResourceSizeEntry& a, const ResourceSizeEntry& b) { return a.key < b.key; });
    // Of equal keys keep one, with the size of the last in file order (the stable sort kept that order).
    std::vector<ResourceSizeEntry> unique;
    unique.reserve(table.entries.size());
    for (const ResourceSizeEntry& entry : table.entries) {
        // Equal keys are now neighbours: (5, 10), (3, 7), (5, 12) become (3, 7), (5, 12).
        if (!unique.empty() && unique.back().key == entry.key)
            unique.back().size = entry.size;
        else
            unique.push_back(entry);
    }
    table.entries = std::move(unique);
    table.valid = true;
    return table;
}

ResourceSizeMap ReadResourceSizeMap(BigFile& archive) {
    ResourceSizeMap map;
    // A language archive without a table has none to compare: unlike the main archive's, it is not valid.
    if (!archive.Contains(CurrentResourceSizeTableKey()))
        return map;
    ResourceSizeTable table = ReadResourceSizeTable(archive);
    map.valid = table.valid;
    // Keys arrive in ascending order, so the end is the right hint each time.
    for (const ResourceSizeEntry& entry : table.entries)
        map.sizes.emplace_hint(map.sizes.end(), entry.key, entry.size);
    return map;
}

std::int32_t ResourceSize(std::uint32_t key) {
    const std::vector<ResourceSizeEntry>& sizes = ResourceSizes();
    const auto it = std::lower_bound(sizes.begin(), sizes.end(), key,
                                     [](const ResourceSizeEntry& e, std::uint32_t k) { return e.key < k; });
    if (it == sizes.end() || it->key != key)
        return -1;
    return static_cast<std::int32_t>(it->size);
}

bool ReadWorldListTable() {
    BigFile* archive = MainArchive().get();
    if (!archive)
        return false;
    if (!archive->Contains(WorldListTableKey))
        return true;
    std::vector<std::uint8_t> bytes;
    if (!archive->ReadEntry(WorldListTableKey, bytes) || bytes.size() < 4)
        return false;
    const std::uint32_t count = LoadU32(bytes.data());
    std::size_t offset = 4;
    // Works on a copy, so that a truncated table leaves the current list as it was.
    WorldListTable table = WorldList();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - offset < 8)
            return false;
        const std::uint32_t worldKey = LoadU32(&bytes[offset]);
        const std::uint64_t keyCount = LoadU32(&bytes[offset + 4]);
        offset += 8;
        // Dividing the bytes left avoids an overflowing product and bounds the allocation below:
        // with 8 bytes left, a count of 3 exceeds 2 and is refused.
        if (keyCount > (bytes.size() - offset) / 4)
            return false;
        std::vector<std::uint32_t> keys(static_cast<std::size_t>(keyCount));
        for (std::uint32_t& key : keys) {
            key = LoadU32(&bytes[offset]);
            offset += 4;
        }
        // A world key listed twice keeps its last list.
        table[worldKey] = std::move(keys);
    }
    WorldList() = std::move(table);
    return true;
}

const std::vector<std::uint32_t>* FindWorldListEntry(std::uint32_t worldKey) {
    const WorldListTable& table = WorldList();
    const auto it = table.find(worldKey);
    // The result points into the table, which mounting and unmounting clear, so it must not be
    // kept across either.
    return it == table.end() ? nullptr : &it->second;
}

bool ReadLevelList() {
    LevelListTable& list = LevelList();
    // Emptied before any check, so each failure leaves an empty list with index -1.
    list.keys.clear();
    list.currentIndex = -1;
    BigFile* archive = MainArchive().get();
    if (!archive || !archive->Contains(LevelListKey))
        return true;
    std::vector<std::uint8_t> bytes;
    if (!archive->ReadEntry(LevelListKey, bytes) || bytes.size() < 8) {
        Engine::Log::Error("Invalid level-list header");
        return false;
    }
    const std::uint32_t defaultIndex = LoadU32(bytes.data());
    const std::uint32_t count = LoadU32(bytes.data() + 4);
    if (count > (bytes.size() - 8) / LevelEntrySize) {
        Engine::Log::Error("Truncated level-list entries");
        return false;
    }
    list.keys.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        list.keys.push_back(LoadU32(&bytes[8 + i * LevelEntrySize]));
    // The default is clamped to the last entry: with 3 entries, 7 becomes 2. Zero entries are
    // handled apart because count - 1 would wrap.
    list.currentIndex = count == 0 ? -1 : static_cast<std::int32_t>(std::min(defaultIndex, count - 1));
    return true;
}

void ClearLevelList() {
    LevelList().keys.clear();
    LevelList().keys.shrink_to_fit();
    LevelList().currentIndex = -1;
}

PackRecords ReadPackRecords(std::uint32_t key) {
    BigFile* archive = MainArchive().get();
    if (!archive)
        return {};
    const ResourcePack pack = ReadResourcePack(*archive, key);
    if (!pack.valid)
        return {};
    static const std::vector<AddedRecord> none;
    const auto found = LanguageOverlay().additions.find(key);
    const std::vector<AddedRecord>& additions =
        found == LanguageOverlay().additions.end() ? none : found->second;

    PackRecords result;
    std::size_t next = 0;
    auto emitAdditionsUpTo = [&](std::uint64_t position) {
        // Relies on the additions being ordered by position, since next only moves forward.
        // Position p means before stored record p: with two records, additions at 0, 1 and 2 give
        // addition, record, addition, record, addition.
        while (next < additions.size() && additions[next].position <= position) {
            AppendPackRecord(result, additions[next].key, additions[next].bytes);
            ++next;
        }
    };
    for (std::size_t i = 0; i < pack.records.size(); ++i) {
        emitAdditionsUpTo(i);
        const PackRecord& record = pack.records[i];
        if (const std::vector<std::uint8_t>* replacement =
                FindResourceReplacement(record.key, record.payloadSize))
            AppendPackRecord(result, record.key, *replacement);
        else
            AppendPackRecord(result, record.key, pack.Payload(record));
    }
    // Additions placed at the record count follow the last record.
    emitAdditionsUpTo(pack.records.size());
    result.valid = true;
    return result;
}

const std::vector<std::uint8_t>* FindKeyedTableEntry(std::uint32_t key) {
    const auto& replaced = ReplacedResources();
    if (replaced.empty())
        return nullptr;
    const auto it = replaced.find(key);
    return it == replaced.end() ? nullptr : &it->second;
}

const std::vector<std::uint8_t>* FindResourceReplacement(std::uint32_t key, std::uint64_t storedSize) {
    // The campaign's replacement wins and matches by key alone; a translation must also match the
    // stored size, so one made for content of another size is not used.
    if (const std::vector<std::uint8_t>* campaign = FindKeyedTableEntry(key))
        return campaign;
    const auto& translations = LanguageOverlay().translations;
    // Larger sizes are refused because the cast below would cut them: 0x100000010 would become
    // 0x10 and could match a wrong translation.
    if (translations.empty() || storedSize > 0xFFFFFFFFu)
        return nullptr;
    const auto it = translations.find({key, static_cast<std::uint32_t>(storedSize)});
    return it == translations.end() ? nullptr : &it->second;
}

std::uint32_t RemapKeyThroughRanges(std::uint32_t key) {
    const auto& remaps = LanguageOverlay().remaps;
    const auto it = remaps.find(key);
    // One step only, as the target is not looked up again: with 5 to 9 and 9 to 12, key 5 gives 9.
    return it == remaps.end() ? key : it->second;
}

} // namespace vur::Archive
