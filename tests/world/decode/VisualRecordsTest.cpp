/*
 * Runs encoded visual records and secondary vertex blocks through their decoders and checks the
 * fields, the bytes consumed and the requests queued. VisualRecordWriter makes the bytes for a
 * given version and layout, and Read returns how far the cursor moved. Tests that depend on what
 * an archive holds open one first; the others use a loader without any. Secondary data is there as
 * soon as the decoder returns, whereas graphic objects and links are merely queued: nothing here
 * resolves the queue, so the tests look at its count.
 */
#include "world/decode/VisualRecords.h"

#include "render/ObjectVisual.h"
#include "world/decode/ObjectResourceFixture.h"

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

using VisualRecords = ObjectResourceTest;

// Reads a record from bytes with a loader on the open archive (or none); the bytes read.
std::size_t Read(Res::GameResourceLoader& loader, const std::vector<std::uint8_t>& bytes,
                 std::uint32_t version, Engine::Render::ObjectVisual& visual, bool* ok = nullptr) {
    const std::uint8_t* cursor = bytes.data();
    const bool result = Res::ReadVisualRecord(loader, cursor, bytes.data() + bytes.size(), version, visual);
    if (ok)
        *ok = result;
    return static_cast<std::size_t>(cursor - bytes.data());
}

TEST_F(VisualRecords, LegacyRecordWithoutOptionalFieldsIsTwentyBytes) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    VisualRecordWriter writer(2, true);
    // The legacy byte is set while the optional fields stay absent: it must neither lengthen the
    // record nor lead to a texture, an index table or a request.
    writer.legacy = 0x27;
    const std::vector<std::uint8_t> bytes = writer.Bytes();
    ASSERT_EQ(bytes.size(), 20u);
    Engine::Render::ObjectVisual visual;
    bool ok = false;
    EXPECT_EQ(Read(*loader, bytes, 2, visual, &ok), 20u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(visual.parameters.textureKey, 0u);
    EXPECT_TRUE(visual.indexTable.empty());
    EXPECT_EQ(Res::Requests::Count(), 0u);
}

TEST_F(VisualRecords, LayerBytesModeBytesAndRenderFlags) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    struct Layer {
        std::uint8_t raw;
        std::int8_t stored;
    };
    // Some values are stored reduced by 16: 0x0B gives 11 - 16 = -5 and 0x7F gives 127 - 16 = 111.
    // 0x0A stays 10, 0x80 is taken as the signed -128, and 0xFF gives 0.
    for (const Layer& l :
         {Layer{0x0B, -5}, Layer{0x0A, 10}, Layer{0xFF, 0}, Layer{0x80, -128}, Layer{0x7F, 111}}) {
        VisualRecordWriter writer(6, true);
        writer.layer = l.raw;
        Engine::Render::ObjectVisual visual;
        Read(*loader, writer.Bytes(), 6, visual);
        EXPECT_EQ(visual.layerOffset, l.stored) << int(l.raw);
    }
    struct Mode {
        std::uint8_t raw;
        std::int32_t modeA, modeB;
        std::uint8_t wire, enabled;
    };
    // Bit 0 goes to wire. Bits 1 and 2 choose modeA and modeB together: 0 gives 0 and 0, 1 gives 1
    // and 0, 2 gives 2 and 1, 3 gives 2 and 2. The record is enabled when both bits are clear, so
    // 0x21 reads just like 0x01.
    for (const Mode& m : {Mode{0x00, 0, 0, 0, 1}, Mode{0x01, 0, 0, 1, 1}, Mode{0x02, 1, 0, 0, 0},
                          Mode{0x06, 2, 2, 0, 0}, Mode{0x05, 2, 1, 1, 0}, Mode{0x21, 0, 0, 1, 1}}) {
        VisualRecordWriter writer(6, true);
        writer.mode = m.raw;
        Engine::Render::ObjectVisual visual;
        Read(*loader, writer.Bytes(), 6, visual);
        EXPECT_EQ(visual.modeA, m.modeA) << int(m.raw);
        EXPECT_EQ(visual.modeB, m.modeB) << int(m.raw);
        EXPECT_EQ(visual.wire, m.wire) << int(m.raw);
        EXPECT_EQ(visual.enabled, m.enabled) << int(m.raw) << ": bit 5 is dropped in the later games";
    }
    struct Flags {
        std::uint32_t version;
        std::uint8_t legacy;
        std::uint32_t stored;
    };
    // The input has all bits set, so the zeros in the result are what a version removes: 0xC0600
    // for version 9, nothing for 11. In version 3 the legacy byte takes part: on top of 0x1C0600,
    // 0x08 removes 0x70000000 and 0x10 flips 0x2C1A800, which shares no bit with the first mask
    // and so is cleared.
    for (const Flags& f : {Flags{3, 0x10, ~0x1C0600u ^ 0x2C1A800u}, Flags{3, 0x08, ~0x701C0600u},
                           Flags{9, 0, ~0xC0600u}, Flags{11, 0, ~0u}}) {
        VisualRecordWriter writer(f.version, true);
        writer.renderFlags = 0xFFFFFFFF;
        writer.legacy = f.legacy;
        Engine::Render::ObjectVisual visual;
        Read(*loader, writer.Bytes(), f.version, visual);
        EXPECT_EQ(visual.visualFlags, f.stored) << f.version;
    }
}

