/*
 * Flattens a world list pack into a set of world keys and picks one representative among them.
 * ReadWorldListPack starts a recursive walk with a fresh visited set; at each level a list first
 * collects its own worlds and nested lists, then descends. The key set is shared by the entire
 * walk and only added to, so keys the caller put in stay. An unreadable pack gives 0, which
 * FindWorldKeyInList turns into NoListedWorld.
 */
#include "world/packs/WorldListPack.h"

#include "archive/MainArchive.h"
#include "resources/GameResourceLoader.h"
#include "world/packs/PackState.h"

#include <cstring>
#include <vector>

namespace Engine::World {

namespace {

constexpr std::size_t ListItemBytes = 8;

std::uint32_t LoadListWord(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The bytes of one list: while a pack streams, the record of the key is sought in it.
bool ReadListBytes(Resource::GameResourceLoader& loader, std::uint32_t key, std::vector<std::uint8_t>& out) {
    // The previous stop key is put back on the normal and on the throwing path, so a nested read
    // leaves the caller's search limit unchanged.
    const std::int32_t keptStop = loader.StopKey();
    loader.SetStopKey(static_cast<std::int32_t>(key));
    bool read = false;
    try {
        read = loader.ReadKey(key, out);
    } catch (...) {
        loader.SetStopKey(keptStop);
        throw;
    }
    loader.SetStopKey(keptStop);
    return read;
}

std::uint32_t ReadList(Resource::GameResourceLoader& loader, std::uint32_t key, std::set<std::uint32_t>& keys,
                       std::set<std::uint32_t>& visited) {
    visited.insert(key);
    std::vector<std::uint8_t> bytes;
    if (!ReadListBytes(loader, key, bytes))
        return 0;
    const bool filterVariants = WorldListsInUse();
    std::vector<std::uint32_t> nested;
    std::uint32_t candidate = NoListedWorld;
    for (std::size_t at = 0; at + ListItemBytes <= bytes.size(); at += ListItemBytes) {
        const std::uint32_t item = LoadListWord(&bytes[at]);
        const std::uint8_t* tag = &bytes[at + 4];
        if (filterVariants && VariantState(item) == 2)
            continue;
        if (std::memcmp(tag, ".wol", 4) == 0) {
            if (item != key) {
                nested.push_back(item);
                // A nested list cancels the worlds named before it as candidates: A.ziz, L.wol
                // yields the result of L, while A.ziz, L.wol, B.ziz yields B. A itself stays in
                // the key set either way.
                candidate = NoListedWorld;
            }
        } else if (std::memcmp(tag, ".ziz", 4) == 0) {
            keys.insert(item);
            candidate = item;
        }
    }
    std::uint32_t nestedResult = NoListedWorld;
    bool readNested = false;
    for (const std::uint32_t list : nested) {
        // A list skipped here leaves the nested result of an earlier list in place.
        if (visited.count(list) != 0)
            continue;
        nestedResult = ReadList(loader, list, keys, visited);
        readNested = true;
    }
    if (candidate != NoListedWorld)
        return candidate;
    return readNested ? nestedResult : NoListedWorld;
}

} // namespace

bool WorldListsInUse() {
    return !vur::Archive::WorldList().empty();
}

std::uint32_t ReadWorldListPack(std::uint32_t key, std::set<std::uint32_t>& keys) {
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return 0;
    std::set<std::uint32_t> visited;
    return ReadList(*loader, key, keys, visited);
}

std::uint32_t FindWorldKeyInList(std::uint32_t listKey) {
    std::set<std::uint32_t> keys;
    const std::uint32_t world = ReadWorldListPack(listKey, keys);
    return world == 0 ? NoListedWorld : world;
}

} // namespace Engine::World
