/*
 * Finds the text languages the game can show, loads one and switches between them at run time.
 * DiscoverTextLanguages fills the shared list from the main data and the language packs,
 * SelectedTextLanguageIndex matches the setting against it, and LoadTextLanguage puts the menu
 * texts, the resource overlay and the translated keys in place. SwitchTextLanguage wraps such a
 * load and returns the keys touched by the old and the new language. Languages are passed around
 * as positions in that list, so discovery has to run before selection and loading.
 */
#include "text/TextLanguages.h"

#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/config/GameSettings.h"
#include "core/config/Settings.h"
#include "core/strings/TextCase.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "resources/GameResourceLoader.h"
#include "text/LocalisationData.h"
#include "text/MenuLocalization.h"
#include "text/PrintableName.h"
#include "text/TranslatedResources.h"
#include "world/decode/WorldResource.h"
#include "world/streaming/Streaming.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <system_error>

namespace Engine::Text {
namespace {

struct BuiltInLanguage {
    std::string_view english;
    std::string_view native;
};

// The position is the text language ordinal. The native names are UTF-8; the literal is split
// after \xA7 because the "a" that follows is a hex digit and would be read as part of the escape.
constexpr std::array<BuiltInLanguage, 6> BuiltInLanguages = {{
    {"English", "English"},
    {"French", "Fran\xC3\xA7"
               "ais"},
    {"Spanish", "Espa\xC3\xB1"
                "ol"},
    {"Italian", "Italiano"},
    {"German", "Deutsch"},
    {"Dutch", "Nederlands"},
}};

constexpr std::string_view MainDataName = "VURData.bf";

// Games are numbered from 0.
bool ThirdGameRuns() {
    return Core::CurrentGame() == 2;
}

std::filesystem::path MainDataPath() {
    return Files::ResolvePath(MainDataName);
}

// Byte order with ASCII letters folded, as the language list is sorted.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
    // The casts make bytes from 0x80 up sort after ASCII even where char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(FoldAsciiCase(x)) < static_cast<unsigned char>(FoldAsciiCase(y));
    });
}

// Looks only at the languages of the running game, so "Dutch" has an index in game 1 and none in
// the others.
std::optional<int> BuiltInIndexOf(std::string_view name) {
    const int count = BuiltInTextLanguageCount();
    for (int b = 0; b < count; ++b)
        if (EqualsIgnoringCase(BuiltInLanguages[static_cast<std::size_t>(b)].english, name))
            return b;
    return std::nullopt;
}

// The language the data archive at a path names; empty when it cannot be read.
std::string LanguageOfData(const std::filesystem::path& path) {
    const std::optional<LocalisationData> data = LocalisationData::Read(path);
    return data ? DefaultLanguageSetting(*data) : std::string();
}

// True for an empty text as well, so the caller tests for that itself.
bool IsPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
}

// Localized packs carry 0xFD and then ordinal + 1 in the top 12 bits of their key: ordinal 4 is
// found by the prefix 0xFD500000. Without a main archive the answer is false, and
// ProbeLanguagePack then drops its candidate.
bool MainArchiveHasOrdinal(int ordinal) {
    const vur::Archive::BigFile* archive = vur::Archive::MainArchive().get();
    if (!archive)
        return false;
    const std::uint32_t prefix = 0xFD000000u | (static_cast<std::uint32_t>(ordinal + 1) << 20);
    const std::vector<vur::Archive::FatEntry>& fat = archive->Fat();
    return std::any_of(fat.begin(), fat.end(), [&](const vur::Archive::FatEntry& entry) {
        return (entry.key & 0xFFF00000u) == prefix;
    });
}

// The ordinals a pack's translated-resource archive changes; empty when it has none or it cannot be read.
std::set<int> ChangedOrdinals(const LanguagePack& pack, const std::filesystem::path& archivePath) {
    if (archivePath.empty())
        return {};
    vur::Archive::BigFile archive;
    std::string error;
    if (!archive.Open(archivePath, error)) {
        Log::WarnFormatted("text language: %s: %s", PrintableName(pack.name).c_str(), error.c_str());
        return {};
    }
    const vur::Archive::ResourceSizeMap sizes = vur::Archive::ReadResourceSizeMap(archive);
    return sizes.valid ? OrdinalsWithChangedSizes(sizes.sizes) : std::set<int>();
}

