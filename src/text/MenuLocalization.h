// The menu localisation: one table of every menu text, from the local INI texts of "VURData.bf" and the
// menu packages of the menu folder (".tqm" in the first two games, ".tqb" below the language's folder in
// the third), with the text language ordinal, the third game's glyph code list and the folders the load
// used. Start-up loads the game folder's own; the text-language code loads the chosen language's. The
// ordinal (Engine::Text::CurrentTextLanguageOrdinal) is the one of core/strings/TextLanguageOrdinal.h.
// Main thread only; the commit of a load and the release hold the text-language mutex, so that the
// loading thread's string packages copy a menu folder and an ordinal that belong together.
#pragma once

#include "core/strings/TextLanguageOrdinal.h"
#include "text/MenuTextIndex.h"
#include "text/MenuTextKey.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Text {

inline constexpr std::string_view MissingMenuText = "!MISSING!";

struct MenuTextTable {
    // (hash of section, hash of key) -> the INI text, escapes decoded (but in the first game).
    MenuTextIndex<std::string> iniTexts;
    // The package texts: every occurrence of each key, in load order.
    MenuTextIndex<std::vector<std::string>> packageTexts;
};

// The table of the last successful load; empty before the first and after the release.
MenuTextTable& MenuTexts();
// The menu folder, the folder its packages were read from (the third game's language folder, whose
// "Fonts" hold the menu font) and the data archive of the last load; empty before it and after the
// release.
const std::filesystem::path& MenuFolder();
const std::filesystem::path& MenuLanguageFolder();
const std::filesystem::path& LocalDataArchivePath();

// Loads the local INI data of the archive and the packages of the menu folder (the working folder's
// "Menu" when empty) for the ordinal, or for the language the archive names when none is given. All or
// nothing: on failure (logged) the table, the ordinal, the folders and the glyph code list stay as they
// were and false is returned; nothing is thrown.
bool LoadMenuLocalization(const std::filesystem::path& dataArchive, std::optional<int> languageOrdinal,
                          const std::filesystem::path& menuFolder);
// The configuration's release: empties the table, the string-package cache and the three folders; the
// ordinal and the glyph code list stay.
void ClearMenuLocalization();

// The text of a section and key (a name, or a binary package's element id compared as it is): the INI
// text whatever the index, else the index-th package occurrence, else "!MISSING!".
std::string LookupMenuText(std::string_view section, std::string_view key, unsigned index = 0);
std::string LookupMenuText(std::string_view section, std::uint32_t id, unsigned index = 0);

// The upper-case English name of the current ordinal ("ENGLISH" .. "GERMAN"; in the third game 5
// "JAPANESE" and 8 "JAPAN"); "ENGLISH" for any other.
std::string_view TextLanguageUpperName();

} // namespace Engine::Text
