/*
 * Checks texture resizing, and at the end the rewriting of graphic flag words. Resize takes one of
 * two ways: when each side changes by a power of two it is halved or doubled step by step,
 * otherwise the image is resampled by area. Indexed sources keep their indices on the first way
 * and get their colours at the end. The helpers build small textures in memory and compare whole
 * 32-bit pixels, so the exact rounding is part of what is tested.
 */
#include "resources/textures/Resize.h"

#include "resources/textures/GraphicFlags.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores each pixel with its lowest byte first. The number of pixels is not compared with the
// size, which lets the failure cases build textures that are too short.
tx::Texture ColourTexture(std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint32_t>& pixels) {
    tx::Texture t;
    t.width = width;
    t.height = height;
    t.bitDepth = 32;
    for (std::uint32_t p : pixels)
        for (int i = 0; i < 4; ++i)
            t.pixels.push_back(static_cast<std::uint8_t>(p >> (8 * i)));
    return t;
}

// Fills the saved indices and the colour table but leaves the pixels empty, so a resize must work
// from the saved copy.
tx::Texture IndexedTexture(std::uint32_t width, std::uint32_t height, std::uint32_t kind, Bytes indices,
                           std::vector<std::uint32_t> table) {
    tx::Texture t;
    t.width = width;
    t.height = height;
    t.savedIndexKind = kind;
    t.indexCopy = std::move(indices);
    t.colourTable = std::move(table);
    return t;
}

std::vector<std::uint32_t> Pixels(const Bytes& bytes) {
    std::vector<std::uint32_t> out;
    // The top byte is cast before the shift because shifting a value of 0x80 or more by 24 would
    // not fit a signed int.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        out.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                      static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    return out;
}

std::vector<std::uint32_t> Resized(const tx::Texture& source, std::uint32_t w, std::uint32_t h) {
    Bytes out;
    EXPECT_TRUE(tx::Resize(source, w, h, out));
    return Pixels(out);
}

TEST(TextureResize, HalvingAveragesPixelPairsByteByByte) {
    // Each byte is halved and loses its lowest bit before the two are added: 0xFF / 2 = 127, which
    // becomes 0x7E, and 0x7E + 0 = 0x7E. A plain average would give 0x7F.
    EXPECT_EQ(Resized(ColourTexture(2, 1, {0xFFFFFFFF, 0x00000000}), 1, 1),
              (std::vector<std::uint32_t>{0x7E7E7E7E}));
    // Rows are halved the same way, after the columns.
    EXPECT_EQ(Resized(ColourTexture(1, 2, {0x10203040, 0x30405060}), 1, 1),
              (std::vector<std::uint32_t>{0x20304050}));
}

TEST(TextureResize, PowersOfTwoHalveOrDoubleEachSide) {
    const std::vector<std::uint32_t> white(256 * 128, 0xFFFFFFFF);
    const std::vector<std::uint32_t> halved = Resized(ColourTexture(256, 128, white), 64, 64);
    ASSERT_EQ(halved.size(), 64u * 64u);
    // Two halvings across (0xFF -> 0xFC -> 0xFC), one down.
    for (std::uint32_t p : halved)
        ASSERT_EQ(p, 0xFCFCFCFCu);

    // Doubling repeats pixels without any arithmetic, so the odd value 1 survives, unlike in a
    // halving.
    EXPECT_EQ(Resized(ColourTexture(2, 1, {1, 2}), 4, 2),
              (std::vector<std::uint32_t>{1, 1, 2, 2, 1, 1, 2, 2}));
    // Wider and lower at once; each halved byte loses its lowest bit (0x02 -> 0, 0x04 -> 2).
    EXPECT_EQ(Resized(ColourTexture(1, 2, {0x02020202, 0x04040404}), 2, 1),
              (std::vector<std::uint32_t>{0x02020202, 0x02020202}));
}

TEST(TextureResize, OtherSizesAreResampledByArea) {
    // Four grey pixels into three: each target covers 341/256 source pixels; the last one ends at the
    // last source pixel with weight 255, and the single row is covered with weight 255 as well.
    const std::vector<std::uint32_t> row = {0xC8C8C8C8, 0x64646464, 0x32323232, 0x00000000};
    // For the first target, 256 parts of 0xC8 and 85 parts of 0x64 give (200 * 256 + 100 * 85) /
    // 341 = 175, and the row weight of 255 / 256 lowers that to 174 = 0xAE.
    EXPECT_EQ(Resized(ColourTexture(4, 1, row), 3, 1),
              (std::vector<std::uint32_t>{0xAEAEAEAE, 0x4A4A4A4A, 0x0C0C0C0C}));

    // Even grey must come back unchanged. The second pixel checked is at column and row 46, not at
    // the last ones, 47, where the case above shows that part of the weight can be missing.
    const std::vector<std::uint32_t> grey(256 * 128, 0x40404040);
    const std::vector<std::uint32_t> resampled = Resized(ColourTexture(256, 128, grey), 48, 48);
    ASSERT_EQ(resampled.size(), 48u * 48u);
    EXPECT_EQ(resampled[0], 0x40404040u);
    EXPECT_EQ(resampled[46 * 48 + 46], 0x40404040u);
}