void SetOrdinal(int ordinal) {
    const std::lock_guard lock(TextLanguageMutex());
    CurrentTextLanguageOrdinal() = ordinal;
}

} // namespace

int BuiltInTextLanguageCount() {
    return Core::CurrentGame() == 1 ? 6 : 5;
}

// Empty outside the running game's ordinals; HasMenuFiles relies on that to refuse a bad index.
std::string_view BuiltInLanguageName(int ordinal) {
    return ordinal >= 0 && ordinal < BuiltInTextLanguageCount()
               ? BuiltInLanguages[static_cast<std::size_t>(ordinal)].english
               : std::string_view();
}

std::string_view BuiltInLanguageNativeName(int ordinal) {
    return ordinal >= 0 && ordinal < BuiltInTextLanguageCount()
               ? BuiltInLanguages[static_cast<std::size_t>(ordinal)].native
               : std::string_view();
}

std::vector<TextLanguage>& TextLanguages() {
    static std::vector<TextLanguage> languages;
    return languages;
}

std::size_t& InstalledTextLanguageIndex() {
    static std::size_t index = 0;
    return index;
}

std::size_t& CurrentTextLanguageIndex() {
    static std::size_t index = 0;
    return index;
}

std::set<std::uint32_t>& TranslatedResourceKeys() {
    static std::set<std::uint32_t> keys;
    return keys;
}

// An empty path stands for "not found", and the callers store and test it as such.
std::filesystem::path ResolvePathIgnoringCase(const std::filesystem::path& base, std::string_view relative) {
    return Files::FindCaseInsensitive(base, relative).value_or(std::filesystem::path());
}

std::vector<LanguagePack> ListLanguagePacks() {
    std::vector<LanguagePack> packs;
    std::error_code error;
    // A missing folder sets the error instead of throwing, so the loop does not start and the list
    // is empty.
    std::filesystem::directory_iterator it(Files::ResolvePath("Languages"), error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's own error, so that an entry whose kind cannot be read is
        // skipped without ending the listing.
        std::error_code kindError;
        if (it->is_directory(kindError))
            packs.push_back({it->path().filename().string(), it->path()});
    }
    std::stable_sort(packs.begin(), packs.end(), [](const LanguagePack& a, const LanguagePack& b) {
        return LessIgnoringCase(a.name, b.name);
    });
    return packs;
}

// Asks for the font and at least one package directly in the language's folder: index 1 needs
// "FRENCH/Fonts/VUR3_54.TQF" and some ".tqb" file in "FRENCH".
bool HasMenuFiles(const std::filesystem::path& menuFolder, int builtInIndex) {
    std::string name(BuiltInLanguageName(builtInIndex));
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.empty())
        return false;
    const std::filesystem::path languageFolder = ResolvePathIgnoringCase(menuFolder, name);
    if (languageFolder.empty() || ResolvePathIgnoringCase(languageFolder, "Fonts/VUR3_54.TQF").empty())
        return false;
    std::error_code error;
    std::filesystem::directory_iterator it(languageFolder, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error))
        if (EqualsIgnoringCase(it->path().extension().string(), ".tqb"))
            return true;
    return false;
}

// Weighs the evidence from strongest to weakest: the third game's menu files, then the language
// the pack's own data names, then the resources it changes, and last the installed ordinal.
// Expects the record's paths to be filled in already.
int ProbeLanguagePack(const LanguagePack& pack, const TextLanguage& record, int installedOrdinal) {
    const int count = BuiltInTextLanguageCount();
    if (ThirdGameRuns() && !record.menuFolder.empty())
        for (int b = 0; b < count; ++b)
            if (HasMenuFiles(record.menuFolder, b))
                return b;

    std::optional<int> candidate;
    // A pack without its own data points at the main archive, which would only name the installed
    // language and say nothing about the pack.
    if (record.dataPath != MainDataPath())
        candidate = BuiltInIndexOf(LanguageOfData(record.dataPath));
    if (candidate && !MainArchiveHasOrdinal(*candidate))
        candidate.reset();

    const std::set<int> changed = ChangedOrdinals(pack, record.resourceArchive);
    // The named language counts only if the pack's changed resources do not contradict it. Data
    // naming German (4) gives 4 when nothing is changed, but 1 when only ordinal 1 is.
    if (candidate && (changed.empty() || changed.contains(*candidate)))
        return *candidate;
    // The set is ordered, so this is the lowest changed ordinal.
    if (!changed.empty())
        return *changed.begin();
    return installedOrdinal;
}

