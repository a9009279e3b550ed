/*
 * Turns package files into numbered texts. A lookup by index or id asks GetStringPackage, which
 * serves its cache or goes through LoadStringPackage to build the path, read the file and have
 * ParseStringPackage check and split its bytes. The cache is keyed by file name and text language
 * ordinal, so a language switch does not hand out the old texts. LoadStringPackageForKey runs on
 * the loading thread and goes round the cache, which has no lock of its own; it reads the file at
 * each call.
 */
#include "text/StringPackages.h"

#include "core/Files.h"
#include "core/LittleEndian.h"
#include "core/Log.h"
#include "text/GameDataPath.h"
#include "text/MenuLocalization.h"
#include "text/MenuTextEncoding.h"
#include "text/PrintableName.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

namespace Engine::Text {
namespace {

constexpr std::string_view PackageMagic = "TARVO";
constexpr std::uint8_t PackageMark = 0xAB;
constexpr std::uint32_t PackageVersion = 15;
// A package without entries: the presence byte at 258 ends the first 259 bytes, and the closing
// size word takes four more.
constexpr std::size_t SmallestPackage = 263;
constexpr std::size_t PresenceOffset = 258;
// The entry count is the word just before this offset, at 263 to 266.
constexpr std::size_t EntriesOffset = 267;
constexpr std::uint32_t MostEntries = 0x7FFFFFFF;
constexpr std::array<std::size_t, 4> ZeroWordOffsets = {18, 22, 26, 254};

struct PackageName {
    std::uint32_t key;
    std::string_view file;
};

// Searched from the front, so the order is free, but the array size must match the rows: a missing
// row would become a key 0 with an empty name.
constexpr std::array<PackageName, 20> PackageNames = {{
    {0x00000002, "Strings_090_PC.TQB"},
    {0x0B00411F, "MENU.TQB"},
    {0x0B00461D, "GSPS2.TQB"},
    {0x0B004F7D, "SVPTS.TQB"},
    {0x0B008C4E, "SGPS2.TQB"},
    {0x5000B2E8, "TSK.TQB"},
    {0x5000B2F4, "TWC.TQB"},
    {0x5000B304, "T400.TQB"},
    {0x5000B311, "T320.TQB"},
    {0x5000FBA2, "T100.TQB"},
    {0x5000FC49, "T110.TQB"},
    {0x50010E8D, "T200.TQB"},
    {0x50010EDA, "T610.TQB"},
    {0x50010EFB, "T300.TQB"},
    {0x50010F16, "T310.TQB"},
    {0x50010F4B, "TSG.TQB"},
    {0x50010F73, "TSPC.TQB"},
    {0x50010FAF, "TFI.TQB"},
    {0x50010FD2, "TE.TQB"},
    {0xAC008878, "SVNMS.TQB"},
}};

// The position is the language index, so rows must not be moved: 0 to 4 are the EU folders, 5 to 7
// the US ones and 8 the Japanese one.
constexpr std::array<std::string_view, 9> LanguageFolders = {
    "ENGLISH/EU", "FRENCH/EU", "SPANISH/EU", "ITALIAN/EU",   "GERMAN/EU",
    "ENGLISH/US", "FRENCH/US", "SPANISH/US", "JAPANESE/JPN",
};

using CacheKey = std::pair<std::string, int>;

// A key is in at most one of the two containers, because GetStringPackage tries a load only after
// missing in both.
struct PackageCache {
    std::map<CacheKey, std::vector<StringPackageEntry>, std::less<>> loaded;
    std::set<CacheKey, std::less<>> failed;
};

PackageCache& Cache() {
    static PackageCache cache;
    return cache;
}

// Needs at least SmallestPackage bytes, which the caller checks first; the furthest read here is
// the word at 254 to 257.
bool HeaderIsValid(std::span<const std::uint8_t> bytes) {
    if (!std::equal(PackageMagic.begin(), PackageMagic.end(), bytes.begin()))
        return false;
    if (bytes[8] != PackageMark || LoadU32(&bytes[9]) != PackageVersion)
        return false;
    return std::all_of(ZeroWordOffsets.begin(), ZeroWordOffsets.end(),
                       [&](std::size_t offset) { return LoadU32(&bytes[offset]) == 0; });
}

} // namespace

std::optional<std::string_view> StringPackageFileName(std::uint32_t key) {
    for (const PackageName& name : PackageNames)
        if (name.key == key)
            return name.file;
    return std::nullopt;
}

std::optional<std::string_view> StringPackageLanguageFolder(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= static_cast<int>(LanguageFolders.size()))
        return std::nullopt;
    return LanguageFolders[static_cast<std::size_t>(languageIndex)];
}

