// The engine's own texts: the labels of the screens and options that the games' menu data does not
// have, each under a fixed dotted key with a built-in English text that an installed translation
// replaces. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace Engine::Text {

struct EngineTextRow {
    std::string_view key;
    std::string_view english; // menu-font bytes
};

inline constexpr std::size_t EngineTextCount = 118;

// The built-in texts in table order; the keys are unique.
extern const std::array<EngineTextRow, EngineTextCount> EngineTextDefaults;

using TranslationMap = std::map<std::string, std::string, std::less<>>;

// The installed translations (empty at start); only InstallEngineTextTranslations changes them.
const TranslationMap& EngineTextTranslations();
// The translation of the key, else the English text of the row with exactly that key, else "!MISSING!".
std::string LookupEngineText(std::string_view key);
// The map becomes the translation map (the previous one is released); an empty map removes all
// translations.
void InstallEngineTextTranslations(TranslationMap translations);
// Counts the installed translation maps (0 before the first install), so that a text kept between
// frames knows when to look its key up again.
std::uint64_t EngineTextGeneration();
// The table's rows in table order, so that a translation source can be checked for unknown keys.
std::span<const EngineTextRow> EngineTextKeys();

} // namespace Engine::Text
