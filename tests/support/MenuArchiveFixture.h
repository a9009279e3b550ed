// The menu resources of each game for tests: the first game's twelve menu entries and 43 savepoint
// pictures in the data archive "VURData.bf" (kind 0 a font texture, the others 4 x 4 DDS images), and the
// menu packs of the second and third games (0xFF0B5CBA with the second game's menu font, 0xFF0E01F5,
// 0xFF0E0165, 0xFF0C4A10) and the other campaign's logo packs with 4 x 4 textures. Any entry, pack or
// texture can be left out or damaged.
//
//   MenuArchiveFixture menus;
//   menus.missing.insert(SavepointEntryName(41));
//   VurDataWriter data;  data.Ini(MinimalLocalIni);  menus.AddDataEntries(data);  data.Write(folder);
//   MainArchiveWriter archive;  menus.AddPacks(archive, /*game=*/1);  archive.Write(folder, 1);
//
// The minimal set (what start-up needs of each game): WriteMenuVurData for the first game,
// AddMinimalMenuPacks for the second.
#pragma once

#include "support/PackWriter.h"
#include "support/VurDataWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The first game's menu entries in kind order, and the entry of a savepoint picture.
extern const std::array<const char*, 12> MenuImageEntryNames;
std::string SavepointEntryName(std::uint32_t number);
// A DDS of 4 x 4 texels in one DXT1 block of one RGB565 colour.
std::string MenuDds(std::uint16_t colour);
// A 4 x 4 texture record of 32-bit texels, each byte `value`.
std::vector<std::uint8_t> MenuTexture(std::uint32_t key, std::uint8_t value);

struct MenuArchiveFixture {
    // Data archive entries (by name) left out, or cut short so that they do not decode.
    std::set<std::string> missing;
    std::set<std::string> damaged;
    // Packs left out of the main archive; textures left out of their pack; textures without pixels.
    std::set<std::uint32_t> missingPacks;
    std::set<std::uint32_t> missingTextures;
    std::set<std::uint32_t> emptyTextures;
    // Extra records for the menu resource pack 0xFF0B5CBA.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> menuPackRecords;

    void AddDataEntries(VurDataWriter& data) const;
    // The packs a game's menus load (the campaign logo packs only with an overlay record the caller adds).
    void AddPacks(MainArchiveWriter& archive, int game) const;
    // The pack of the textures in order (each record twice, as packs hold textures).
    std::vector<std::uint8_t> TexturePack(std::initializer_list<std::uint32_t> keys) const;
};

// The least menu resources of the second game: the menu resource pack with its font.
void AddMinimalMenuPacks(MainArchiveWriter& archive);
// A "VURData.bf" with the minimal local INI text and the first game's menu entries; returns its path.
std::filesystem::path WriteMenuVurData(const std::filesystem::path& folder);

} // namespace Karnwick::Testing