// Rebuilds the list from nothing, built-in languages first and packs after them in name order.
// Positions taken from an earlier list no longer hold.
void DiscoverTextLanguages() {
    std::vector<TextLanguage>& list = TextLanguages();
    list.clear();
    InstalledTextLanguageIndex() = 0;

    const std::filesystem::path mainData = MainDataPath();
    const std::string installedName = LanguageOfData(mainData);
    // A name outside the table falls back to ordinal 0. If the main data says "Polish", the entry
    // is named "English" with ordinal 0 and, through ownName, is displayed as "Polish".
    const int installed = BuiltInIndexOf(installedName).value_or(0);
    const bool ownName =
        !installedName.empty() && !BuiltInIndexOf(installedName) && IsPrintableAscii(installedName);

    const std::filesystem::path menuFolder = Files::ResolvePath("Menu");
    const int count = BuiltInTextLanguageCount();
    for (int b = 0; b < count; ++b) {
        // The installed language is listed without any look at its files; the others need menu
        // files and the third game. This guarantees that the installed index points at a real
        // entry.
        if (b != installed && !(ThirdGameRuns() && HasMenuFiles(menuFolder, b)))
            continue;
        // Taken before the push, so the size is the place this entry is about to get.
        if (b == installed)
            InstalledTextLanguageIndex() = list.size();
        TextLanguage entry;
        entry.name = BuiltInLanguageName(b);
        entry.displayName =
            b == installed && ownName ? installedName : std::string(BuiltInLanguageNativeName(b));
        entry.ordinal = b;
        entry.dataPath = mainData;
        list.push_back(std::move(entry));
    }

    const char* archiveName = vur::Archive::MainArchiveFileName();
    for (const LanguagePack& pack : ListLanguagePacks()) {
        TextLanguage record;
        // The prefix keeps a pack folder called "French" distinct from the built-in "French" when
        // the setting is matched by name.
        record.name = "Languages/" + pack.name;
        record.displayName = pack.name;
        record.ordinal = installed;
        record.dataPath = mainData;
        // The main data stays in place when the pack brings none, and the test below uses that
        // equality to tell that the pack has no data of its own.
        if (std::filesystem::path own = ResolvePathIgnoringCase(pack.folder, MainDataName); !own.empty())
            record.dataPath = std::move(own);
        record.menuFolder = ResolvePathIgnoringCase(pack.folder, "Menu");
        record.resourceArchive = ResolvePathIgnoringCase(pack.folder, archiveName);
        if (record.dataPath == mainData && record.menuFolder.empty() && record.resourceArchive.empty())
            continue; // subtitles or voices only: not a text language
        record.packFolder = pack.folder;
        // Comes after the paths are set, since the probe reads all three of them.
        record.ordinal = ProbeLanguagePack(pack, record, installed);
        list.push_back(std::move(record));
    }
}

// Compares the setting with the entry's name, not its display name. A setting that matches
// nothing, such as a pack since removed, selects the installed language. With an empty list the
// result is no valid position, so callers check it.
std::size_t SelectedTextLanguageIndex() {
    const std::string& configured = Config::CurrentSettings().game.textLanguage;
    if (!configured.empty()) {
        const std::vector<TextLanguage>& list = TextLanguages();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (EqualsIgnoringCase(list[i].name, configured))
                return i;
    }
    return InstalledTextLanguageIndex();
}

