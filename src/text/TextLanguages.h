// Text languages: the built-in languages the game folder's data carries and the language packs that
// users add below "Languages" (a pack may bring its own "VURData.bf", "Menu" folder and translated-resource
// archive named like the main archive). Start-up discovers them, probes each pack's ordinal and loads
// the configured one; the menus switch languages at run time; teardown unloads. A load replaces the menu
// texts, the ordinal, the translated-resource overlay and its key set together. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Text {

struct TextLanguage {
    // The value the configuration stores: the English name, or "Languages/" and the pack's folder name.
    std::string name;
    // What the language list shows: the native name (or the installed language's own), or the folder name.
    std::string displayName;
    int ordinal = 0;
    std::filesystem::path dataPath;        // "VURData.bf" of the pack, else the game folder's
    std::filesystem::path menuFolder;      // the pack's "Menu"; empty: the game folder's
    std::filesystem::path packFolder;      // empty for a built-in language
    std::filesystem::path resourceArchive; // the pack's translated-resource archive, or empty
};

struct LanguagePack {
    std::string name; // the folder name
    std::filesystem::path folder;
};

// 6 in the second game, 5 in the others; the English and native names of a built-in ordinal ("" outside).
int BuiltInTextLanguageCount();
std::string_view BuiltInLanguageName(int ordinal);
std::string_view BuiltInLanguageNativeName(int ordinal);

// The list (built-in languages first, then packs), the game folder's own language in it, the loaded one,
// and the record keys the installed overlay translates or adds.
std::vector<TextLanguage>& TextLanguages();
std::size_t& InstalledTextLanguageIndex();
std::size_t& CurrentTextLanguageIndex();
std::set<std::uint32_t>& TranslatedResourceKeys();

// base / relative with every component matched without regard to case; empty when one is missing.
std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& base, std::string_view relative);

// The folders below the working folder's "Languages", sorted by name without regard to ASCII case.
std::vector<LanguagePack> ListLanguagePacks();
// Whether a menu folder holds the built-in language's folder ("FRENCH") with "Fonts/VUR3_54.TQF" and a
// ".tqb" package.
bool HasMenuFiles(const std::filesystem::path& menuFolder, int builtInIndex);
// The ordinal of a pack's record (paths filled in): its menu folder's language (third game), else the
// language its data names when the main archive has resources of it, unless its archive changes only
// other ordinals; else the smallest ordinal its archive changes; else the installed ordinal.
int ProbeLanguagePack(const LanguagePack& pack, const TextLanguage& record, int installedOrdinal);
// Rebuilds the list and the installed index.
void DiscoverTextLanguages();
// The entry the configured text language names (ASCII case ignored), else the installed one.
std::size_t SelectedTextLanguageIndex();
// Loads entry i: menu texts, overlay and key set. On failure (logged) everything stays as it was.
bool LoadTextLanguage(std::size_t index);
// Loads the configured language when it is not the current one; the keys whose loaded copies are now
// stale, or none when nothing switched.
std::optional<std::set<std::uint32_t>> SwitchTextLanguage();
// The loaded entry; null before discovery or after the unload.
const TextLanguage* CurrentTextLanguage();
// Sets the ordinal and reloads the language-dependent texture groups of the resource loader (the default
// group and the current world's) from the ordinal's pack.
void ReloadLocalizedWorldTextures(int ordinal);
// Empties the overlay, the key set and the list; the indices stay.
void UnloadTextLanguage();

} // namespace Engine::Text
