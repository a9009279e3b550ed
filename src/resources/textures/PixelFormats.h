// Pixel conversions to 32-bit colour, stored mip level sizes and the repacking of stored (padded) mip
// chains into tight ones.
#pragma once

#include "core/LittleEndian.h"
#include "resources/textures/Texture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Engine::Resource::Textures {

// Conversion codes: 0 grey byte, 1 A1R5G5B5, 2 A4R4G4B4, 3 three bytes, 4 four bytes.
enum class Conversion : int { Grey8 = 0, A1R5G5B5 = 1, A4R4G4B4 = 2, Rgb24 = 3, Argb32 = 4 };

// Source bytes a pixel of a conversion (1, 2, 2, 3, 4).
std::size_t ConversionBytes(Conversion code);
// One pixel as a u32 colour, alpha in the top byte; source must hold ConversionBytes(code) bytes.
std::uint32_t ConvertPixel(Conversion code, const std::uint8_t* source);
// The conversion for a bit depth and format byte; none for depths other than 8, 16, 24 and 32.
std::optional<Conversion> PixelConversion(std::uint32_t bitDepth, std::uint8_t formatByte);
// Width and height 1 to 4096 and enough source bytes; writes width x height 32-bit pixels (little-endian).
bool ConvertPixels(std::uint32_t width, std::uint32_t height, Conversion code,
                   std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out);

// Stored bytes of one level of a type-10 format code; 0 for a side of 0 or a code above 12.
std::uint64_t LevelByteSize(std::uint32_t formatCode, std::uint32_t width, std::uint32_t height);
// Stored chains keep a level below 8 pixels at the size of an 8-pixel level.
constexpr std::uint32_t NextPaddedSide(std::uint32_t side) {
    return side >= 9 ? side / 2 : side;
}
constexpr std::uint32_t NextRealSide(std::uint32_t side) {
    return side > 3 ? side / 2 : 1;
}

// Turns a stored chain into the tight chain of the record's pixel kind, format code and mip count.
bool PackMipChain(const Texture& record, std::span<const std::uint8_t> stored,
                  std::vector<std::uint8_t>& out);

// The u32 at the offset when offset + 4 lies inside.
bool ReadWordAt(std::span<const std::uint8_t> buffer, std::size_t offset, std::uint32_t& out);

// Little-endian readers for callers that checked the bounds.
using Engine::LoadU16;
using Engine::LoadU32;
using Engine::StoreU32;
float LoadF32(const std::uint8_t* p);

} // namespace Engine::Resource::Textures