// The menu texts go first because they are the step that can fail, and they leave the old state
// untouched when they do. Past that point the function does not return false, so texts, overlay,
// keys and index change together.
bool LoadTextLanguage(std::size_t index) {
    const std::vector<TextLanguage>& list = TextLanguages();
    if (index >= list.size())
        return false;
    const TextLanguage& language = list[index];
    if (!LoadMenuLocalization(language.dataPath, language.ordinal, language.menuFolder)) {
        Log::ErrorFormatted("text language: cannot load '%s'", PrintableName(language.name).c_str());
        return false;
    }

    // Filled locally and moved in at the end. For a language without a resource archive it stays
    // empty, and moving it in removes the previous language's resources.
    vur::Archive::ResourceOverlay overlay;
    if (!language.resourceArchive.empty())
        ReadTranslatedResources(language.name, language.resourceArchive, language.ordinal, overlay);
    std::set<std::uint32_t> keys;
    // Translations are keyed by a pair that starts with the resource key; the set merges the pairs
    // that share one.
    for (const auto& [translated, bytes] : overlay.translations)
        keys.insert(translated.first);
    std::size_t added = 0;
    // Additions are grouped by pack, but the keys collected are those of the records inside, not
    // the pack's.
    for (const auto& [packKey, records] : overlay.additions) {
        added += records.size();
        for (const vur::Archive::AddedRecord& record : records)
            keys.insert(record.key);
    }
    Log::InfoFormatted("text language: %s, ordinal %d, %zu translated and %zu added resources",
                       PrintableName(language.name).c_str(), language.ordinal, overlay.translations.size(),
                       added);

    // A streamed pack read parked between two slices reads the overlay: it ends with the language it
    // began with before the overlay is replaced (its keys are in the set a switch returns).
    World::Streaming::FinishRunningLoad();
    vur::Archive::LanguageOverlay().MoveAssign(overlay);
    TranslatedResourceKeys() = std::move(keys);
    CurrentTextLanguageIndex() = index;
    return true;
}

// Gives no set both when there is nothing to switch and when the load fails; in either case the
// current language stays.
std::optional<std::set<std::uint32_t>> SwitchTextLanguage() {
    const std::vector<TextLanguage>& list = TextLanguages();
    const std::size_t selected = SelectedTextLanguageIndex();
    if (list.empty() || selected == CurrentTextLanguageIndex())
        return std::nullopt;
    // Read before the load, which moves the current index to the new language and replaces the
    // ordinal and the key set.
    const TextLanguage* current = CurrentTextLanguage();
    const bool packInvolved = !list[selected].packFolder.empty() || (current && !current->packFolder.empty());
    const int oldOrdinal = CurrentTextLanguageOrdinal();
    std::set<std::uint32_t> keys = TranslatedResourceKeys();
    if (!LoadTextLanguage(selected))
        return std::nullopt;
    // Resources only the old language translated have to change back, so both sets count: old {10,
    // 11} and new {11, 12} return {10, 11, 12}.
    keys.insert(TranslatedResourceKeys().begin(), TranslatedResourceKeys().end());
    // Two packs, or a pack and a built-in language, can share an ordinal and still differ in their
    // textures, so an equal ordinal alone does not allow skipping the reload.
    if (CurrentTextLanguageOrdinal() != oldOrdinal || packInvolved)
        ReloadLocalizedWorldTextures(CurrentTextLanguageOrdinal());
    return keys;
}

// The range check also covers the time after UnloadTextLanguage, which empties the list but leaves
// the index as it was.
const TextLanguage* CurrentTextLanguage() {
    const std::vector<TextLanguage>& list = TextLanguages();
    return CurrentTextLanguageIndex() < list.size() ? &list[CurrentTextLanguageIndex()] : nullptr;
}

void ReloadLocalizedWorldTextures(int ordinal) {
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const std::int32_t group = Resource::CurrentTextureGroupKey();
    // With no loader or no current texture group there is nothing to reload, but the ordinal must
    // still be stored for later loads.
    if (!loader || group == -1) {
        SetOrdinal(ordinal);
        return;
    }
    // The order matters: the old text groups are released before the ordinal changes, and the pack
    // is opened and the group loaded once the new one is set.
    loader->ReleaseTextGroups(true);
    SetOrdinal(ordinal);
    const auto key = static_cast<std::uint32_t>(group);
    // Builds the localized pack's key from the ordinal and the group's key: bits 24 to 27 of the
    // group move to bits 16 to 19, and its low 16 bits stay. Ordinal 1 and group 0x05001234 give
    // 0xFD251234. The top 12 bits are the prefix MainArchiveHasOrdinal looks for.
    loader->OpenPack(0xFD000000u | (static_cast<std::uint32_t>(ordinal + 1) << 20) |
                     ((key >> 8) & 0x000F0000u) | (key & 0x0000FFFFu));
    loader->LoadTextureGroup(key);
    loader->EndLoad();
}

// Leaves the ordinal and both indices alone; with the list empty, LoadTextLanguage refuses any
// index until languages are discovered again.
void UnloadTextLanguage() {
    vur::Archive::LanguageOverlay().Clear();
    TranslatedResourceKeys().clear();
    TextLanguages().clear();
}

} // namespace Engine::Text
