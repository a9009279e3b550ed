/*
 * Packs worlds and world lists into archive bytes for tests. WorldPackBytes gathers a world
 * record, its object list and the objects into one pack, and AddWorld stores that pack in an
 * archive. WorldListWriter collects key and tag pairs, which AddListPack stores along with nested
 * lists.
 */
#include "support/WorldPackWriters.h"

#include "archive/ResourceKeys.h"

namespace Karnwick::Testing {

WorldListWriter& WorldListWriter::Item(std::uint32_t key, std::string tag) {
    // Tags take exactly four bytes: "ab" gains two zero bytes, and a longer tag is cut.
    tag.resize(4, '\0');
    items_.emplace_back(key, std::move(tag));
    return *this;
}

std::vector<std::uint8_t> WorldListWriter::Bytes() const {
    std::vector<std::uint8_t> out;
    for (const auto& [key, tag] : items_) {
        // Keys go out lowest byte first, so 0x01020304 becomes 04 03 02 01, and an entry is 8
        // bytes with its tag.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(key >> shift));
        out.insert(out.end(), tag.begin(), tag.end());
    }
    return out;
}

std::vector<std::uint8_t> WorldPackBytes(std::uint32_t worldKey, const std::vector<PackObject>& objects,
                                         ZizWriter ziz) {
    PackWriter pack;
    std::vector<std::uint32_t> keys;
    for (const PackObject& object : objects)
        keys.push_back(object.key);
    // The list key must be set before ziz.Bytes() runs, and must match the key of the list record
    // below. Without objects, the caller's value stays and no list record is written. The writer
    // is a by-value copy, so the caller's own is unchanged.
    if (!objects.empty())
        ziz.objectListKey = worldKey + 0x800;
    pack.Record(worldKey, ziz.Bytes());
    if (!objects.empty())
        pack.Record(worldKey + 0x800, WordList(keys));
    for (const PackObject& object : objects)
        pack.Record(object.key, object.bytes);
    return pack.Take();
}

void AddWorld(MainArchiveWriter& archive, std::uint32_t worldKey, const std::vector<PackObject>& objects,
              ZizWriter ziz) {
    // Only the pack's archive key is normalised; the records inside keep the keys as given.
    archive.Pack(Engine::Resource::NormalizeKey(worldKey), WorldPackBytes(worldKey, objects, std::move(ziz)));
}

void AddListPack(MainArchiveWriter& archive, std::uint32_t key, const WorldListWriter& list,
                 const std::vector<std::pair<std::uint32_t, WorldListWriter>>& nested) {
    PackWriter pack;
    pack.Record(key, list.Bytes());
    for (const auto& [nestedKey, nestedList] : nested)
        pack.Record(nestedKey, nestedList.Bytes());
    archive.Pack(Engine::Resource::NormalizeKey(key), pack.Take());
}

} // namespace Karnwick::Testing
