/*
 * Checks how palette resources are parsed, loaded into palette slots and turned into colour
 * tables, and how indexed pixels are expanded through such a table. The first tests build a
 * resource whose size decides its layout, then compare the colours that come out. The
 * ExpandIndexedPixels tests skip the resources and hand a texture record and a table straight to
 * the expansion. The last test joins both halves: a texture names its palette by key, and one
 * decode has to load the palette, link the slots and expand the pixels. Tests on the fixture share
 * the global registry and store, so these are set up afresh around each of them.
 */
#include "resources/textures/Palettes.h"
#include "resources/textures/PixelFormats.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"

#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

class PalettesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tx::ResetRegistry();
        tx::InstallStore(std::make_unique<tx::Store>());
    }
    void TearDown() override {
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
    }
    MemoryResourceReader reader;
};

// Entries 0, 1, 2, ... with each byte of entry i equal to i * 4 + byte (3 or 4 bytes an entry).
Bytes Entries(std::size_t count, std::size_t bytesEach) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < bytesEach; ++b)
            out.push_back(static_cast<std::uint8_t>(i * 4 + b));
    return out;
}

TEST(PaletteResource, SizesFlagsAndEntries) {
    // The total size selects the layout, after a 4-byte key. 52 gives (52 - 4) / 3 = 16 entries of
    // three bytes, 772 gives 256. Sizes 260 and 2180 hold more entries than are used: 64 and 544
    // are stored, 16 and 256 come out. In the expected flags bit 0 marks a 16-colour palette and
    // bit 1 marks entries with their own alpha.
    struct Case {
        std::size_t size, entryBytes, count;
        std::uint16_t flags;
    } cases[] = {{52, 3, 16, 0x19},   {68, 4, 16, 0x1B},    {260, 4, 16, 0x1B},
                 {772, 3, 256, 0x18}, {1028, 4, 256, 0x1A}, {2180, 4, 256, 0x1A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes entries = Entries((c.size - 4) / c.entryBytes, c.entryBytes);
        const Bytes resource = PaletteResource(
            0x99, Bytes(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(c.size - 4)), c.size);
        tx::ParsedPalette parsed;
        ASSERT_TRUE(tx::ParsePalette(resource, 0x99, parsed));
        EXPECT_EQ(parsed.flagWord, c.flags);
        ASSERT_EQ(parsed.colours.size(), c.count * 4);
        // The last entry shows that the whole table was filled. For 16 colours its first byte is
        // 15 * 4 = 60; for 256 colours 255 * 4 = 1020 wraps to 252. Three-byte entries have no
        // alpha byte, so 255 is filled in.
        const std::size_t last = c.count - 1;
        EXPECT_EQ(parsed.colours[last * 4], static_cast<std::uint8_t>(last * 4));
        EXPECT_EQ(parsed.colours[last * 4 + 3],
                  c.entryBytes == 3 ? 255 : static_cast<std::uint8_t>(last * 4 + 3));
        // The first word of the resource must match the requested key.
        EXPECT_FALSE(tx::ParsePalette(resource, 0x98, parsed));
        // Sizes must match exactly: one extra byte makes 53 out of 52, which is no known layout,
        // so nothing is parsed.
        Bytes longer = resource;
        longer.push_back(0);
        EXPECT_FALSE(tx::ParsePalette(longer, 0x99, parsed));
    }
}

TEST_F(PalettesTest, LoadedPaletteFillsItsSlotAndMakesColoursOpaque) {
    Bytes entries;
    // Sixteen entries of three bytes are 48 bytes, which with the 4-byte key make the 52-byte
    // layout.
    for (int i = 0; i < 16; ++i)
        entries.insert(entries.end(), {10, 20, 30});
    reader.resources[0x50] = PaletteResource(0x50, entries, 52);
    ASSERT_TRUE(tx::LoadPalette(reader, 0x50));
    const tx::PaletteSlot* slot = tx::PaletteSlotByIndex(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->flagWord, 0x19);
    EXPECT_EQ(Bytes(slot->colours.begin(), slot->colours.begin() + 4), (Bytes{10, 20, 30, 255}));
    EXPECT_TRUE(slot->state & tx::SlotLoaded);
    // Keys 0 and 0xFFFFFFFF are refused like 0x51, which the reader does not hold.
    EXPECT_FALSE(tx::LoadPalette(reader, 0));
    EXPECT_FALSE(tx::LoadPalette(reader, 0xFFFFFFFF));
    EXPECT_FALSE(tx::LoadPalette(reader, 0x51));

    // A slot built by hand reaches flag combinations without a resource. With bit 1 clear the
    // stored alpha of 0 is replaced by 0xFF; with bit 1 set it is kept, so the same zero bytes
    // give 0xFF000000 first and 0 after that.
    tx::PaletteSlot noAlpha;
    noAlpha.flagWord = 0x01;
    noAlpha.colours.assign(64, 0);
    std::vector<std::uint32_t> table;
    ASSERT_TRUE(tx::PaletteColours(noAlpha, table));
    EXPECT_EQ(table.size(), 16u);
    EXPECT_EQ(table[5], 0xFF000000u);
    noAlpha.flagWord = 0x03;
    ASSERT_TRUE(tx::PaletteColours(noAlpha, table));
    EXPECT_EQ(table[5], 0u);
    noAlpha.flagWord = 0x41; // a 96-byte block first: 64 bytes are too few
    EXPECT_FALSE(tx::PaletteColours(noAlpha, table));
    // With bit 6 set the 16 colours start behind the 96-byte block, so 96 + 16 * 4 = 160 bytes are
    // just enough.
    noAlpha.colours.assign(96 + 64, 7);
    EXPECT_TRUE(tx::PaletteColours(noAlpha, table));
}

// Opaque greys whose value equals their index, so an expanded pixel tells which index it came
// from: entry 5 is 0xFF050505. Up to 256 entries the product stays within 24 bits and leaves the
// alpha alone.
std::vector<std::uint32_t> Ramp(std::size_t count) {
    std::vector<std::uint32_t> table(count);
    for (std::size_t i = 0; i < count; ++i)
        table[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
    return table;
}

// Groups the bytes into 32-bit pixels; one to three bytes left at the end are dropped.
std::vector<std::uint32_t> Pixels(const Bytes& bytes) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        out.push_back(tx::LoadU32(bytes.data() + i));
    return out;
}

TEST(ExpandIndexedPixels, FourBitRowsHighNibbleFirst) {
    tx::Texture record;
    record.width = 4;
    record.height = 2;
    record.pixelKind = tx::PixelsIndex4;
    record.formatCode = 2;
    record.pixels = {0x12, 0x34, 0x56, 0x78};
    const auto table = Ramp(16);
    // With true the indices come from the record's pixels and are saved first. Byte 0x12 yields
    // index 1, then index 2. The record then holds 32-bit colours (kind 0), while savedIndexKind
    // and indexCopy keep what a later change of palette needs.
    ASSERT_TRUE(tx::ExpandIndexedPixels(record, table, true));
    EXPECT_EQ(Pixels(record.pixels), (std::vector<std::uint32_t>{table[1], table[2], table[3], table[4],
                                                                 table[5], table[6], table[7], table[8]}));
    EXPECT_EQ(record.pixelKind, 0u);
    EXPECT_EQ(record.savedIndexKind, 2u);
    EXPECT_EQ(record.indexCopy, (Bytes{0x12, 0x34, 0x56, 0x78}));

    // Again with another table: the indices of the first expansion are used.
    std::vector<std::uint32_t> other(16, 0);
    other[8] = 0x11223344;
    // With false the pixels are already colours, so the saved indices are used. The last byte 0x78
    // ends in index 8, the one entry of this table that is not zero.
    ASSERT_TRUE(tx::ExpandIndexedPixels(record, other, false));
    EXPECT_EQ(Pixels(record.pixels).back(), 0x11223344u);
    EXPECT_EQ(record.colourTable, other);
}

TEST(ExpandIndexedPixels, IndexPastTheTableKeepsThePixels) {
    tx::Texture record;
    record.width = 2;
    record.height = 1;
    record.pixelKind = tx::PixelsIndex8;
    record.formatCode = 1;
    // Index 3 is valid and comes first, index 16 is one past a 16-entry table. The failure must
    // leave the record untouched, including the pixel that could have been converted.
    record.pixels = {3, 16};
    EXPECT_FALSE(tx::ExpandIndexedPixels(record, Ramp(16), true));
    EXPECT_EQ(record.pixels, (Bytes{3, 16}));
    EXPECT_EQ(record.pixelKind, 1u);
    // A 256-entry table covers index 16, so the table is not the reason for this failure; it also
    // shows that the failed call above saved nothing.
    EXPECT_FALSE(tx::ExpandIndexedPixels(record, Ramp(256), false)); // never expanded: no saved kind
}

TEST(ExpandIndexedPixels, MipLevelsUsePaddedStorage) {
    tx::Texture record;
    record.width = 8;
    record.height = 8;
    record.mipCount = 3; // 8 x 8, 4 x 4 and 2 x 2, each stored as 8 x 8
    record.pixelKind = tx::PixelsIndex8;
    record.formatCode = 1;
    record.pixels.assign(64 * 3, 0);
    // Smaller levels keep a source stride of 8 although they are 4 and 2 wide. Index 64 + 27 = 91
    // therefore moves to 64 + 15 = 79 in the packed output, and 128 + 9 = 137 moves to 80 + 3 =
    // 83, the last pixel of its level.
    record.pixels[64 + 8 * 3 + 3] = 9;  // level 1, row 3, column 3
    record.pixels[128 + 8 * 1 + 1] = 7; // level 2, row 1, column 1
    ASSERT_TRUE(tx::ExpandIndexedPixels(record, Ramp(256), true));
    const auto pixels = Pixels(record.pixels);
    ASSERT_EQ(pixels.size(), 64u + 16u + 4u);
    EXPECT_EQ(pixels[64 + 4 * 3 + 3], 0xFF090909u);
    EXPECT_EQ(pixels[80 + 2 * 1 + 1], 0xFF070707u);
    // The same chain one byte short fails whole.
    tx::Texture shortRecord = record;
    // The copy already holds colours, so its kind and pixels are set back to indices; size and
    // level count stay as they were.
    shortRecord.pixelKind = tx::PixelsIndex8;
    shortRecord.pixels.assign(64 * 3 - 1, 0);
    EXPECT_FALSE(tx::ExpandIndexedPixels(shortRecord, Ramp(256), true));
}

TEST(ExpandIndexedPixels, OddSizedFourBitLevelsStayInBounds) {
    tx::Texture record;
    record.width = 3;
    record.height = 3;
    record.pixelKind = tx::PixelsIndex4;
    record.formatCode = 2;
    record.pixels = {0x11, 0x11, 0x11,
                     0x11}; // 3 x 3 / 2 = 4 bytes stored; the ninth index would be past them
    EXPECT_FALSE(tx::ExpandIndexedPixels(record, Ramp(16), true));
}

TEST_F(PalettesTest, IndexedLevelChainExpandsThroughItsPalette) {
    constexpr std::uint32_t key = 0x700, palette = 0x701;
    reader.resources[palette] = PaletteResource(palette, Entries(256, 4), 1028);
    Bytes indices(16);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i);
    reader.resources[key] = LevelChainResource(key, 1, 1, 4, 4, 1, palette, indices);
    tx::DecodeTextureResource(reader, key, tx::DecodeMode::Full);
    const tx::Texture* record = tx::Find(key);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pixelKind, 0u);
    EXPECT_EQ(record->paletteKey, palette);
    // Index 5 picks the entry with bytes 20, 21, 22, 23, which read as a little-endian word are
    // 0x17161514.
    EXPECT_EQ(Pixels(record->pixels)[5], 0x17161514u); // 4-byte entries carry their alpha
    const tx::Slot* slot = tx::FindSlotByKey(key);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->flagWord & tx::SlotIndexed);
    // An indexed slot links to itself, and that link is the one reference it holds here. The
    // palette's single reference comes from the slot's palette link.
    EXPECT_EQ(slot->linkIndex, slot->index);
    EXPECT_EQ(tx::ReferenceCount(slot->state), 1u);
    EXPECT_EQ(tx::ReferenceCount(tx::PaletteSlotByIndex(slot->paletteIndex)->state), 1u);

    // Without its palette the record is stored with its indices.
    tx::ClearStore();
    // Store and registry are both emptied, since a full decode skips a key that is already stored
    // and the palette would still be found in its slot.
    tx::ResetRegistry();
    reader.resources.erase(palette);
    tx::DecodeTextureResource(reader, key, tx::DecodeMode::Full);
    ASSERT_NE(tx::Find(key), nullptr);
    EXPECT_EQ(tx::Find(key)->pixelKind, 1u);
    EXPECT_EQ(tx::Find(key)->pixels, indices);
}

} // namespace