TEST(TextureResize, IndexedSourcesKeepEvenColumnsAndRowsThenTakeTheirColours) {
    const std::vector<std::uint32_t> table = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    // 4 x 2 indices: row 0 = 0 1 2 3, row 1 = 3 2 1 0.
    const tx::Texture eightBit = IndexedTexture(4, 2, tx::PixelsIndex8, {0, 1, 2, 3, 3, 2, 1, 0}, table);
    // Indices cannot be averaged, so halving picks columns 0 and 2 of row 0, which are indices 0
    // and 2.
    EXPECT_EQ(Resized(eightBit, 2, 1), (std::vector<std::uint32_t>{table[0], table[2]}));
    EXPECT_EQ(Resized(eightBit, 8, 2)[1], table[0]);
    EXPECT_EQ(Resized(eightBit, 8, 2)[2], table[1]);
    // The same indices packed two to a byte, high nibble first.
    const tx::Texture fourBit = IndexedTexture(4, 2, tx::PixelsIndex4, {0x01, 0x23, 0x32, 0x10}, table);
    // The width is halved and the height stays: row 0 keeps indices 0 and 2, and row 1, which is 3
    // 2 1 0, keeps 3 and 1.
    EXPECT_EQ(Resized(fourBit, 2, 2), (std::vector<std::uint32_t>{table[0], table[2], table[3], table[1]}));
}

TEST(TextureResize, IndexedSourcesOfOtherSizesShowTheirColours) {
    const std::vector<std::uint32_t> table = {0xFF000000, 0xFF336699};
    const tx::Texture source = IndexedTexture(4, 4, tx::PixelsIndex8, Bytes(16, 1), table);
    // 4 to 3 is no power of two, so the indices must be turned into colours before they are
    // resampled. Every index is 1, so the result can be checked without working out weights.
    const std::vector<std::uint32_t> pixels = Resized(source, 3, 3);
    ASSERT_EQ(pixels.size(), 9u);
    EXPECT_EQ(pixels[0], 0xFF336699u) << "not colour 0";
}

TEST(TextureResize, UnusableSourcesFailAndLeaveTheOutputAlone) {
    const std::vector<std::uint32_t> table = {0xFF000000, 0xFF0000FF};
    struct Case {
        const char* name;
        tx::Texture source;
        std::uint32_t width;
        std::uint32_t height;
    };
    tx::Texture lowDepth = ColourTexture(2, 2, {1, 2, 3, 4});
    lowDepth.bitDepth = 16;
    // Sizes are chosen so that one check is hit at a time. Five packed indices need three bytes
    // and get two. 300 and 257 are more than 256 times one pixel and no power of two. 8192 is 2
    // doubled twelve times, so it meets the limit on a side instead. 65535 is about 218 times 300,
    // under the limit of 256, yet would need some 17 GB of pixels.
    const Case cases[] = {
        {"zero target", ColourTexture(2, 2, {1, 2, 3, 4}), 0, 2},
        {"zero source", ColourTexture(0, 2, {}), 2, 2},
        {"short pixels", ColourTexture(2, 2, {1, 2, 3}), 4, 4},
        {"not 32-bit", lowDepth, 4, 4},
        {"short indices", IndexedTexture(4, 1, tx::PixelsIndex8, {0, 1, 0}, table), 2, 1},
        {"short packed indices", IndexedTexture(5, 1, tx::PixelsIndex4, {0x01, 0x10}, table), 2, 1},
        {"no colours", IndexedTexture(2, 1, tx::PixelsIndex8, {0, 0}, {}), 2, 1},
        {"index past the colours", IndexedTexture(2, 1, tx::PixelsIndex8, {0, 2}, table), 2, 1},
        {"index past the colours, resampled", IndexedTexture(2, 1, tx::PixelsIndex8, {0, 2}, table), 3, 1},
        {"resampled more than 256 times wider", ColourTexture(1, 1, {1}), 300, 1},
        {"resampled more than 256 times higher", ColourTexture(1, 1, {1}), 1, 257},
        {"doubled past the largest side", ColourTexture(2, 2, {1, 2, 3, 4}), 8192, 2},
        {"resampled to a damaged header's size",
         ColourTexture(300, 300, std::vector<std::uint32_t>(300 * 300, 1u)), 65535, 65535},
    };
    for (const Case& c : cases) {
        // The two bytes stand for an earlier result, which a failed resize must not clear or
        // overwrite.
        Bytes out = {9, 9};
        EXPECT_FALSE(tx::Resize(c.source, c.width, c.height, out)) << c.name;
        EXPECT_EQ(out, (Bytes{9, 9})) << c.name;
    }
}

TEST(GraphicFlagMapping, RewritesTheFlagWordInOrder) {
    struct Case {
        std::uint32_t in, out;
    };
    const Case cases[] = {
        {0x0, 0x0},         {0x2000, 0x3000}, // bit 13 sets bit 12
        {0x5000, 0x4000},                     // bit 14 clears bit 12
        {0x10000, 0x18000},                   // bit 16 sets bit 15
        {0x40, 0x50},                         // bit 6 sets bit 4
        {0x20, 0x24},                         // bit 5 sets bit 2 while bit 4 is clear
        {0x60, 0x70},                         // ... but not once bit 6 has set bit 4
        {0x14, 0x10},                         // bit 4 clears bit 2
        {0x280, 0x200},                       // bit 9 clears bit 7
        {0x80, 0x80},       {0x500, 0x400},   // bit 10 clears bit 8
    };
    // The order of the rules shows in 0x60: bit 6 has already set bit 4 when bit 5 is looked at,
    // so bit 2 stays clear. 0x80 alone passes unchanged, which shows that it is bit 9 that removes
    // bit 7 in 0x280.
    for (const Case& c : cases)
        EXPECT_EQ(Engine::Resource::MapGraphicFlags(c.in), c.out) << std::hex << c.in;
}

} // namespace
