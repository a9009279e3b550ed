// Fixture writers for world packs: ".wol" list packs (8-byte items {key, tag}) and the pack of one world
// (its ".ziz" record, its object list and its objects, in the order a load reads them), stored in a main
// archive under the keys' pack keys.
//
//   MainArchiveWriter archive;
//   AddWorld(archive, 0x3A000001, {{0x3A001001, GaoWriter(false).Bytes()}});
//   AddListPack(archive, 0x3A000100, WorldListWriter().World(0x3A000001).List(0x3A000200));
//   archive.World(0x3A000300, {0x3A000001});   // a world-list entry of the archive's table
#pragma once

#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

class WorldListWriter {
public:
    WorldListWriter& World(std::uint32_t key) { return Item(key, ".ziz"); }
    WorldListWriter& List(std::uint32_t key) { return Item(key, ".wol"); }
    WorldListWriter& Item(std::uint32_t key, std::string tag);

    std::vector<std::uint8_t> Bytes() const;

private:
    std::vector<std::pair<std::uint32_t, std::string>> items_;
};

// One object of a world pack: its key and its resource.
struct PackObject {
    std::uint32_t key;
    std::vector<std::uint8_t> bytes;
};

// The pack of one world; the object list takes the key world + 0x800.
std::vector<std::uint8_t> WorldPackBytes(std::uint32_t worldKey, const std::vector<PackObject>& objects,
                                         ZizWriter ziz = {});
// Stores the world's pack under its pack key.
void AddWorld(MainArchiveWriter& archive, std::uint32_t worldKey, const std::vector<PackObject>& objects,
              ZizWriter ziz = {});
// Stores a list pack under its pack key; more lists may follow in the same pack.
void AddListPack(MainArchiveWriter& archive, std::uint32_t key, const WorldListWriter& list,
                 const std::vector<std::pair<std::uint32_t, WorldListWriter>>& nested = {});

} // namespace Karnwick::Testing
