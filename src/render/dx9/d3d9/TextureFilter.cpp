/*
 * Rebuilds the mip levels below a chosen source level by repeated 2x2 averaging. The entry point
 * checks its arguments and the levels it will use before it writes pixels. The source level is
 * then unpacked into 8-bit RGBA, halved, written in the texture's own format and read back as the
 * source for the next level. That read-back puts the format's rounding or DXT loss into the levels
 * further down.
 */
#include "render/dx9/d3d9/TextureFilter.h"

#include "render/dx9/d3d9/DxtBlocks.h"
#include "render/dx9/d3d9/Formats.h"

#include <algorithm>
#include <vector>

using namespace Engine::Render::DX9::D3D9;

namespace {

// A level as 8-bit RGBA pixels, row by row.
struct Pixels {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> rgba;
};

// Compressed levels are decoded block by block and other formats pixel by pixel; both end as red,
// green, blue, alpha bytes without row padding, the layout WriteLevel and BoxDown index.
Pixels ReadLevel(const PixelMemory& memory) {
    const LevelGeometry& g = memory.Geometry();
    Pixels pixels{g.width, g.height, std::vector<std::uint8_t>(std::size_t{g.width} * g.height * 4)};
    const D3DFORMAT format = memory.Format();
    if (IsCompressed(format)) {
        const std::uint32_t blockBytes = DescribeFormat(format).unitBytes;
        // 16 pixels of 4 bytes, one decoded 4x4 block.
        std::uint8_t block[64];
        for (UINT by = 0; by < g.rows; ++by)
            for (UINT bx = 0; bx * blockBytes < g.rowBytes; ++bx) {
                DecodeDxtBlock(format, memory.Row(by) + bx * blockBytes, block);
                // Drops decoded pixels outside the level. A level 2 pixels wide still has a
                // 4-pixel block, and copying x = 2 would land in the next row.
                for (UINT y = 0; y < 4 && by * 4 + y < g.height; ++y)
                    for (UINT x = 0; x < 4 && bx * 4 + x < g.width; ++x)
                        std::copy_n(block + (y * 4 + x) * 4, 4,
                                    pixels.rgba.begin() +
                                        ((std::size_t{by} * 4 + y) * g.width + bx * 4 + x) * 4);
            }
        return pixels;
    }
    const std::uint32_t unit = DescribeFormat(format).unitBytes;
    for (UINT y = 0; y < g.height; ++y)
        for (UINT x = 0; x < g.width; ++x) {
            const D3DCOLOR c = ReadColour(format, memory.Row(y) + x * unit);
            std::uint8_t* p = pixels.rgba.data() + (std::size_t{y} * g.width + x) * 4;
            // D3DCOLOR holds alpha in its top byte and blue in its lowest, so the shifts reorder
            // it to red first.
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
            p[3] = static_cast<std::uint8_t>(c >> 24);
        }
    return pixels;
}

void WriteLevel(const Pixels& pixels, PixelMemory& memory) {
    const LevelGeometry& g = memory.Geometry();
    const D3DFORMAT format = memory.Format();
    if (IsCompressed(format)) {
        const std::uint32_t blockBytes = DescribeFormat(format).unitBytes;
        std::uint8_t block[64];
        for (UINT by = 0; by < g.rows; ++by)
            for (UINT bx = 0; bx * blockBytes < g.rowBytes; ++bx) {
                // Pixels past a level smaller than a block repeat its edge.
                for (UINT y = 0; y < 4; ++y)
                    for (UINT x = 0; x < 4; ++x) {
                        const UINT sx = std::min(bx * 4 + x, g.width - 1);
                        const UINT sy = std::min(by * 4 + y, g.height - 1);
                        std::copy_n(pixels.rgba.begin() + (std::size_t{sy} * g.width + sx) * 4, 4,
                                    block + (y * 4 + x) * 4);
                    }
                EncodeDxtBlock(format, block, memory.Row(by) + bx * blockBytes);
            }
        return;
    }
    const std::uint32_t unit = DescribeFormat(format).unitBytes;
    for (UINT y = 0; y < g.height; ++y)
        for (UINT x = 0; x < g.width; ++x) {
            const std::uint8_t* p = pixels.rgba.data() + (std::size_t{y} * g.width + x) * 4;
            WriteColour(format, D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]), memory.Row(y) + x * unit);
        }
}

// Odd sizes drop the last column or row: from width 5 to 2, target x = 1 reads columns 2 and 3,
// and column 4 is unused.
Pixels BoxDown(const Pixels& from, UINT width, UINT height) {
    Pixels to{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            for (UINT k = 0; k < 4; ++k) {
                unsigned sum = 0;
                for (UINT dy = 0; dy < 2; ++dy)
                    for (UINT dx = 0; dx < 2; ++dx) {
                        // The clamp matters once one side has reached 1: going from 4x1 to 2x1,
                        // both rows of the square read row 0.
                        const UINT sx = std::min(x * 2 + dx, from.width - 1);
                        const UINT sy = std::min(y * 2 + dy, from.height - 1);
                        sum += from.rgba[(std::size_t{sy} * from.width + sx) * 4 + k];
                    }
                // Adding 2 rounds to nearest: a sum of 6 gives 2. The largest sum, 4 * 255 = 1020,
                // gives 255, so the byte cannot overflow.
                to.rgba[(std::size_t{y} * width + x) * 4 + k] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return to;
}

bool FilterReads(D3DFORMAT format) {
    return IsCompressed(format) || DescribeFormat(format).convertible;
}

} // namespace

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY*, UINT sourceLevel,
                          DWORD filter) {
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    const UINT levels = texture->GetLevelCount();
    const UINT first = sourceLevel == D3DX_DEFAULT ? 0 : sourceLevel;
    // Keeps the filter kind and drops flag bits above the low byte. D3DX_DEFAULT is tested first
    // because its low byte, 0xFF, would fail the range check.
    const DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : (filter & 0xFF);
    if (first >= levels || kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX ||
        !FilterReads(texture->Format()))
        return D3DERR_INVALIDCALL;
    // Runs over the whole chain before the first write, so a refusal leaves no level half
    // filtered.
    for (UINT level = first; level < levels; ++level)
        if (!texture->Level(level)->Lockable() || texture->Level(level)->Locked())
            return D3DERR_INVALIDCALL;
    if (kind == D3DX_FILTER_NONE)
        return D3D_OK;
    Pixels above = ReadLevel(texture->Level(first)->Memory());
    for (UINT level = first + 1; level < levels; ++level) {
        PixelMemory& memory = texture->Level(level)->Memory();
        Pixels below = BoxDown(above, memory.Geometry().width, memory.Geometry().height);
        WriteLevel(below, memory);
        // The next level filters what this one now holds, as the platform does.
        above = ReadLevel(memory);
    }
    return D3D_OK;
}
