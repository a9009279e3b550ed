/*
 * Checks the mip chain filter and the DXT block coder it relies on for compressed textures. The
 * tests write a top level, run D3DXFilterTexture from it, then read the lower levels straight from
 * their memory and compare them with averages worked out by hand. Uncompressed results are
 * compared exactly, while DXT results get a tolerance, since each level passes through lossy
 * encoding. The last test runs the block coder alone, without a device.
 */
#include "support/Dx9DeviceFixture.h"

#include "render/dx9/d3d9/DxtBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;

// Reads the level's memory directly, without a lock. It suits only formats of four bytes a pixel,
// and x and y are not checked against the level's size.
std::uint32_t PixelAt(IDirect3DTexture9* texture, UINT level, UINT x, UINT y) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, texture->Level(level)->Memory().Row(y) + x * 4, 4);
    return pixel;
}

// Each level is the 2x2 average of the one above, down to 1 x 1.
TEST(TextureFilterTest, BoxFilterDownTheChain) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain: 4x2, 2x1 and 1x1, which makes three.
    ASSERT_EQ(d->CreateTexture(4, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    const std::uint32_t top[2][4] = {{0xFF000000, 0xFF0000FF, 0x00FFFFFF, 0x00FFFFFF},
                                     {0xFF0000FF, 0xFF000000, 0x00FFFFFF, 0x00FFFFFF}};
    // Rows are placed by the returned pitch, which may be larger than the 16 bytes a row of four
    // pixels fills.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, top[y], 16);
    texture->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT), D3D_OK);
    // Blue is (0 + 255 + 255 + 0) / 4 = 127.5, which rounds up to 0x80.
    EXPECT_EQ(PixelAt(texture, 1, 0, 0), 0xFF000080u);
    // Fully transparent white keeps its colour: channels are averaged separately and not weighted
    // by alpha.
    EXPECT_EQ(PixelAt(texture, 1, 1, 0), 0x00FFFFFFu);
    // Averages 0xFF000080 with 0x00FFFFFF. Alpha, red and green come to 127.5, so 0x80; blue is
    // (128 + 255) / 2 = 191.5, so 0xC0.
    EXPECT_EQ(PixelAt(texture, 2, 0, 0), 0x8080C0u | (0x80u << 24));
    // Locks the smallest level, not the source, to show that a lock on a level to be written is
    // enough to refuse the call.
    texture->LockRect(2, &locked, nullptr, 0);
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT), D3DERR_INVALIDCALL)
        << "a level is locked";
    // Unlocked first, so that the next refusal can come only from the source level: 3 is one past
    // the last level, 2.
    texture->UnlockRect(2);
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 3, D3DX_DEFAULT), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_DEFAULT), D3DERR_INVALIDCALL);
    texture->Release();
}

// DXT levels are decoded, filtered and encoded again, alpha included.
TEST(TextureFilterTest, DxtLevelsAreFilteredThroughPixels) {
    for (const D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        Dx9DeviceFixture fixture;
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(d->CreateTexture(8, 8, 0, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), 4u);
        // Top level: white opaque left half, black (half transparent where the format keeps alpha) right.
        std::uint8_t rgba[64];
        // One 4x4 block as RGBA bytes. Alpha 136 is 8 * 17, a step that DXT3's four alpha bits
        // hold exactly; DXT1 gets 255 throughout.
        for (int i = 0; i < 16; ++i) {
            const bool left = (i % 4) < 2;
            rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = left ? 255 : 0;
            rgba[i * 4 + 3] = left || format == D3DFMT_DXT1 ? 255 : 136;
        }
        PixelMemory& top = texture->Level(0)->Memory();
        // An 8x8 level is 2x2 blocks, and Row counts rows of blocks here, not of pixels. The same
        // block goes in all four places, so columns 0, 1, 4 and 5 are white and the others black.
        for (UINT by = 0; by < 2; ++by)
            for (UINT bx = 0; bx < 2; ++bx)
                EncodeDxtBlock(format, rgba, top.Row(by) + bx * DescribeFormat(format).unitBytes);
        ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT), D3D_OK);
        std::uint8_t decoded[64];
        // Columns of the top level run white, white, black, black: level 1 keeps them apart, level 2
        // averages them.
        DecodeDxtBlock(format, texture->Level(1)->Memory().Row(0), decoded);
        EXPECT_NEAR(decoded[0], 255, 8) << format;
        EXPECT_NEAR(decoded[4], 0, 8) << format;
        EXPECT_NEAR(decoded[4 + 3], format == D3DFMT_DXT1 ? 255 : 136, 8) << format;
        // Level 2 is 2x2 but still takes a whole block. Each pixel averages white and black, so
        // colour is about 128 and alpha (255 + 136) / 2, about 196. The tolerance is wider because
        // the data has been encoded once more.
        DecodeDxtBlock(format, texture->Level(2)->Memory().Row(0), decoded);
        EXPECT_NEAR(decoded[0], 128, 12) << format;
        EXPECT_NEAR(decoded[3], format == D3DFMT_DXT1 ? 255 : 196, 12) << format;
        // The four pixels of level 2 are alike, so averaging them again must leave the colour near
        // 128.
        DecodeDxtBlock(format, texture->Level(3)->Memory().Row(0), decoded);
        EXPECT_NEAR(decoded[0], 128, 12) << format;
        texture->Release();
    }
}

