/*
 * Describes how pixel formats are stored, works out the sizes of mip levels, and converts single
 * depth and colour values. The size and kind questions rest on DescribeFormat. ReadColour and
 * WriteColour go through D3DCOLOR, 8 bits a channel with alpha on top, so wider formats lose
 * precision on the way. The functions keep no state, and a pixel pointer must have a whole pixel
 * of its format behind it.
 */
#include "render/dx9/d3d9/Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Widens a channel of the given bits to 0..255, rounding to nearest by adding half the divisor: 16
// in 5 bits gives (4080 + 15) / 31 = 132. To goes the other way: (132 * 31 + 127) / 255 = 16.
std::uint32_t Scale8(std::uint32_t value, std::uint32_t bits) {
    const std::uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

std::uint32_t To(std::uint32_t byte, std::uint32_t bits) {
    const std::uint32_t max = (1u << bits) - 1;
    return (byte * max + 127) / 255;
}

// memcpy lets a pixel sit at any address. The value comes in the host's byte order, and the masks
// used on it fit a little-endian host.
std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

void Store16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}

} // namespace

// The second value is bytes per pixel, or per 4x4 block for compressed formats. The third is true
// for the one listed format with stencil bits. The last is true for exactly the formats that
// ReadColour and WriteColour handle, so those three switches must change together.
FormatInfo DescribeFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_R32F:
        return {FormatKind::Colour, 4, false, true};
    case D3DFMT_G16R16:
    case D3DFMT_G16R16F:
        return {FormatKind::Colour, 4, false, false};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R16F:
        return {FormatKind::Colour, 2, false, true};
    case D3DFMT_V8U8:
        return {FormatKind::Colour, 2, false, false};
    case D3DFMT_A8:
    case D3DFMT_L8:
        return {FormatKind::Colour, 1, false, true};
    case D3DFMT_R8G8B8:
        return {FormatKind::Colour, 3, false, false};
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
        return {FormatKind::Colour, 8, false, false};
    case D3DFMT_DXT1:
        return {FormatKind::Compressed, 8, false, false};
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return {FormatKind::Compressed, 16, false, false};
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return {FormatKind::Depth, 2, false, false};
    case D3DFMT_D24S8:
        return {FormatKind::Depth, 4, true, false};
    case D3DFMT_D24X8:
    case D3DFMT_D32:
        return {FormatKind::Depth, 4, false, false};
    default:
        return {};
    }
}

bool IsCompressed(D3DFORMAT format) {
    return DescribeFormat(format).kind == FormatKind::Compressed;
}

bool IsDepth(D3DFORMAT format) {
    return DescribeFormat(format).kind == FormatKind::Depth;
}

// Halves the side once per level and stops at 1: 5 gives 5, 2, 1, 1. Shifting a 32-bit value by 32
// or more is undefined, hence the separate case.
std::uint32_t LevelSide(std::uint32_t side, std::uint32_t level) {
    return level >= 32 ? 1 : std::max<std::uint32_t>(1, side >> level);
}

