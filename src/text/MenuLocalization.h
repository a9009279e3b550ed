// The menu localisation: the engine's INI texts, the menu font's glyph codes and the menu packages of
// one text language, read from the data archive "VURData.bf".
#pragma once

#include <filesystem>
#include <optional>

namespace Engine::Text {

// Loads the localisation of the ordinal, or of the language the archive names when none is given; an
// empty menu folder means the working folder's "Menu". Logs and returns false when it cannot be read.
bool LoadMenuLocalization(const std::filesystem::path& dataArchive, std::optional<int> languageOrdinal,
                          const std::filesystem::path& menuFolder);
// Empties the loaded texts and the recorded language folders.
void ClearMenuLocalization();

} // namespace Engine::Text
