// The decoded texture record that the texture store owns and the renderers read, with its glyph table
// and the state of procedural textures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Resource::Textures {

inline constexpr std::uint32_t NoKey = 0xFFFFFFFF;
inline constexpr std::uint16_t NoSlot = 0xFFFF;

// Key not 0 and not 0xFFFFFFFF.
constexpr bool IsValidKey(std::uint32_t key) {
    return key != 0 && key != NoKey;
}

// Format byte values.
enum FormatByte : std::uint8_t {
    Format32Bit = 16,
    Format24Bit = 32,
    FormatA1R5G5B5 = 48,
    FormatA4R4G4B4 = 49,
    FormatIndex8 = 64,
    FormatIndex4 = 80,
    FormatDxt1 = 96,
    FormatDxt3 = 112,
    FormatDxt5 = 128,
};

// Pixel kinds of a record's pixel bytes.
enum PixelKind : std::uint32_t {
    PixelsColour32 = 0,
    PixelsIndex8 = 1,
    PixelsIndex4 = 2,
    PixelsDxt1 = 5,
    PixelsDxt3 = 6,
    PixelsDxt5 = 7,
};

// Flag word bits read by the engine.
inline constexpr std::uint16_t FlagMipChain = 0x08;
inline constexpr std::uint16_t FlagFontDescriptor = 0x40;
inline constexpr std::uint16_t FlagPrivateCopy = 0x100;
inline constexpr std::uint16_t FlagProcedural = 0x200;

// One glyph of a font texture: its atlas rectangle (left and right U; top and bottom V, the V of its two
// horizontal edges), the left and right bearings in U units, and in font pixels its advance, height,
// width and x and y offsets.
struct FontGlyph {
    std::uint8_t defined = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    float leftExtra = 0, rightExtra = 0;
    float advance = 0, height = 0, width = 0;
    float xOffset = 0, yOffset = 0;
};

// The 256-entry glyph table of a font texture; empty (valid 0) for ordinary textures.
struct FontDescriptor {
    std::uint8_t valid = 0;
    std::array<FontGlyph, 256> glyphs{};
    float sizeValue = 0;
};

// Simulation behind a procedural texture: kind 1 ripples (heights), kind 2 glow (intensities).
struct ProceduralState {
    std::uint32_t kind = 0;
    // [0] the buffer written this step, [1] the neighbour buffer.
    std::array<std::vector<std::int16_t>, 2> heights;
    // [0] the buffer written this step, [1] the source buffer.
    std::array<std::vector<std::uint8_t>, 2> intensities;
    std::array<std::uint32_t, 256> ramp{};
};

// The 64-byte parameter block of a type-4 texture, shared by every record of its key.
using SharedDescriptor = std::array<std::uint8_t, 64>;

struct Texture {
    std::uint32_t key = 0;
    std::uint8_t type = 0;
    std::uint8_t formatByte = 0;
    std::uint16_t origin = 0;
    std::uint16_t flagWord = 0;
    // Type 7: 1 indices through a palette, 2 plain reference; otherwise 0.
    std::uint32_t referenceKind = 0;
    FontDescriptor font;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pixelKind = PixelsColour32;
    std::uint32_t formatCode = 0;
    std::uint8_t bitDepth = 32;
    std::uint32_t paletteKey = NoKey;
    std::uint32_t referenceKey = NoKey;
    std::uint32_t mipCount = 1;
    // The tight mip chain, largest level first.
    std::vector<std::uint8_t> pixels;
    std::uint64_t version = 0;
    // The index kind (1 or 2) expanded into the 32-bit pixels, with the indices kept for re-expansion.
    std::uint32_t savedIndexKind = 0;
    std::vector<std::uint8_t> indexCopy;
    std::vector<std::uint32_t> colourTable;
    std::vector<std::uint8_t> secondPlane;
    std::shared_ptr<SharedDescriptor> sharedDescriptor;
    std::shared_ptr<ProceduralState> procedural;
};

} // namespace Engine::Resource::Textures
