// Localized string packages of the third game: binary files with the menu packages' header holding
// numbered UTF-16 texts, one set per language and region below the menu folder ("ENGLISH/EU" ...
// "JAPANESE/JPN"). The text groups take a package's narrow text block and count; the game texts and
// menus look texts up by index or id through a cache per text language ordinal. Main thread only, but
// for the text group services, which the loading thread calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Text {

struct StringPackageEntry {
    std::uint32_t id = 0;
    std::u16string text; // the units before the first 0 unit
};

struct StringPackage {
    std::uint32_t count = 0; // as stored in the file
    // Each entry's text, units below 256 as that byte and every other unit as 0x7F, then a 0 byte; one
    // more 0 byte after the last entry.
    std::vector<std::uint8_t> narrow;
    std::vector<StringPackageEntry> entries;
};

// The package file standing for a text group item's key; none for any other key.
std::optional<std::string_view> StringPackageFileName(std::uint32_t key);
// The language and region folder of a language index 0 .. 8; none outside.
std::optional<std::string_view> StringPackageLanguageFolder(int languageIndex);

// The package in the file's bytes; none when any rule of the layout fails.
std::optional<StringPackage> ParseStringPackage(std::span<const std::uint8_t> bytes);
// Reads menu folder / language folder / name (the working folder's "Menu" while no menu localisation
// is loaded; names match without regard to case). Logs and gives none for a null name, an index
// outside 0 .. 8, a file that does not open or one that is not a valid package.
std::optional<StringPackage> LoadStringPackage(const char* name, int languageIndex);
// The same below a given menu folder (empty: the working folder's "Menu").
std::optional<StringPackage> LoadStringPackageBelow(const std::filesystem::path& menuFolder, const char* name,
                                                    int languageIndex);

// The entries of the package for the current text language ordinal, loaded on first use and kept
// until the cache is released; null when it cannot be loaded. A package that failed is not tried (nor
// logged) again until the release.
const std::vector<StringPackageEntry>* GetStringPackage(std::string_view name);
// Entry [index] of the package as a menu text (escapes decoded); "!MISSING!" when the package does not
// load or has no such entry.
std::string LookupPackageString(std::string_view name, std::size_t index);
// The first entry with the id as a menu text without escape decoding; none when there is no such entry
// or the package does not load.
std::optional<std::string> FindPackageStringById(std::string_view name, std::uint32_t id);

// Empties the cache and forgets failed packages; every menu localisation load and its release run it.
void ReleaseStringPackageCache();
// Whether the cache holds nothing (no package and no failure).
bool StringPackageCacheIsEmpty();

// The text group services of the resources: which keys have a package, and a package's narrow block
// and count for the current text language ordinal.
bool HasStringPackageForKey(std::uint32_t key);
bool LoadStringPackageForKey(std::uint32_t key, std::vector<std::uint8_t>& text, std::uint32_t& count);

} // namespace Engine::Text
