// The engine's own UI texts, with their translations.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Engine::Text {

using TranslationMap = std::map<std::string, std::string>;

// The translation, else the built-in English default, else "!MISSING!".
std::string LookupEngineText(std::string_view key);
// Swaps the translation map in (taking it over).
void InstallEngineTextTranslations(TranslationMap translations);

} // namespace Engine::Text