// Halves the longer side down to 1: 256 x 64 takes 8 halvings and so has 9 levels.
std::uint32_t FullChainLevels(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    for (std::uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

LevelGeometry DescribeLevel(D3DFORMAT format, std::uint32_t width, std::uint32_t height) {
    const FormatInfo info = DescribeFormat(format);
    LevelGeometry level{width, height, 0, 0};
    if (info.kind == FormatKind::Compressed) {
        // Part blocks are stored whole, so sides round up: 5 x 5 in DXT1 has 2 rows of 2 * 8 = 16
        // bytes, and a 1 x 1 level still takes one block. Here rows counts block rows, not pixel
        // rows.
        level.rowBytes = (width + 3) / 4 * info.unitBytes;
        level.rows = (height + 3) / 4;
    } else {
        level.rowBytes = width * info.unitBytes;
        level.rows = height;
    }
    return level;
}

// Formats other than the two D16 ones get 24-bit units, D32 included. Adding 0.5 before the cast
// rounds to nearest: 0.5 in D16 is 32767.5 + 0.5 = 32768.
std::uint32_t DepthUnits(D3DFORMAT format, float z) {
    const bool narrow = format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE;
    const std::uint32_t most = narrow ? 0xFFFFu : 0xFFFFFFu;
    const float inside = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f; // NaN reads as 0
    // 16777215.5 is not a float: near 1 the rounded product reaches 2^24, one past the 24-bit range.
    return std::min(static_cast<std::uint32_t>(inside * static_cast<float>(most) + 0.5f), most);
}

std::uint16_t FloatToHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    // Moves the exponent from bias 127 to bias 15, so 1.0 goes from 127 to 15; results outside
    // 1..30 need the cases below.
    const std::int32_t exponent = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7FFFFF;
    // Tested before the overflow case, which would turn NaN into infinity. Setting 0x200 keeps a
    // NaN's mantissa non-zero whatever its payload.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<std::uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    if (exponent >= 31)
        return static_cast<std::uint16_t>(sign | 0x7C00);
    if (exponent <= 0) {
        if (exponent < -10)
            return static_cast<std::uint16_t>(sign);
        mantissa |= 0x800000;
        // Subnormals have no hidden leading 1, so it was made explicit above. 2^-15 has exponent 0
        // here, and 0x800000 >> 14 = 0x200, which is 512 * 2^-24.
        const std::uint32_t shift = static_cast<std::uint32_t>(14 - exponent);
        std::uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1)
            ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = sign | (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
    // Bit 12 is the highest one dropped. The carry may run into the exponent, which gives the
    // right next value: 65520 goes from 0x7BFF to 0x7C00, infinity.
    if (mantissa & 0x1000)
        ++half;
    return static_cast<std::uint16_t>(half);
}

float HalfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1F;
    const std::uint32_t mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The sign is set as a bit so that 0x8000 becomes -0.0.
    bits |= sign;
    std::memcpy(&value, &bits, 4);
    return value;
}

D3DCOLOR ReadColour(D3DFORMAT format, const std::uint8_t* p) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return Load32(p);
    case D3DFMT_X8R8G8B8:
        return Load32(p) | 0xFF000000u;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
        const std::uint32_t v = Load32(p);
        const std::uint32_t alpha = format == D3DFMT_X8B8G8R8 ? 0xFF000000u : (v & 0xFF000000u);
        return alpha | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10: {
        const std::uint32_t v = Load32(p);
        std::uint32_t first = (v >> 20) & 0x3FF;
        const std::uint32_t g = (v >> 10) & 0x3FF;
        std::uint32_t last = v & 0x3FF;
        if (format == D3DFMT_A2B10G10R10)
            std::swap(first, last);
        // Dropping the low two bits undoes WriteColour exactly: 128 is stored as 514, and 514 >> 2
        // is 128 again. Two-bit alpha is scaled instead, 2 becoming 170.
        return D3DCOLOR_ARGB(Scale8(v >> 30, 2), first >> 2, g >> 2, last >> 2);
    }
    case D3DFMT_R5G6B5: {
        const std::uint32_t v = Load16(p);
        return D3DCOLOR_ARGB(255, Scale8(v >> 11, 5), Scale8((v >> 5) & 63, 6), Scale8(v & 31, 5));
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const std::uint32_t v = Load16(p);
        const std::uint32_t alpha = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
        return D3DCOLOR_ARGB(alpha, Scale8((v >> 10) & 31, 5), Scale8((v >> 5) & 31, 5), Scale8(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        const std::uint32_t v = Load16(p);
        const std::uint32_t alpha = format == D3DFMT_X4R4G4B4 ? 255 : Scale8(v >> 12, 4);
        return D3DCOLOR_ARGB(alpha, Scale8((v >> 8) & 15, 4), Scale8((v >> 4) & 15, 4), Scale8(v & 15, 4));
    }
    case D3DFMT_A8:
        return static_cast<D3DCOLOR>(p[0]) << 24;
    case D3DFMT_L8:
        return D3DCOLOR_ARGB(255, p[0], p[0], p[0]);
    case D3DFMT_R16F: {
        const float red = std::clamp(HalfToFloat(Load16(p)), 0.0f, 1.0f);
        return D3DCOLOR_ARGB(255, static_cast<DWORD>(std::lround(red * 255.0f)), 255, 255);
    }
    case D3DFMT_R32F: {
        float value;
        std::memcpy(&value, p, 4);
        // std::clamp hands NaN back unchanged and lround has no useful result for it, so NaN
        // becomes 0 first. Green and blue, absent from the format, read as 255.
        const float red = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
        return D3DCOLOR_ARGB(255, static_cast<DWORD>(std::lround(red * 255.0f)), 255, 255);
    }
    default:
        return 0;
    }
}

void WriteColour(D3DFORMAT format, D3DCOLOR c, std::uint8_t* p) {
    const std::uint32_t a = c >> 24;
    const std::uint32_t r = (c >> 16) & 0xFF;
    const std::uint32_t g = (c >> 8) & 0xFF;
    const std::uint32_t b = c & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        Store32(p, c);
        break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        Store32(p, (a << 24) | (b << 16) | (g << 8) | r);
        break;
    case D3DFMT_A2R10G10B10:
        Store32(p, (To(a, 2) << 30) | (To(r, 10) << 20) | (To(g, 10) << 10) | To(b, 10));
        break;
    case D3DFMT_A2B10G10R10:
        Store32(p, (To(a, 2) << 30) | (To(b, 10) << 20) | (To(g, 10) << 10) | To(r, 10));
        break;
    case D3DFMT_R5G6B5:
        Store16(p, static_cast<std::uint16_t>((To(r, 5) << 11) | (To(g, 6) << 5) | To(b, 5)));
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        Store16(p, static_cast<std::uint16_t>(((a >= 128 ? 1u : 0u) << 15) | (To(r, 5) << 10) |
                                              (To(g, 5) << 5) | To(b, 5)));
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        Store16(p,
                static_cast<std::uint16_t>((To(a, 4) << 12) | (To(r, 4) << 8) | (To(g, 4) << 4) | To(b, 4)));
        break;
    case D3DFMT_A8:
        p[0] = static_cast<std::uint8_t>(a);
        break;
    case D3DFMT_L8:
        // The weights add up to 256, so white stays 255: (255 * 256 + 128) >> 8. Pure red gives
        // 77.
        p[0] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
        break;
    case D3DFMT_R16F:
        Store16(p, FloatToHalf(static_cast<float>(r) / 255.0f));
        break;
    case D3DFMT_R32F: {
        const float value = static_cast<float>(r) / 255.0f;
        std::memcpy(p, &value, 4);
        break;
    }
    default:
        // Other formats leave the pixel untouched, just as ReadColour gives 0 for them; neither
        // reports an error.
        break;
    }
}

} // namespace Engine::Render::DX9::D3D9
