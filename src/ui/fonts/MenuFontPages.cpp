/*
 * Collects the texture keys of a font's pages in page order. FindMenuFontPages starts the list
 * with the fixed keys and passes it through the packs in turn; ExtendMenuFontPages finds the last
 * known texture in a pack's key lists and appends the textures that follow it. The growing list is
 * all that passes from pack to pack, so a later one continues where an earlier one stopped.
 */
#include "ui/fonts/MenuFontPages.h"

#include "archive/MainArchive.h"
#include "core/LittleEndian.h"
#include "render/Material.h"

#include <algorithm>
#include <map>

namespace Engine::Text {
namespace {

// The first pages' texture keys.
constexpr std::uint32_t FixedPageKeys[] = {0x2F00E5AFu, 0x2F00E5B2u, 0x2F00E5B3u};
// The menu resource packs, in the order they are searched.
constexpr std::uint32_t MenuResourcePacks[] = {0xFF0B5CBAu, 0xFF0E01F5u};
// A key list record: u32 4, u32 (unused), u32 count, then the keys.
constexpr std::uint32_t KeyListTag = 4;

std::span<const std::uint8_t> PayloadOf(const vur::Archive::ResourcePack& pack,
                                        const vur::Archive::PackRecord& record) {
    // Compared by subtraction so that offset plus size cannot wrap: in 100 bytes, offset 90 leaves
    // 10, and a size of 20 yields an empty span. The result borrows the pack's bytes.
    if (record.payloadOffset > pack.bytes.size() ||
        record.payloadSize > pack.bytes.size() - record.payloadOffset)
        return {};
    return std::span<const std::uint8_t>(pack.bytes).subspan(record.payloadOffset, record.payloadSize);
}

} // namespace

void ExtendMenuFontPages(const vur::Archive::ResourcePack& pack, std::size_t n,
                         std::vector<std::uint32_t>& keys) {
    // The search starts from keys.back(), so it needs at least one known key.
    if (keys.empty() || keys.size() >= n)
        return;
    // Each material record's first layer texture; the first record of a key wins.
    std::map<std::uint32_t, std::uint32_t> textures;
    // A full pass of its own, since a key list may name materials whose records come after it.
    for (const vur::Archive::PackRecord& record : pack.records) {
        const std::span<const std::uint8_t> payload = PayloadOf(pack, record);
        const std::vector<std::uint32_t> layers =
            Render::ReadMaterialLayers(std::vector<std::uint8_t>(payload.begin(), payload.end()));
        if (!layers.empty())
            textures.emplace(record.key, layers.front());
    }
    for (const vur::Archive::PackRecord& record : pack.records) {
        const std::span<const std::uint8_t> payload = PayloadOf(pack, record);
        if (payload.size() < 12 || LoadU32(payload.data()) != KeyListTag)
            continue;
        const std::uint32_t count = LoadU32(payload.data() + 8);
        // A 32-byte payload has room for (32 - 12) / 4 = 5 keys, so a count of 6 skips the record.
        if (count > (payload.size() - 12) / 4)
            continue;
        const auto entry = [&](std::uint32_t i) { return LoadU32(payload.data() + 12 + 4 * std::size_t{i}); };
        std::uint32_t i = 0;
        // Looks for the material that shows the last known page. Without one, i ends at count and
        // the next loop does not run.
        for (; i < count; ++i) {
            const auto found = textures.find(entry(i));
            if (found != textures.end() && found->second == keys.back())
                break;
        }
        // With 3 keys known and n = 5, a list resolving to C, D, E, F, where C is the third key,
        // adds D and E and stops.
        for (++i; i < count && keys.size() < n; ++i) {
            const auto found = textures.find(entry(i));
            // A key without a material ends this run; a later key list may resume from the new
            // last key.
            if (found == textures.end())
                break;
            keys.push_back(found->second);
        }
        if (keys.size() >= n)
            return;
    }
}

std::vector<std::uint32_t> FindMenuFontPages(std::size_t n) {
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, std::size(FixedPageKeys)); ++i)
        keys.push_back(vur::Archive::RemapKeyThroughRanges(FixedPageKeys[i]));
    for (const std::uint32_t packKey : MenuResourcePacks) {
        if (keys.size() >= n)
            break;
        const vur::Archive::PackRecords pack = vur::Archive::ReadPackRecords(packKey);
        if (pack.valid)
            ExtendMenuFontPages(pack, n, keys);
    }
    return keys;
}

} // namespace Engine::Text
