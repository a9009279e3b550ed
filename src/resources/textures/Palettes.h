// Palette resources, palette slots and the expansion of 8-bit and 4-bit index levels through a colour
// table.
#pragma once

#include "resources/textures/Registry.h"
#include "resources/textures/ResourceReader.h"
#include "resources/textures/Texture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Resource::Textures {

struct ParsedPalette {
    std::uint16_t flagWord = 0;
    // 16 or 256 four-byte entries (3-byte entries widened with 255).
    std::vector<std::uint8_t> colours;
};

// A palette resource by its total size (52, 68, 260, 772, 1028 or 2180) whose first word is the key.
bool ParsePalette(std::span<const std::uint8_t> resource, std::uint32_t key, ParsedPalette& out);
// Reads, registers (shared path) and fills the palette slot of a key and marks it loaded.
bool LoadPalette(ResourceReader& reader, std::uint32_t key);
// The slot's 16 or 256 colours as u32 (after its 96-byte block when it has one); made opaque unless the
// palette carries alpha.
bool PaletteColours(const PaletteSlot& palette, std::vector<std::uint32_t>& table);
// Gives an indexed record (pixel kind 1 or 2) its 32-bit pixels through its palette, linking its slot to
// the palette slot and to itself; other records: true at once.
bool ApplyPalette(ResourceReader& reader, Texture& record);
// Expands the record's index levels through the table. first: take the indices from the pixels and keep
// them; otherwise use the index copy of the first expansion. On failure the record keeps its pixels.
bool ExpandIndexedPixels(Texture& record, std::span<const std::uint32_t> table, bool first);

} // namespace Engine::Resource::Textures
