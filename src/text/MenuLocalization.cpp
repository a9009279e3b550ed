/*
 * Loads the menu texts of the current game and answers lookups in them. A load reads the data
 * archive's INI texts, collects the text packages below the menu folder (in the third game below
 * its language folder, whose font also supplies extra glyph codes), and re-spells the INI texts
 * with the packages' accents. The new state is built in local variables and swapped in at the end,
 * so a failed load leaves the previous texts, paths and language in use. Lookups hash section and
 * key names and prefer INI texts to package texts.
 */
#include "text/MenuLocalization.h"

#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/config/GameSettings.h"
#include "core/strings/TextCase.h"
#include "resources/textures/Fonts.h"
#include "text/AccentRestoration.h"
#include "text/GameDataPath.h"
#include "text/GlyphCodeList.h"
#include "text/LocalisationData.h"
#include "text/MenuTextEncoding.h"
#include "text/PrintableName.h"
#include "text/StringPackages.h"
#include "text/TqbPackage.h"
#include "text/TqmPackage.h"

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <utility>
#include <vector>

namespace Engine::Text {
namespace {

// The position is the language ordinal, so the order must not change: 3 is "ITALIAN".
constexpr std::array<std::string_view, 5> UpperLanguageNames = {"ENGLISH", "FRENCH", "SPANISH", "ITALIAN",
                                                                "GERMAN"};
constexpr std::string_view MenuFontFile = "Fonts/VUR3_54.TQF";

// Outside the third game the language folder is the menu folder itself.
struct MenuPaths {
    std::filesystem::path menuFolder;
    std::filesystem::path languageFolder;
    std::filesystem::path dataArchive;
};

MenuPaths& StoredPaths() {
    static MenuPaths paths;
    return paths;
}

bool IsThirdGame() {
    return Core::CurrentGame() == 2;
}

// The third game's language folder name: the ordinal's upper-case name, else the language name when it
// is all ASCII letters, else "English"; upper-cased.
std::string LanguageFolderName(std::optional<int> ordinal, const std::string& language) {
    // Ordinal 3 gives "ITALIAN" whatever the language name is. Without an ordinal, "Polish" gives
    // "POLISH", while "Pt-BR" is not all letters and gives "ENGLISH". The letters-only rule also
    // keeps dots and separators out of the path.
    if (ordinal && *ordinal >= 0 && *ordinal < static_cast<int>(UpperLanguageNames.size()))
        return std::string(UpperLanguageNames[static_cast<std::size_t>(*ordinal)]);
    const bool letters = !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    std::string name = letters ? language : "English";
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// The extra glyphs of the language folder's menu font: its codes above 0xFF that have no fixed byte;
// none when the font file cannot be read.
std::vector<std::uint16_t> MenuFontGlyphCodes(const std::filesystem::path& languageFolder) {
    std::string bytes;
    if (Files::ReadWholeFile(GameDataPath(languageFolder, MenuFontFile), bytes) != Files::WholeFileRead::Read)
        return {};
    std::vector<std::uint16_t> codes = Resource::Textures::FontGlyphCodes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // Filtering comes before the install, which keeps only the first 32 codes; otherwise
    // characters that already have a byte would use up slots.
    std::erase_if(codes, [](std::uint16_t code) { return code <= 0xFF || HasFixedMenuByte(code); });
    return codes;
}

// ".tqm" or ".tqb" without regard to ASCII case; a name whose only dot is its first byte has none.
bool HasPackageExtension(const std::filesystem::path& file, std::string_view extension) {
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    return EqualsIgnoringCase(std::string_view(name).substr(dot), extension);
}

std::vector<std::filesystem::path> PackageFiles(const std::filesystem::path& folder,
                                                std::string_view extension) {
    std::vector<std::filesystem::path> files;
    // A missing folder counts as having no packages, so a load can succeed with the INI texts
    // alone. Other directory errors throw and are caught in LoadMenuLocalization.
    if (!std::filesystem::is_directory(folder))
        return files;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && HasPackageExtension(entry.path(), extension))
            files.push_back(entry.path());
    // Directory iteration has no specified order, yet the merge order decides the index of each
    // text and which one is first for a key. Sorting makes both repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads and parses one package into the merged texts; false (logged) when it cannot.
bool MergePackage(const std::filesystem::path& file, MenuTextMap& merged) {
    const std::string shown = PrintableName(file.string());
    std::string bytes;
    const Files::WholeFileRead read = Files::ReadWholeFile(file, bytes);
    if (read == Files::WholeFileRead::NotOpened) {
        Log::ErrorFormatted("Failed to open menu localization '%s'", shown.c_str());
        return false;
    }
    // Stays empty after a failed read as well, so that case shares the error line with a package
    // that does not parse.
    std::optional<MenuTextMap> texts;
    if (read == Files::WholeFileRead::Read) {
        if (IsThirdGame())
            texts = LoadTqbMenuPackage(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        else
            texts = ReadTqmMenuPackage(bytes);
    }
    if (!texts) {
        Log::ErrorFormatted("Invalid or unsupported menu localization '%s'", shown.c_str());
        return false;
    }
    // Texts for a key already present are appended. If the first file gives a key two texts and
    // the next file gives one, the latter gets index 2. Nothing is merged from a package that
    // failed.
    for (auto& [key, list] : *texts) {
        std::vector<std::string>& into = merged[key];
        into.insert(into.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    }
    return true;
}

// The INI texts by hashed section and key: the values as they are in the first game, escapes decoded in
// the others.
std::map<MenuTextKey, std::string> IniTexts(const LocalisationData::Sections& sections) {
    // Game 0 is the first game.
    const bool decode = Core::CurrentGame() != 0;
    std::map<MenuTextKey, std::string> texts;
    for (const auto& [section, keys] : sections) {
        const std::uint32_t sectionHash = MenuTextNameHash(section);
        for (const auto& [key, value] : keys)
            texts[{sectionHash, MenuTextNameHash(key)}] = decode ? DecodeMenuTextEscapes(value) : value;
    }
    return texts;
}

// Re-spells the INI texts from the packages: as a whole from the same key's first package text, else
// word by word.
void RestoreIniAccents(std::map<MenuTextKey, std::string>& iniTexts, const MenuTextMap& packageTexts) {
    // The dictionary takes in the texts of all packages before the first INI text is re-spelled,
    // so a word can get its accents from a package text under another key.
    AccentDictionary dictionary;
    for (const auto& [key, list] : packageTexts)
        for (const std::string& text : list)
            BuildAccentDictionary(dictionary, text);
    for (auto& [key, text] : iniTexts) {
        const auto package = packageTexts.find(key);
        // Taken whole only when the two texts differ in nothing but accents; an INI text with
        // other wording keeps its wording and is restored word by word.
        if (package != packageTexts.end() && !package->second.empty() &&
            MatchesWithoutAccents(package->second.front(), text))
            text = package->second.front();
        else
            text = RestoreAccents(dictionary, text);
    }
}

bool Load(const std::filesystem::path& dataArchive, std::optional<int> languageOrdinal,
          const std::filesystem::path& menuFolder) {
    std::optional<LocalisationData> data = LocalisationData::Read(dataArchive);
    if (!data)
        return false;
    const std::string language = DefaultLanguageSetting(*data);
    // A given ordinal is stored unchecked; otherwise the INI language decides, and an unknown name
    // counts as 0.
    const int ordinal =
        languageOrdinal ? *languageOrdinal : Config::LanguageIndexByName(language).value_or(0);

    // From here on, an early return or an exception puts the previous glyph list back through the
    // guard's destructor.
    GlyphCodeListGuard glyphCodes;
    const std::filesystem::path folder =
        menuFolder.empty() ? GameDataPath(Files::ResolvePath(""), "Menu") : menuFolder;
    std::filesystem::path scanned = folder;
    if (IsThirdGame()) {
        // Takes the optional argument, not the resolved ordinal: an unknown INI language such as
        // "Polish" resolves to ordinal 0 but still has to select its own folder.
        scanned = GameDataPath(folder, LanguageFolderName(languageOrdinal, language));
        InstallGlyphCodeList(MenuFontGlyphCodes(scanned));
    }

    MenuTextMap packageTexts;
    // One unreadable package fails the whole load, so a partly filled set of texts never replaces
    // the current one.
    for (const std::filesystem::path& file : PackageFiles(scanned, IsThirdGame() ? ".tqb" : ".tqm"))
        if (!MergePackage(file, packageTexts))
            return false;
    std::map<MenuTextKey, std::string> iniTexts = IniTexts(data->sections);
    RestoreIniAccents(iniTexts, packageTexts);

    MenuTextTable table{MenuTextIndex<std::string>(std::move(iniTexts)),
                        MenuTextIndex<std::vector<std::string>>(std::move(packageTexts))};
    // The paths are copied before the swap, so a caller may pass references from MenuFolder() or
    // LocalDataArchivePath() to reload.
    MenuPaths paths{folder, std::move(scanned), dataArchive};

    // The commit starts here, after the steps that can fail. The old texts move into the local
    // table and are freed when the function returns.
    std::swap(MenuTexts(), table);
    {
        // Paths and ordinal change under one lock, so a thread that holds it cannot see the new
        // folder with the old language.
        const std::lock_guard lock(TextLanguageMutex());
        std::swap(StoredPaths(), paths);
        CurrentTextLanguageOrdinal() = ordinal;
    }
    // Released only after the new paths and language are stored; earlier, the cache could fill
    // again under the old ones.
    ReleaseStringPackageCache();
    // Without this the guard would reinstall the previous glyph list on return.
    glyphCodes.Keep();
    return true;
}

} // namespace

MenuTextTable& MenuTexts() {
    static MenuTextTable table;
    return table;
}

const std::filesystem::path& MenuFolder() {
    return StoredPaths().menuFolder;
}

const std::filesystem::path& MenuLanguageFolder() {
    return StoredPaths().languageFolder;
}

const std::filesystem::path& LocalDataArchivePath() {
    return StoredPaths().dataArchive;
}

bool LoadMenuLocalization(const std::filesystem::path& dataArchive, std::optional<int> languageOrdinal,
                          const std::filesystem::path& menuFolder) {
    // Turns file system errors and the archive's out_of_range into a logged failure. The glyph
    // guard has already run by the time the handler is entered.
    try {
        return Load(dataArchive, languageOrdinal, menuFolder);
    } catch (const std::exception& error) {
        Log::ErrorFormatted("Failed to read menu localization: %s", error.what());
        return false;
    }
}

// Empties the texts and paths and releases the package cache; the language ordinal and the glyph
// list keep their values.
void ClearMenuLocalization() {
    MenuTexts() = {};
    {
        const std::lock_guard lock(TextLanguageMutex());
        StoredPaths() = {};
    }
    ReleaseStringPackageCache();
}

// The id is the hash of the key name, as the overload below computes it. The result is a copy and
// so outlives a reload.
std::string LookupMenuText(std::string_view section, std::uint32_t id, unsigned index) {
    const MenuTextTable& table = MenuTexts();
    const MenuTextKey key{MenuTextNameHash(section), id};
    // An INI text hides the package texts of its key, and the index is ignored: index 0 and index
    // 4 give the same text.
    if (const std::string* ini = table.iniTexts.Find(key))
        return *ini;
    // An index past the key's last text gives the missing marker, just like an unknown key.
    if (const std::vector<std::string>* package = table.packageTexts.Find(key);
        package && index < package->size())
        return (*package)[index];
    return std::string(MissingMenuText);
}

std::string LookupMenuText(std::string_view section, std::string_view key, unsigned index) {
    return LookupMenuText(section, MenuTextNameHash(key), index);
}

// The views refer to string literals and stay valid after a language change.
std::string_view TextLanguageUpperName() {
    const int ordinal = CurrentTextLanguageOrdinal();
    if (ordinal >= 0 && ordinal < static_cast<int>(UpperLanguageNames.size()))
        return UpperLanguageNames[static_cast<std::size_t>(ordinal)];
    // Ordinals 5 and 8 have names in the third game only; in the other games they fall through to
    // "ENGLISH", as do negative and unlisted ones.
    if (IsThirdGame() && ordinal == 5)
        return "JAPANESE";
    if (IsThirdGame() && ordinal == 8)
        return "JAPAN";
    return UpperLanguageNames[0];
}

} // namespace Engine::Text
