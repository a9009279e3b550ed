// The translated-resource overlay of a language pack. The main archive holds language-dependent packs
// once per built-in language (keys 0xFD000000 | (ordinal + 1) << 20 | low 20 bits); a language pack's
// archive (named like the main archive) holds translated versions under the same keys. Each affected
// pack is compared record by record with the main archive's pack of the same key, and only the
// differences are kept in a vur::Archive::ResourceOverlay, which the archive readers apply once the
// text language installs it (vur::Archive::LanguageOverlay). Main thread only.
#pragma once

#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "archive/ResourcePack.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

namespace Engine::Text {

// The two packs the menus load their textures and fonts from; compared in every language archive
// whatever their sizes.
inline constexpr std::array<std::uint32_t, 2> MenuResourcePackKeys = {0xFF0B5CBAu, 0xFF0E01F5u};

// Class 0xFD with a non-zero language nibble.
constexpr bool IsLanguageDependentKey(std::uint32_t key) {
    return (key & 0xFF000000u) == 0xFD000000u && ((key >> 20) & 0xFu) != 0;
}
// The ordinal of a language-dependent key (its nibble less one).
constexpr int OrdinalOfLanguageKey(std::uint32_t key) {
    return static_cast<int>((key >> 20) & 0xFu) - 1;
}

// The ordinals (below the game's built-in language count) of language-dependent keys that the mounted
// main archive holds with another size than the given table.
std::set<int> OrdinalsWithChangedSizes(const std::map<std::uint32_t, std::uint32_t>& sizes);

// The overlay of a language archive for an ordinal: its language-dependent packs of that ordinal whose
// sizes differ from the main archive's, and the menu resource packs. Never fails: an archive that does
// not open or has no valid size table is logged ("text language: <name>: <error>", "text language:
// <name> has an invalid resource-size table") and leaves the overlay empty.
void ReadTranslatedResources(std::string_view languageName, const std::filesystem::path& archivePath,
                             int ordinal, vur::Archive::ResourceOverlay& overlay);

// Compares the pack of a key in the language archive with the main archive's; nothing when either lacks
// it or does not split into records.
void DiffResourcePack(vur::Archive::BigFile& languageArchive, std::uint32_t packKey,
                      vur::Archive::ResourceOverlay& overlay);

// The comparison itself. Records are matched per key by occurrence: the n-th record of a key in the
// language pack with the n-th of the base pack. A differing match becomes a translation under (key,
// base payload size), the first found staying, with texture redirects from the two materials' layers; a
// record without a match is added at the position after the last base record matched so far.
void DiffParsedPacks(const vur::Archive::ResourcePack& language, const vur::Archive::ResourcePack& base,
                     std::uint32_t packKey, vur::Archive::ResourceOverlay& overlay);

} // namespace Engine::Text
