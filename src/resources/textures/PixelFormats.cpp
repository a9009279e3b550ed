/*
 * Converts source pixels to 32-bit colour and repacks stored mip chains. PixelConversion picks a
 * conversion code from the bit depth and format byte, and ConvertPixels applies it to a whole
 * image. LevelByteSize gives the stored size of a level; both PackMipChain here and the palette
 * expansion use it to step through a chain while tracking real and padded sides separately.
 */
#include "resources/textures/PixelFormats.h"

#include <cstring>

namespace Engine::Resource::Textures {
namespace {

// Repeating the top bits in the low ones makes the range reach 255: 31 gives 248 | 7 = 255 and 16
// gives 128 | 4 = 132.
std::uint32_t Widen5(std::uint32_t x) {
    return (x << 3) | (x >> 2);
}

// Bytes a pixel (below 5) or a 4 x 4 block (5 and up) of a pixel kind; 0 for an unknown kind.
std::uint32_t UnitBytes(std::uint32_t pixelKind) {
    switch (pixelKind) {
    case PixelsColour32:
    case PixelsIndex8:
    case PixelsIndex4:
        return 4;
    case PixelsDxt1:
        return 8;
    case PixelsDxt3:
    case PixelsDxt5:
        return 16;
    default:
        return 0;
    }
}

} // namespace

float LoadF32(const std::uint8_t* p) {
    const std::uint32_t bits = LoadU32(p);
    float v;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&v, &bits, 4);
    return v;
}

std::size_t ConversionBytes(Conversion code) {
    switch (code) {
    case Conversion::Grey8:
        return 1;
    case Conversion::A1R5G5B5:
    case Conversion::A4R4G4B4:
        return 2;
    case Conversion::Rgb24:
        return 3;
    case Conversion::Argb32:
        return 4;
    }
    return 4;
}

namespace {

// Inlined into the per-code loops of ConvertPixels, where the switch folds away.
[[gnu::always_inline]] inline std::uint32_t ConvertOne(Conversion code, const std::uint8_t* s) {
    switch (code) {
    case Conversion::Grey8:
        // The product repeats the byte in all three colours: 0x80 becomes 0xFF808080.
        return 0xFF000000u + s[0] * 0x010101u;
    case Conversion::A1R5G5B5: {
        // The single alpha bit becomes 0 or 255. The value 0xFC00 has that bit and full red, so it
        // gives 0xFFFF0000.
        const std::uint32_t v = LoadU16(s);
        const std::uint32_t alpha = (v & 0x8000) ? 255 : 0;
        return alpha << 24 | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
    }
    case Conversion::A4R4G4B4: {
        const std::uint32_t v = LoadU16(s);
        // Multiplying by 17 repeats the four bits, so 15 becomes 255 and 8 becomes 0x88: 0xF800
        // gives 0xFF880000.
        return ((v >> 12) & 15) * 17 << 24 | ((v >> 8) & 15) * 17 << 16 | ((v >> 4) & 15) * 17 << 8 |
               (v & 15) * 17;
    }
    case Conversion::Rgb24:
        // The bytes are stored as blue, green, red.
        return 0xFF000000u + (static_cast<std::uint32_t>(s[2]) << 16) +
               (static_cast<std::uint32_t>(s[1]) << 8) + s[0];
    case Conversion::Argb32:
        return LoadU32(s);
    }
    return 0;
}

} // namespace

std::uint32_t ConvertPixel(Conversion code, const std::uint8_t* s) {
    return ConvertOne(code, s);
}

std::optional<Conversion> PixelConversion(std::uint32_t bitDepth, std::uint8_t formatByte) {
    switch (bitDepth) {
    case 8:
        return Conversion::Grey8;
    case 16:
        // The format byte matters only at 16 bits, and every value other than FormatA4R4G4B4 is
        // read as A1R5G5B5.
        return formatByte == FormatA4R4G4B4 ? Conversion::A4R4G4B4 : Conversion::A1R5G5B5;
    case 24:
        return Conversion::Rgb24;
    case 32:
        return Conversion::Argb32;
    default:
        return std::nullopt;
    }
}

