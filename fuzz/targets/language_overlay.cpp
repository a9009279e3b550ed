// The translated-resource comparison of two packs (input: u32 length of the base pack, the base pack, the
// language pack): the positions of added records never decrease and never pass the base pack's end, and
// every translation is stored under the key and size of a base record.
#include "Check.h"
#include "Reader.h"
#include "archive/MainArchive.h"
#include "archive/ResourcePack.h"
#include "core/LittleEndian.h"
#include "text/TranslatedResources.h"

#include <algorithm>
#include <vector>

using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(language_overlay) {
    if (size < 4)
        return 0;
    const std::size_t baseLength = std::min<std::size_t>(Engine::LoadU32(bytes), size - 4);
    const vur::Archive::ResourcePack base =
        vur::Archive::ParseResourcePack(std::vector<std::uint8_t>(bytes + 4, bytes + 4 + baseLength));
    const vur::Archive::ResourcePack language =
        vur::Archive::ParseResourcePack(std::vector<std::uint8_t>(bytes + 4 + baseLength, bytes + size));
    if (!base.valid || !language.valid)
        return 0;
    constexpr std::uint32_t PackKey = 0xFD1A0001;
    vur::Archive::ResourceOverlay overlay;
    Engine::Text::DiffParsedPacks(language, base, PackKey, overlay);

    std::uint64_t previous = 0;
    for (const auto& [packKey, added] : overlay.additions) {
        Check(packKey == PackKey, "additions go under the compared pack's key");
        for (const vur::Archive::AddedRecord& record : added) {
            Check(record.position >= previous, "added positions never decrease");
            Check(record.position <= base.records.size(), "an added record lies within the base pack");
            previous = record.position;
        }
    }
    for (const auto& translation : overlay.translations) {
        const std::pair<std::uint32_t, std::uint32_t> keyAndSize = translation.first;
        Check(std::any_of(base.records.begin(), base.records.end(),
                          [&](const vur::Archive::PackRecord& record) {
                              return record.key == keyAndSize.first &&
                                     record.payloadSize == keyAndSize.second;
                          }),
              "every translation is made for a base record's key and size");
    }
    return 0;
}