// Walks the bytes with one position that never passes the end, so the unsigned "size minus
// position" cannot wrap. Lengths from the file are compared with the room left before they are
// used.
std::optional<StringPackage> ParseStringPackage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < SmallestPackage || !HeaderIsValid(bytes))
        return std::nullopt;
    // With 0 here there is no count and no entry: the closing word follows at once, and the narrow
    // block is a single 0 byte.
    const std::uint8_t present = bytes[PresenceOffset];
    if (present > 1)
        return std::nullopt;

    StringPackage package;
    std::size_t position = PresenceOffset + 1;
    if (present == 1) {
        if (bytes.size() < EntriesOffset)
            return std::nullopt;
        const std::uint32_t count = LoadU32(&bytes[EntriesOffset - 4]);
        // An entry takes at least 8 bytes (id and unit count), so a file of 283 bytes can hold at
        // most (283 - 267) / 8 = 2. Testing this before the reserve keeps a false count from
        // asking for a huge allocation.
        if (count > MostEntries || count > (bytes.size() - EntriesOffset) / 8)
            return std::nullopt;
        package.count = count;
        package.entries.reserve(count);
        position = EntriesOffset;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Still needed after the check of the count, since the texts of earlier entries may
            // have used up the bytes it reckoned with.
            if (bytes.size() - position < 8)
                return std::nullopt;
            StringPackageEntry entry;
            entry.id = LoadU32(&bytes[position]);
            const std::uint32_t units = LoadU32(&bytes[position + 4]);
            position += 8;
            // Halving the room instead of doubling the units keeps the test free of overflow.
            if (units > (bytes.size() - position) / 2)
                return std::nullopt;
            for (std::uint32_t unit = 0; unit < units; ++unit) {
                const auto value = static_cast<char16_t>(LoadU16(&bytes[position + 2 * std::size_t{unit}]));
                if (value == 0)
                    break;
                entry.text.push_back(value);
            }
            // Moves on by the stored length, not by the text kept: 6 units holding "abc", a 0 and
            // two more give the text "abc" but advance 12 bytes, to the next entry's id.
            position += 2 * std::size_t{units};
            for (const char16_t unit : entry.text)
                package.narrow.push_back(unit < 0x100 ? static_cast<std::uint8_t>(unit) : std::uint8_t{0x7F});
            package.narrow.push_back(0);
            package.entries.push_back(std::move(entry));
        }
    }
    package.narrow.push_back(0);

    // The closing word must equal the number of bytes after it. In a 270-byte file without entries
    // it stands at 259 and must be 270 - 259 - 4 = 7. Those later bytes are not looked at.
    if (bytes.size() - position < 4 || LoadU32(&bytes[position]) != bytes.size() - position - 4)
        return std::nullopt;
    return package;
}

std::optional<StringPackage> LoadStringPackage(const char* name, int languageIndex) {
    return LoadStringPackageBelow(MenuFolder(), name, languageIndex);
}