TEST_F(VisualRecords, KeysListedWithoutDataAreStoredButNotQueued) {
    BigWriter big;
    big.Entry(0x70, std::vector<std::uint8_t>{1});
    big.Entry(0x71, std::vector<std::uint8_t>{1});
    Open(big);
    // An entry without data, as a campaign overlay leaves it.
    for (vur::Archive::FatEntry& entry : archive.MutableFat())
        if (entry.key == 0x70)
            entry.dataOffset = 0xFFFFFFFF;
    VisualRecordWriter writer(6, true);
    writer.primary = 0x70;
    writer.secondary = 0x71;
    // This key is not in the archive at all and is still queued; the one that is skipped is 0x70,
    // which is listed but has no data.
    writer.firstLink = 0x72;
    Engine::Render::ObjectVisual visual;
    Read(*loader, writer.Bytes(), 6, visual);
    EXPECT_EQ(visual.graphicValue, 0x70u);
    EXPECT_EQ(Res::Requests::Count(), 2u) << "the secondary graphic object and the first link";
    // The queue outlives the local visual, so its waiting requests are dropped here.
    Res::Requests::Clear();
}

TEST_F(VisualRecords, IndexTableTextureAndLists) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    VisualRecordWriter writer(6, true);
    writer.indices = {4, 5};
    writer.textureKey = 0x9000;
    writer.textureLists = {{1, 2, 3, 4, 5, 6}, {}};
    Engine::Render::ObjectVisual visual;
    bool ok = false;
    const std::vector<std::uint8_t> bytes = writer.Bytes();
    EXPECT_EQ(Read(*loader, bytes, 6, visual, &ok), bytes.size());
    EXPECT_TRUE(ok);
    // The table keeps its count as the first element, so the indices start at position 1.
    EXPECT_EQ(visual.indexTable, (std::vector<std::uint32_t>{2, 4, 5}));
    EXPECT_EQ(visual.parameters.textureKey, 0x9000u);
    ASSERT_NE(Engine::Resource::Textures::FindSlotByKey(0x9000), nullptr);
    ASSERT_EQ(visual.textureLists.size(), 2u);
    EXPECT_EQ(visual.textureLists[0][5], 6u);
    EXPECT_TRUE(visual.textureLists[1].empty());
    // A list count the remaining bytes cannot hold fails before anything is sized.
    std::vector<std::uint8_t> bad = bytes;
    // The fields before the list count add up to 12 + 1 + 1 + 4 + 12 + 4 + 8 = 42 bytes. Setting
    // the count's high byte, at 45, turns 2 into 0x10000002.
    const std::size_t listCountAt = 4 * 3 + 1 + 1 + 4 + 4 * 3 + 4 + 8;
    bad[listCountAt + 3] = 0x10;
    Engine::Render::ObjectVisual other;
    Read(*loader, bad, 6, other, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(other.textureLists.empty());
}

TEST_F(VisualRecords, SecondaryDataKeyByGameInTheFullLayout) {
    for (int game : {0, 1}) {
        SetGame(game);
        BigWriter big;
        // The two blocks differ in count so that the result tells which was read: game 0 takes the
        // third secondary word as the key, game 1 the fourth.
        big.Entry(0x80, SecondaryBlock(2, 4));
        big.Entry(0x81, SecondaryBlock(1, 8));
        Open(big);
        VisualRecordWriter writer(7, true);
        writer.secondaryWords = {0, 0, 0x80, 0x81};
        Engine::Render::ObjectVisual visual;
        bool ok = false;
        Read(*loader, writer.Bytes(), 7, visual, &ok);
        EXPECT_TRUE(ok);
        ASSERT_NE(visual.secondaryData, nullptr);
        EXPECT_EQ(visual.secondaryData->count, game == 0 ? 2u : 1u);
        EXPECT_EQ(visual.secondaryData->firstWords.size(), game == 0 ? 2u : 1u);
    }
}

TEST_F(VisualRecords, SecondaryBlocks) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        bool ok;
        std::uint32_t count;
        std::size_t firstWords;
    };
    // The size covers eight bytes besides the elements: 7 is too small, and two elements of stride
    // 4 need 8 + 8 = 16, more than 15. Size 0 is an empty block, not an error. Elements of stride
    // 3 are accepted but are too short to give a first word.
    const std::vector<Case> cases = {
        {"absent", {0, 0, 0, 0}, true, 0, 0},
        {"size 0", ByteWriter().U32(1).U32(0).Take(), true, 0, 0},
        {"size 7", SecondaryBlock(0, 0, 0, 7), false, 0, 0},
        {"stride 3", SecondaryBlock(2, 3), true, 2, 0},
        {"stride 4 with rest", SecondaryBlock(2, 4, 5), true, 2, 2},
        {"elements beyond size", SecondaryBlock(2, 4, 0, 15), false, 0, 0},
        {"size beyond data", SecondaryBlock(1, 4, 0, 40), false, 0, 0},
        {"three bytes", {1, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        BigWriter big;
        big.Entry(0x90, c.block);
        Open(big);
        Engine::Render::ObjectVisual visual;
        // Cursor and end are null because the block is fetched through the loader by its key; the
        // record's own stream is not touched.
        const std::uint8_t* cursor = nullptr;
        EXPECT_EQ(Res::ReadSecondaryVertexData(*loader, cursor, nullptr, 0x90, visual), c.ok) << c.what;
        EXPECT_EQ(visual.secondaryData ? visual.secondaryData->count : 0u, c.count) << c.what;
        if (visual.secondaryData) {
            // Bytes after the last element are not kept: with a rest of 5, two elements of stride
            // 4 still give 8 bytes.
            EXPECT_EQ(visual.secondaryData->bytes.size(), c.count * visual.secondaryData->stride) << c.what;
            EXPECT_EQ(visual.secondaryData->firstWords.size(), c.firstWords) << c.what;
        }
    }
    // A key the archive does not hold reads nothing.
    Engine::Render::ObjectVisual visual;
    const std::uint8_t* cursor = nullptr;
    EXPECT_TRUE(Res::ReadSecondaryVertexData(*loader, cursor, nullptr, 0x91, visual));
}

} // namespace
