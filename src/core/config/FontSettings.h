// Per-language font settings from the "[fonts.<language>]" sections of "settings.ini": the font files of
// the menu, tutorial and subtitle texts and the byte-to-character map of the language's code page; and
// the lookup of font files in the language folder, the game folder and the system's font folders.
#pragma once

#include "core/config/IniDocument.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Config {

using ByteMap = std::array<std::uint32_t, 256>;

struct FontSettings {
    std::string menu; // font file names; empty when none is configured
    std::string tutorial;
    std::string subtitles;
    ByteMap byteMap{}; // entry b: the code point shown for text byte b
};

// Lower-cased language name to its settings. Main thread only.
using FontSettingsMap = std::map<std::string, FontSettings>;
FontSettingsMap& ConfiguredFontSettings();

struct CodePageRow {
    std::uint32_t codePage;
    std::uint32_t codePoints[128]; // bytes 0x80 to 0xFF
};
extern const CodePageRow CodePageTable[9]; // 1250 to 1258

// A name longer than "fonts." that begins with it in any case.
bool IsFontSection(std::string_view name);
// Rebuilds the map from every font section of the document.
void ReadFontSections(const IniDocument& document);
FontSettings ReadFontSettings(std::string_view language, const IniSection& section);
// Applies a "bytes" value ("80:U+20AC, 8D:<character>") to a map; bad pieces are warned about and skipped.
void ParseFontBytes(std::string_view language, std::string_view value, ByteMap& map);
// Null when the language has no section.
const FontSettings* FindFontSettings(std::string_view language);
// No font names and the map of code page 1252.
const FontSettings& DefaultFontSettings();
// False (map untouched) unless the code page is one of 1250 to 1258.
bool BuildCodePageMap(std::int32_t codePage, ByteMap& map);

// The Windows system and user font folders (from "SystemRoot" or "windir", and "LOCALAPPDATA"), then the
// usual Linux font folders. Not checked for existence.
std::vector<std::filesystem::path> SystemFontFolders();
// A bare file name looked up without regard to case in every system font folder tree; the first file
// found of a name wins. Empty when there is none.
std::filesystem::path FindSystemFontFile(std::string_view fileName);
// A configured font file: under "Languages/<languageFolder>", then the game folder, then the system font
// folders. Names that are absolute or climb out with ".." are refused. Empty when not found.
std::filesystem::path FindFontFile(std::string_view fontName, std::string_view languageFolder);

// The system font index is built once; tests that change the folders rebuild it.
void ResetSystemFontIndexForTesting();
// Until the next reset the index holds no file, as on a system without fonts.
void EmptySystemFontIndexForTesting();

} // namespace Engine::Config
