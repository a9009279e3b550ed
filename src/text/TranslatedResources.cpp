/*
 * Finds what a language archive changes against the mounted main archive and keeps just the
 * differences in a ResourceOverlay. ReadTranslatedResources picks candidate packs by the size
 * table, DiffResourcePack reads both versions, and DiffParsedPacks pairs their records through
 * BaseOccurrences, storing changed payloads, texture redirects and added records.
 * OrdinalsWithChangedSizes answers a cheaper question from sizes alone: which built-in languages
 * differ. Translations and redirects are first come, first kept, so the order in which packs and
 * records are visited decides which one stays.
 */
#include "text/TranslatedResources.h"

#include "core/Log.h"
#include "render/Material.h"
#include "text/PrintableName.h"
#include "text/TextLanguages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine::Text {
namespace {

using vur::Archive::PackRecord;
using vur::Archive::ResourceOverlay;
using vur::Archive::ResourcePack;

// The base pack's records of each key, in file order: a run of indices per key and how many of them the
// language pack has matched so far.
class BaseOccurrences {
public:
    explicit BaseOccurrences(const ResourcePack& base) {
        const std::size_t count = base.records.size();
        order_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            order_[i] = i;
        // The sort has to be stable: records with equal keys must keep their file order, because
        // Next hands them out as first, second and so on.
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return base.records[a].key < base.records[b].key;
        });
        runs_.reserve(count);
        for (std::size_t i = 0; i < count;) {
            const std::uint32_t key = base.records[order_[i]].key;
            std::size_t end = i;
            while (end < count && base.records[order_[end]].key == key)
                ++end;
            // Base keys 7, 5, 7 give order_ 1, 0, 2 with the runs 5 (first 0, count 1) and 7
            // (first 1, count 2).
            runs_.emplace(key, Run{i, end - i, 0});
            i = end;
        }
    }

    // The base index of the key's next occurrence; none when the base pack has no more of them.
    std::optional<std::size_t> Next(std::uint32_t key) {
        const auto found = runs_.find(key);
        if (found == runs_.end())
            return std::nullopt;
        Run& run = found->second;
        if (run.used >= run.count) {
            ++run.used;
            return std::nullopt;
        }
        return order_[run.first + run.used++];
    }

private:
    struct Run {
        std::size_t first;
        std::size_t count;
        std::size_t used;
    };
    std::vector<std::size_t> order_;
    std::unordered_map<std::uint32_t, Run> runs_;
};

// The payload is a view; the copy lets an added record outlive the language pack, which is a local
// of DiffResourcePack.
std::vector<std::uint8_t> PayloadCopy(const ResourcePack& pack, const PackRecord& record) {
    const std::span<const std::uint8_t> payload = pack.Payload(record);
    return {payload.begin(), payload.end()};
}

// Pairs layers by index up to the shorter list: base layers A, B, C against A, D redirect only B
// to D. A base layer redirected earlier keeps its first target.
void RecordRedirects(const std::vector<std::uint8_t>& basePayload,
                     const std::vector<std::uint8_t>& translated, ResourceOverlay& overlay) {
    const std::vector<std::uint32_t> baseLayers = Render::ReadMaterialLayers(basePayload);
    if (baseLayers.empty())
        return;
    const std::vector<std::uint32_t> translatedLayers = Render::ReadMaterialLayers(translated);
    const std::size_t shorter = std::min(baseLayers.size(), translatedLayers.size());
    for (std::size_t j = 0; j < shorter; ++j)
        if (baseLayers[j] != translatedLayers[j])
            overlay.remaps.try_emplace(baseLayers[j], translatedLayers[j]);
}

} // namespace

std::set<int> OrdinalsWithChangedSizes(const std::map<std::uint32_t, std::uint32_t>& sizes) {
    std::set<int> ordinals;
    const int count = BuiltInTextLanguageCount();
    for (const auto& [key, size] : sizes) {
        if (!IsLanguageDependentKey(key))
            continue;
        const int ordinal = OrdinalOfLanguageKey(key);
        // The nibble allows ordinals 0 to 14, so those past the built-in languages are dropped;
        // key 0xFD312345 has nibble 3, ordinal 2.
        if (ordinal >= count || !vur::Archive::MainArchiveContains(key))
            continue;
        if (vur::Archive::ResourceSize(key) != static_cast<std::int64_t>(size))
            ordinals.insert(ordinal);
    }
    return ordinals;
}