TEST(TextureFilterTest, DxtBlocksRoundTrip) {
    // A gradient comes back within the blocks' precision; two colours that 5:6:5 holds exactly, and
    // alpha steps DXT3 holds exactly, come back as they were.
    std::uint8_t gradient[64];
    std::uint8_t exact[64];
    for (int i = 0; i < 16; ++i) {
        gradient[i * 4 + 0] = static_cast<std::uint8_t>(i * 16);
        gradient[i * 4 + 1] = 64;
        gradient[i * 4 + 2] = static_cast<std::uint8_t>(255 - i * 16);
        gradient[i * 4 + 3] = static_cast<std::uint8_t>(i * 17);
        // Magenta and green use only 0 and 255 in each channel. With just two alpha values, 255
        // and 0x88, DXT5 can hold both as its end points.
        const bool first = (i % 3) == 0;
        exact[i * 4 + 0] = first ? 255 : 0;
        exact[i * 4 + 1] = first ? 0 : 255;
        exact[i * 4 + 2] = first ? 255 : 0;
        exact[i * 4 + 3] = first ? 255 : 0x88;
    }
    for (const D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        // Sized for DXT3 and DXT5, which use 16 bytes; a DXT1 block fills only the first 8.
        std::uint8_t block[16] = {};
        std::uint8_t back[64] = {};
        EncodeDxtBlock(format, gradient, block);
        DecodeDxtBlock(format, block, back);
        for (int i = 0; i < 16; ++i) {
            // Red runs from 0 to 240 in steps of 16. A four-colour palette across that range lies
            // 80 apart, so the nearest entry is at most 32 away, and the rest of the 40 leaves
            // room for rounding the end points to 5:6:5.
            EXPECT_NEAR(back[i * 4 + 0], gradient[i * 4 + 0], 40) << format << " pixel " << i;
            EXPECT_NEAR(back[i * 4 + 2], gradient[i * 4 + 2], 40) << format << " pixel " << i;
            // DXT3 alpha steps are 17 apart, so rounding costs at most 8. DXT5 spreads eight
            // values over 0 to 255, about 36.4 apart, so up to about 18.2, hence 19. DXT1 alpha is
            // not compared.
            if (format != D3DFMT_DXT1)
                EXPECT_NEAR(back[i * 4 + 3], gradient[i * 4 + 3], format == D3DFMT_DXT3 ? 8 : 19)
                    << format << " pixel " << i;
        }
        EncodeDxtBlock(format, exact, block);
        DecodeDxtBlock(format, block, back);
        for (int i = 0; i < 16; ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(back[i * 4 + k], exact[i * 4 + k]) << format << " pixel " << i;
            if (format != D3DFMT_DXT1)
                EXPECT_EQ(back[i * 4 + 3], exact[i * 4 + 3]) << format << " pixel " << i;
        }
    }
}

} // namespace
