/*
 * Converts single DXT blocks in both directions. Decoding writes the colour half first with its
 * own alpha, and DXT3 and DXT5 then overwrite that alpha from the first 8 bytes of their 16-byte
 * block. Encoding hands DXT1 and DXT5 whole to stb_dxt and builds DXT3 from an alpha half packed
 * here and a DXT1 colour half. A format the functions do not name is decoded as DXT5 and encoded
 * as DXT3, so callers must pass a DXT format.
 */
#include "render/dx9/d3d9/DxtBlocks.h"

#include <cstring>
#include <utility>

// The library's own code is compiled here without the engine's warnings (Clang's; GCC already keeps quiet
// about a system header's code).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#endif
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace Engine::Render::DX9::D3D9 {
namespace {

// Widens 5 and 6 bits to 8 by repeating the top bits at the bottom, so that 0 stays 0 and 31
// becomes 248 | 7 = 255; a plain shift would stop at 248.
void Colour565(std::uint16_t value, std::uint8_t* rgb) {
    const unsigned r = (value >> 11) & 31;
    const unsigned g = (value >> 5) & 63;
    const unsigned b = value & 31;
    rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

// The colour half of a block; threeColour: DXT1's mode with transparent black when c0 <= c1.
void DecodeColours(const std::uint8_t* block, bool dxt1, std::uint8_t rgba[64]) {
    const std::uint16_t c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
    const std::uint16_t c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    std::uint8_t palette[4][4] = {};
    Colour565(c0, palette[0]);
    Colour565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    // The order of the two end colours picks the mode in DXT1 alone; equal colours give
    // three-colour mode, where index 3 is transparent.
    const bool four = !dxt1 || c0 > c1;
    for (int k = 0; k < 3; ++k) {
        if (four) {
            palette[2][k] = static_cast<std::uint8_t>((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = static_cast<std::uint8_t>((palette[0][k] + 2 * palette[1][k]) / 3);
        } else {
            palette[2][k] = static_cast<std::uint8_t>((palette[0][k] + palette[1][k]) / 2);
            palette[3][k] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    const std::uint32_t indices =
        static_cast<std::uint32_t>(block[4]) | (static_cast<std::uint32_t>(block[5]) << 8) |
        (static_cast<std::uint32_t>(block[6]) << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i)
        std::memcpy(rgba + i * 4, palette[(indices >> (2 * i)) & 3], 4);
}

} // namespace

void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint8_t rgba[64]) {
    if (format == D3DFMT_DXT1) {
        DecodeColours(block, true, rgba);
        return;
    }
    DecodeColours(block + 8, false, rgba);
    if (format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
            rgba[i * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
        }
        return;
    }
    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    unsigned alphas[8] = {a0, a1};
    if (a0 > a1)
        for (unsigned k = 1; k < 7; ++k)
            alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    else {
        // Four steps between the ends, leaving codes 6 and 7 for exact 0 and 255: with a0 = 0 and
        // a1 = 255, code 2 is 255 / 5 = 51.
        for (unsigned k = 1; k < 5; ++k)
            alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The 3-bit codes cross byte borders (pixel 2 uses bits 6 to 8), so the six bytes are joined
    // into one number first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(alphas[(bits >> (3 * i)) & 7]);
}

void EncodeDxtBlock(D3DFORMAT format, const std::uint8_t rgba[64], std::uint8_t* block) {
    if (format == D3DFMT_DXT1) {
        stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
        return;
    }
    if (format == D3DFMT_DXT5) {
        stb_compress_dxt_block(block, rgba, 1, STB_DXT_HIGHQUAL);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        // Rounds to the nearest of the 16 levels, which decoding multiplies by 17: 128 gives 136 /
        // 17 = 8 and comes back as 136.
        const unsigned low = (rgba[(2 * i) * 4 + 3] + 8) / 17;
        const unsigned high = (rgba[(2 * i + 1) * 4 + 3] + 8) / 17;
        block[i] = static_cast<std::uint8_t>(low | (high << 4));
    }
    std::uint8_t colours[8];
    stb_compress_dxt_block(colours, rgba, 0, STB_DXT_HIGHQUAL);
    // A DXT3 colour half always decodes with four colours: keep c0 > c1 where the encoder chose otherwise.
    const std::uint16_t c0 = static_cast<std::uint16_t>(colours[0] | (colours[1] << 8));
    const std::uint16_t c1 = static_cast<std::uint16_t>(colours[2] | (colours[3] << 8));
    // Swapping the ends also swaps the two blends between them, so each index must have its low
    // bit flipped to keep its colour.
    if (c0 < c1) {
        std::swap(colours[0], colours[2]);
        std::swap(colours[1], colours[3]);
        for (int i = 4; i < 8; ++i)
            colours[i] ^= 0x55; // indices 0 <-> 1 and 2 <-> 3
    }
    std::memcpy(block + 8, colours, 8);
}

} // namespace Engine::Render::DX9::D3D9