void DiffParsedPacks(const ResourcePack& language, const ResourcePack& base, std::uint32_t packKey,
                     ResourceOverlay& overlay) {
    BaseOccurrences occurrences(base);
    std::uint64_t position = 0;
    std::vector<vur::Archive::AddedRecord>* added = nullptr;
    // Base keys A, B, A against language keys A, C, A, A: the first A matches index 0, C is added
    // at position 1, the second A matches index 2, and the third A, with no base record left, is
    // added at position 3.
    for (const PackRecord& record : language.records) {
        const std::optional<std::size_t> match = occurrences.Next(record.key);
        if (!match) {
            if (!added)
                added = &overlay.additions[packKey];
            added->push_back({position, record.key, PayloadCopy(language, record)});
            continue;
        }
        // Language records may come in another order than the base's; the maximum keeps the insert
        // position from moving back, so matches 5 and then 2 leave it at 6.
        position = std::max<std::uint64_t>(position, *match + 1);
        const PackRecord& original = base.records[*match];
        const std::span<const std::uint8_t> translatedBytes = language.Payload(record);
        const std::span<const std::uint8_t> baseBytes = base.Payload(original);
        // Equal sizes make one empty check enough for both sides, and it keeps memcmp from being
        // given the null data of an empty span.
        if (translatedBytes.size() == baseBytes.size() &&
            (baseBytes.empty() ||
             std::memcmp(translatedBytes.data(), baseBytes.data(), baseBytes.size()) == 0))
            continue;
        std::vector<std::uint8_t> translated(translatedBytes.begin(), translatedBytes.end());
        const std::vector<std::uint8_t> basePayload(baseBytes.begin(), baseBytes.end());
        // Must come before the next statement, which may move the translated bytes into the
        // overlay.
        RecordRedirects(basePayload, translated, overlay);
        overlay.translations.try_emplace({record.key, static_cast<std::uint32_t>(original.payloadSize)},
                                         std::move(translated));
    }
}

void DiffResourcePack(vur::Archive::BigFile& languageArchive, std::uint32_t packKey,
                      ResourceOverlay& overlay) {
    vur::Archive::BigFile* mainArchive = vur::Archive::MainArchive().get();
    if (!mainArchive)
        return;
    const ResourcePack language = vur::Archive::ReadResourcePack(languageArchive, packKey);
    if (!language.valid)
        return;
    const ResourcePack base = vur::Archive::ReadResourcePack(*mainArchive, packKey);
    if (!base.valid)
        return;
    DiffParsedPacks(language, base, packKey, overlay);
}

void ReadTranslatedResources(std::string_view languageName, const std::filesystem::path& archivePath,
                             int ordinal, ResourceOverlay& overlay) {
    // Cleared before anything can fail, so an early return leaves no entries of a previously read
    // language.
    overlay.Clear();
    const std::string shown = PrintableName(languageName);
    vur::Archive::BigFile archive;
    std::string error;
    if (!archive.Open(archivePath, error)) {
        Log::ErrorFormatted("text language: %s: %s", shown.c_str(), error.c_str());
        return;
    }
    const vur::Archive::ResourceSizeMap sizes = vur::Archive::ReadResourceSizeMap(archive);
    if (!sizes.valid) {
        Log::ErrorFormatted("text language: %s has an invalid resource-size table", shown.c_str());
        return;
    }
    for (const auto& [key, size] : sizes.sizes) {
        if (!IsLanguageDependentKey(key) || OrdinalOfLanguageKey(key) != ordinal)
            continue;
        if (vur::Archive::ResourceSize(key) == static_cast<std::int64_t>(size))
            continue;
        if (archive.Contains(key) && vur::Archive::MainArchiveContains(key))
            DiffResourcePack(archive, key, overlay);
    }
    // These keys are of class 0xFF, so the loop above cannot have compared them already. Coming
    // last, they don't replace a translation found there for the same record key and base size.
    for (const std::uint32_t key : MenuResourcePackKeys)
        if (archive.Contains(key) && vur::Archive::MainArchiveContains(key))
            DiffResourcePack(archive, key, overlay);
}

} // namespace Engine::Text