bool ConvertPixels(std::uint32_t width, std::uint32_t height, Conversion code,
                   std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out) {
    // The limit of 4096 a side keeps the output at or below 67,108,864 bytes.
    if (width < 1 || width > 4096 || height < 1 || height > 4096)
        return false;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const std::size_t step = ConversionBytes(code);
    // Counts the whole pixels in the source. A 2 x 2 image of three-byte pixels needs 12 bytes: 11
    // hold only 3 pixels and fail, while 14 pass and the last 2 are ignored.
    if (source.size() / step < count)
        return false;
    out.resize(count * 4);
    std::uint8_t* o = out.data();
    const std::uint8_t* s = source.data();
    switch (code) {
    case Conversion::Argb32:
        // The source already has the layout of the output, so no pixel needs converting.
        std::memcpy(o, s, count * 4);
        break;
    case Conversion::Rgb24:
        for (std::size_t i = 0; i < count; ++i, s += 3, o += 4) {
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
            o[3] = 0xFF;
        }
        break;
    case Conversion::A1R5G5B5:
        for (std::size_t i = 0; i < count; ++i, s += 2, o += 4)
            StoreU32(o, ConvertOne(Conversion::A1R5G5B5, s));
        break;
    case Conversion::A4R4G4B4:
        for (std::size_t i = 0; i < count; ++i, s += 2, o += 4)
            StoreU32(o, ConvertOne(Conversion::A4R4G4B4, s));
        break;
    case Conversion::Grey8:
        for (std::size_t i = 0; i < count; ++i, s += 1, o += 4)
            StoreU32(o, ConvertOne(Conversion::Grey8, s));
        break;
    }
    return true;
}

// Block formats divide the sides by 4 and round down, so a side below 4 gives 0 bytes. Callers
// pass padded sides: a real 4 x 4 level of a larger chain is stored as 8 x 8, which for code 5 is
// 2 * 2 * 8 = 32 bytes.
std::uint64_t LevelByteSize(std::uint32_t formatCode, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || formatCode > 12)
        return 0;
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    switch (formatCode) {
    case 0:
        return w * h * 4;
    case 2:
    case 8:
    case 9:
    case 11:
        return w * h / 2;
    case 5:
    case 12:
        return (w / 4) * (h / 4) * 8;
    case 6:
    case 7:
        return (w / 4) * (h / 4) * 16;
    default:
        return w * h;
    }
}

// Copies the used part of each stored row and steps over the padding. When it returns false, out
// may already hold some of the levels.
bool PackMipChain(const Texture& record, std::span<const std::uint8_t> stored,
                  std::vector<std::uint8_t>& out) {
    out.clear();
    if (record.mipCount == 0)
        return stored.empty();
    const std::uint32_t unit = UnitBytes(record.pixelKind);
    if (unit == 0)
        return false;
    // Each level's tight rows fit within its stored size, so the stored size is enough room for
    // the result.
    out.reserve(stored.size());
    // Relies on the block kinds being numbered from PixelsDxt1 upwards.
    const bool blocks = record.pixelKind >= PixelsDxt1;
    std::uint32_t width = record.width;
    std::uint32_t height = record.height;
    std::uint32_t paddedWidth = width;
    std::uint32_t paddedHeight = height;
    std::uint64_t position = 0;
    for (std::uint32_t level = 0; level < record.mipCount; ++level) {
        const std::uint64_t size = LevelByteSize(record.formatCode, paddedWidth, paddedHeight);
        if (size > stored.size() - position)
            return false;
        std::uint64_t rowTaken;
        std::uint64_t rowStored;
        std::uint64_t rows;
        std::uint64_t storedRows;
        if (blocks) {
            // For a real 4 x 4 DXT1 level stored as 8 x 8, one block of 8 bytes is taken from a
            // stored row of 16, and one block row out of two.
            rowTaken = static_cast<std::uint64_t>((width + 3) / 4) * unit;
            rowStored = static_cast<std::uint64_t>(paddedWidth / 4) * unit;
            rows = (height + 3) / 4;
            storedRows = paddedHeight / 4;
        } else {
            rowTaken = static_cast<std::uint64_t>(width) * 4;
            rowStored = static_cast<std::uint64_t>(paddedWidth) * 4;
            rows = height;
            storedRows = paddedHeight;
        }
        // The size comes from the format code but the row lengths from the pixel kind. If the two
        // disagree, this stops the copy from reading past the level.
        if (rowStored < rowTaken || storedRows < rows || rowStored * rows > size)
            return false;
        const std::uint8_t* level0 = stored.data() + position;
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = level0 + r * rowStored;
            out.insert(out.end(), row, row + rowTaken);
        }
        // Advances by the full stored size, so the next level is found behind the padding.
        position += size;
        width = NextRealSide(width);
        height = NextRealSide(height);
        paddedWidth = NextPaddedSide(paddedWidth);
        paddedHeight = NextPaddedSide(paddedHeight);
    }
    // Bytes left over mean that the chain does not match the record, which counts as failure.
    return position == stored.size();
}

bool ReadWordAt(std::span<const std::uint8_t> buffer, std::size_t offset, std::uint32_t& out) {
    // The offset is tested first so that the subtraction can't wrap. In a 10-byte buffer, offset 6
    // is the last that works.
    if (offset > buffer.size() || buffer.size() - offset < 4)
        return false;
    out = LoadU32(buffer.data() + offset);
    return true;
}

} // namespace Engine::Resource::Textures
