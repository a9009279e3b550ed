/*
 * Reads the font sections of the settings into a map keyed by lower-cased language, and finds the
 * font files they name. Each section starts from the default byte map, may switch to another code
 * page, and then applies single-byte overrides. File lookup tries the language folder, the game
 * folder and then the system folders, where bare names go through an index built on first use. The
 * settings map and the index are shared statics without locking.
 */
#include "core/config/FontSettings.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/config/TypedValues.h"
#include "core/strings/HexDigits.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>

namespace Engine::Config {
namespace {

constexpr std::int32_t DefaultCodePage = 1252;

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 sequences stay intact.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The code point of text holding exactly one well-formed UTF-8 character.
std::optional<std::uint32_t> SingleUtf8Character(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        length = 1;
        code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Demands the exact length, so a truncated character and trailing text are both refused. It
    // also keeps the loop below inside the text.
    if (text.size() != length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and
    // values past the Unicode range are refused as well.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return code;
}

std::optional<std::uint32_t> ParseMappedCharacter(std::string_view text) {
    // At least three characters are needed for the hexadecimal form, so a lone "U" still goes on
    // to be read as the letter itself.
    if (text.size() >= 3 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+')
        return Text::ParseHexDigits(text.substr(2), 0xFFFFFFFFu);
    const auto code = SingleUtf8Character(text);
    // U+FFFD is the character that decoders put in place of damaged text, so a literal one is not
    // accepted as a mapping.
    if (!code || *code == 0 || *code == 0xFFFD)
        return std::nullopt;
    return code;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Font names from the settings file stay inside the font folders.
bool IsContainedName(std::string_view name) {
    if (name.front() == '/' || name.front() == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    std::size_t start = 0;
    // Compares whole path components, so "a/../b" is refused while "a..b" passes. Both kinds of
    // slash separate components on every platform.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Lower-cased bare file name to full path. The built flag is separate from the map because an
// empty map is also a valid result of a scan.
struct SystemFontIndex {
    bool built = false;
    std::unordered_map<std::string, std::filesystem::path> files;
};

SystemFontIndex& FontIndex() {
    static SystemFontIndex index;
    return index;
}

// Files of a folder in name order, then its subfolders in name order; links to folders are not followed.
void IndexFolder(const std::filesystem::path& folder, SystemFontIndex& index, int depth) {
    // Bounds the recursion on very deep folder trees; the starting folder counts as depth 0.
    if (depth > 32)
        return;
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                           error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    // Directory iteration has no defined order. Sorting makes it repeatable which of several
    // equally named files is found first, and try_emplace below keeps that first one.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries)
        if (entry.is_regular_file(error))
            index.files.try_emplace(LowerAscii(entry.path().filename().string()), entry.path());
    // A second pass, so that a file directly in this folder wins over one of the same name further
    // down.
    for (const auto& entry : entries)
        if (entry.is_directory(error) && !entry.is_symlink(error))
            IndexFolder(entry.path(), index, depth + 1);
}

} // namespace

FontSettingsMap& ConfiguredFontSettings() {
    static FontSettingsMap map;
    return map;
}

bool IsFontSection(std::string_view name) {
    // The length test also refuses a bare "fonts.", which would leave an empty language name.
    return name.size() > 6 && LowerAscii(name.substr(0, 6)) == "fonts.";
}

bool BuildCodePageMap(std::int32_t codePage, ByteMap& map) {
    for (const CodePageRow& row : CodePageTable) {
        // Widened to 64 bits so that a negative code page cannot turn into a large unsigned number
        // and match by accident.
        if (static_cast<std::int64_t>(row.codePage) != codePage)
            continue;
        // The lower half maps to itself as in ASCII. The row holds only the upper half, so byte
        // 0x80 takes entry 0 and byte 0xFF entry 127.
        for (std::uint32_t b = 0; b < 128; ++b)
            map[b] = b;
        for (std::uint32_t b = 0; b < 128; ++b)
            map[128 + b] = row.codePoints[b];
        return true;
    }
    return false;
}

const FontSettings& DefaultFontSettings() {
    static const FontSettings defaults = [] {
        FontSettings settings;
        BuildCodePageMap(DefaultCodePage, settings.byteMap);
        return settings;
    }();
    return defaults;
}

void ParseFontBytes(std::string_view language, std::string_view value, ByteMap& map) {
    std::size_t start = 0;
    while (start < value.size()) {
        // Blanks, commas and semicolons all end a piece, so these characters cannot be written
        // literally as a target and need the U+ form.
        std::size_t end = value.find_first_of(" \t,;", start);
        if (end == std::string_view::npos)
            end = value.size();
        const std::string_view piece = value.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // Splits at the first colon, so "3A::" maps byte 0x3A to a colon. Without a colon the byte
        // stays empty, and that keeps the substr below from running with npos.
        const std::size_t colon = piece.find(':');
        const auto byte = colon == std::string_view::npos
                              ? std::nullopt
                              : Text::ParseHexDigits(piece.substr(0, colon), 0xFF);
        const auto code = byte ? ParseMappedCharacter(piece.substr(colon + 1)) : std::nullopt;
        if (!code) {
            const std::string name(language);
            Log::WarnFormatted("configuration: [fonts.%s] bytes: '%.*s' is not <hex byte>:<character>",
                               name.c_str(), static_cast<int>(piece.size()), piece.data());
            continue;
        }
        // Pieces apply from left to right, so the last one for a byte wins. For "80:U+20AC" entry
        // 0x80 becomes 0x20AC.
        map[*byte] = *code;
    }
}

FontSettings ReadFontSettings(std::string_view language, const IniSection& section) {
    FontSettings settings;
    settings.menu = ReadString(section, "menu").value_or("");
    settings.tutorial = ReadString(section, "tutorial").value_or("");
    settings.subtitles = ReadString(section, "subtitles").value_or("");
    // The order matters: default map, then code page, then single bytes. An unknown code page
    // leaves the default map in place, and the byte overrides still apply on top of it.
    settings.byteMap = DefaultFontSettings().byteMap;
    if (const auto codePage = ReadInt(section, "codepage")) {
        if (*codePage < 1 || !BuildCodePageMap(*codePage, settings.byteMap)) {
            const std::string name(language);
            Log::WarnFormatted("configuration: [fonts.%s] codepage %d is not one of 1250 to 1258; using %u",
                               name.c_str(), *codePage, static_cast<unsigned>(DefaultCodePage));
        }
    }
    if (const std::string* bytes = section.Find("bytes"))
        ParseFontBytes(language, *bytes, settings.byteMap);
    return settings;
}

void ReadFontSections(const IniDocument& document) {
    FontSettingsMap& map = ConfiguredFontSettings();
    // Languages without a section in the new document disappear, and pointers obtained from
    // FindFontSettings before this call become invalid.
    map.clear();
    for (const auto& [name, section] : document.Sections()) {
        if (!IsFontSection(name))
            continue;
        const std::string_view language = std::string_view(name).substr(6);
        // Keys are lower-cased, so sections whose names differ only in case share one entry and
        // the later one replaces the earlier completely.
        map.insert_or_assign(LowerAscii(language), ReadFontSettings(language, section));
    }
}

const FontSettings* FindFontSettings(std::string_view language) {
    const FontSettingsMap& map = ConfiguredFontSettings();
    const auto found = map.find(LowerAscii(language));
    return found == map.end() ? nullptr : &found->second;
}

// The order is the search order, for the index as well as for the direct lookup in FindFontFile.
// Folders of both platforms are listed everywhere; one that does not exist simply yields no files.
std::vector<std::filesystem::path> SystemFontFolders() {
    std::vector<std::filesystem::path> folders;
    std::string system = Environment("SystemRoot");
    if (system.empty())
        system = Environment("windir");
    folders.push_back(system.empty() ? std::filesystem::path("C:/Windows/Fonts")
                                     : std::filesystem::path(system) / "Fonts");
    if (const std::string user = Environment("LOCALAPPDATA"); !user.empty())
        folders.push_back(std::filesystem::path(user) / "Microsoft/Windows/Fonts");

    folders.emplace_back("/usr/share/fonts");
    folders.emplace_back("/usr/local/share/fonts");
    const std::string home = Environment("HOME");
    // XDG_DATA_HOME takes the place of ~/.local/share when it is set, while ~/.fonts is added in
    // either case.
    if (const std::string data = Environment("XDG_DATA_HOME"); !data.empty())
        folders.push_back(std::filesystem::path(data) / "fonts");
    else if (!home.empty())
        folders.push_back(std::filesystem::path(home) / ".local/share/fonts");
    if (!home.empty())
        folders.push_back(std::filesystem::path(home) / ".fonts");
    return folders;
}

std::filesystem::path FindSystemFontFile(std::string_view fileName) {
    SystemFontIndex& index = FontIndex();
    // The scan runs once, on the first lookup. Fonts installed later are not seen until the index
    // is reset.
    if (!index.built) {
        for (const auto& folder : SystemFontFolders())
            IndexFolder(folder, index, 0);
        index.built = true;
    }
    const auto found = index.files.find(LowerAscii(fileName));
    return found == index.files.end() ? std::filesystem::path() : found->second;
}

void ResetSystemFontIndexForTesting() {
    FontIndex() = {};
}

void EmptySystemFontIndexForTesting() {
    FontIndex() = {};
    // Marking the empty index as built is what keeps the next lookup from scanning the real
    // folders.
    FontIndex().built = true;
}

std::filesystem::path FindFontFile(std::string_view fontName, std::string_view languageFolder) {
    if (fontName.empty())
        return {};
    if (!IsContainedName(fontName)) {
        const std::string name(fontName);
        Log::WarnFormatted(
            "configuration: font file name '%s' is refused: it must name a file inside the font "
            "folders",
            name.c_str());
        return {};
    }
    const std::filesystem::path working = Files::ResolvePath("");
    std::string underLanguages = "Languages/";
    if (!languageFolder.empty())
        underLanguages.append(languageFolder).append("/");
    underLanguages.append(fontName);
    // The language folder comes first, so a language can bring its own version of a font that also
    // lies in the game folder. Without a language folder the first candidate is directly under
    // "Languages/".
    for (const std::string& candidate : {underLanguages, std::string(fontName)}) {
        const auto found = Files::FindCaseInsensitive(working, candidate);
        if (found && IsRegularFile(*found))
            return *found;
    }
    // The index knows bare file names only, so a name with a subfolder, such as "truetype/a.ttf",
    // is resolved against each system folder instead.
    if (fontName.find_first_of("/\\") != std::string_view::npos) {
        for (const auto& folder : SystemFontFolders()) {
            const auto found = Files::FindCaseInsensitive(folder, fontName);
            if (found && IsRegularFile(*found))
                return *found;
        }
        return {};
    }
    return FindSystemFontFile(fontName);
}

} // namespace Engine::Config