std::optional<StringPackage> LoadStringPackageBelow(const std::filesystem::path& storedMenuFolder,
                                                    const char* name, int languageIndex) {
    const std::optional<std::string_view> languageFolder = StringPackageLanguageFolder(languageIndex);
    if (name == nullptr || !languageFolder) {
        Log::ErrorFormatted("Invalid localized string package or language index %d", languageIndex);
        return std::nullopt;
    }
    const std::filesystem::path menuFolder =
        storedMenuFolder.empty() ? GameDataPath(Files::ResolvePath(""), "Menu") : storedMenuFolder;
    const std::filesystem::path path =
        GameDataPath(menuFolder, std::string(*languageFolder) + "/" + std::string(name));
    const std::string shown = PrintableName(path.string());

    std::string bytes;
    const Files::WholeFileRead read = Files::ReadWholeFile(path, bytes);
    if (read == Files::WholeFileRead::NotOpened) {
        Log::ErrorFormatted("Failed to open localized string package '%s'", shown.c_str());
        return std::nullopt;
    }
    // A file that opened but could not be read whole leaves this empty and is logged as invalid,
    // like one the parser refuses. The parser copies the texts, so the result does not depend on
    // the local bytes.
    std::optional<StringPackage> package;
    if (read == Files::WholeFileRead::Read)
        package =
            ParseStringPackage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!package)
        Log::ErrorFormatted("Invalid or unsupported localized string package '%s'", shown.c_str());
    return package;
}

// The pointer stays good while other packages are added, as map nodes do not move, but not beyond
// ReleaseStringPackageCache. Names are compared with case here, so two spellings of one file are
// loaded and kept separately.
const std::vector<StringPackageEntry>* GetStringPackage(std::string_view name) {
    PackageCache& cache = Cache();
    CacheKey key{std::string(name), CurrentTextLanguageOrdinal()};
    if (auto found = cache.loaded.find(key); found != cache.loaded.end())
        return &found->second;
    if (cache.failed.contains(key))
        return nullptr;
    std::optional<StringPackage> package = LoadStringPackage(key.first.c_str(), key.second);
    if (!package) {
        cache.failed.insert(std::move(key));
        return nullptr;
    }
    // Only the entries are kept; the narrow block and the count serve the text groups, which do
    // not read this cache.
    return &cache.loaded.emplace(std::move(key), std::move(package->entries)).first->second;
}

// The index is the entry's place in the file, from 0, and has nothing to do with its id.
std::string LookupPackageString(std::string_view name, std::size_t index) {
    const std::vector<StringPackageEntry>* entries = GetStringPackage(name);
    if (entries == nullptr || index >= entries->size())
        return std::string(MissingMenuText);
    return DecodePackageText((*entries)[index].text);
}

std::optional<std::string> FindPackageStringById(std::string_view name, std::uint32_t id) {
    const std::vector<StringPackageEntry>* entries = GetStringPackage(name);
    if (entries == nullptr)
        return std::nullopt;
    const auto found = std::find_if(entries->begin(), entries->end(),
                                    [id](const StringPackageEntry& entry) { return entry.id == id; });
    if (found == entries->end())
        return std::nullopt;
    return WideToMenuText(found->text);
}

// Ends the life of every entry list GetStringPackage has handed out, so callers must fetch theirs
// again.
void ReleaseStringPackageCache() {
    Cache() = {};
}

bool StringPackageCacheIsEmpty() {
    return Cache().loaded.empty() && Cache().failed.empty();
}

bool HasStringPackageForKey(std::uint32_t key) {
    return StringPackageFileName(key).has_value();
}

// On failure both outputs keep what they held.
bool LoadStringPackageForKey(std::uint32_t key, std::vector<std::uint8_t>& text, std::uint32_t& count) {
    const std::optional<std::string_view> name = StringPackageFileName(key);
    if (!name)
        return false;
    // The loading thread runs this: copy the menu folder and the ordinal of one language.
    std::filesystem::path menuFolder;
    int ordinal = 0;
    {
        // Held for the two copies only, so a language load that wants to commit does not wait for
        // the file read below.
        const std::lock_guard lock(TextLanguageMutex());
        menuFolder = MenuFolder();
        ordinal = CurrentTextLanguageOrdinal();
    }
    std::optional<StringPackage> package =
        LoadStringPackageBelow(menuFolder, std::string(*name).c_str(), ordinal);
    if (!package)
        return false;
    text = std::move(package->narrow);
    count = package->count;
    return true;
}

} // namespace Engine::Text
