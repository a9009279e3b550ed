// Palette resources: parsed, loaded into a palette slot, and used to expand 8-bit and 4-bit index
// levels.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "resources/textures/Palettes.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "support/TextureFixtures.h"

#include <cstring>

namespace tx = Engine::Resource::Textures;
using Karnwick::Fuzz::Check;

// Runs one input through the parser, then through the registry and both index expansions. The same
// bytes serve three times: as the key, as the palette resource and as the pixel indices. Expansion
// is reached only when LoadPalette succeeds and a slot with this key yields its colours.
KARNWICK_FUZZ_READER(palette) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    // Input shorter than four bytes keeps this fixed key. Longer input gives its first four bytes,
    // which also stay in the palette data.
    std::uint32_t key = 0x0A000001;
    if (input.data.size() >= 4)
        std::memcpy(&key, input.data.data(), 4);

    tx::ParsedPalette parsed;
    if (tx::ParsePalette(input.data, key, parsed))
        Check(parsed.colours.size() == 16 * 4 || parsed.colours.size() == 256 * 4, "16 or 256 colours");

    // The registry outlives a run, so it is emptied first, or a slot left by an earlier input
    // could match the key.
    tx::ResetRegistry();
    Karnwick::Testing::MemoryResourceReader reader;
    reader.resources[key] = std::vector<std::uint8_t>(input.data.begin(), input.data.end());
    if (tx::LoadPalette(reader, key)) {
        const tx::Registry& registry = tx::TextureRegistry();
        for (const tx::PaletteSlot& slot : registry.palettes) {
            if (slot.key != key)
                continue;
            std::vector<std::uint32_t> table;
            if (!tx::PaletteColours(slot, table))
                continue;
            // An indexed record of a size the choice byte picks, its indices from the palette's bytes.
            std::unique_ptr<tx::Texture> record = tx::NewTexture();
            const bool four = input.choice & 1;
            record->pixelKind = four ? tx::PixelsIndex4 : tx::PixelsIndex8;
            // Bits 1 to 3 give a width of 1 to 36, bits 4 to 6 a height of 1 to 22. Choice 0x35
            // means 4-bit, 11 by 10, so 55 index bytes.
            record->width = 1u + (input.choice >> 1 & 7u) * 5u;
            record->height = 1u + (input.choice >> 4 & 7u) * 3u;
            const std::size_t pixelBytes =
                four ? (record->width * record->height + 1) / 2 : record->width * record->height;
            // The input repeats until the level is full; the empty test also avoids a modulo by
            // zero.
            for (std::size_t i = 0; i < pixelBytes; ++i)
                record->pixels.push_back(input.data.empty() ? 0 : input.data[i % input.data.size()]);
            if (tx::ExpandIndexedPixels(*record, table, true)) {
                Check(record->pixels.size() == record->width * record->height * 4u, "32-bit pixels");
                // This call gets the record as the first expansion left it, already four bytes a
                // pixel, and its result is not checked.
                tx::ExpandIndexedPixels(*record, table, false);
            }
        }
    }
    tx::ResetRegistry();
    return 0;
}
