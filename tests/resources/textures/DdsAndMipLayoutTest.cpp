/*
 * Checks two steps in preparing a texture: decoding a DDS image into a texture record, and
 * describing which part of a record's pixels to upload. The description depends on whether the
 * texture is for the interface, on the full-resolution setting and on the game index. Tests pass
 * the last two explicitly, except the final one, which lets them come from the configuration and
 * the shared application state. A layout points into the record's pixels, so the record must
 * outlive it.
 */
#include "resources/textures/Dds.h"
#include "resources/textures/MipLayout.h"

#include "core/AppState.h"
#include "core/config/VideoSettings.h"
#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Dds, DecodesBlockImages) {
    struct Case {
        const char (&code)[5];
        std::uint32_t width, height, mips, kind;
        // Blocks times 8 bytes for DXT1 or 16 for DXT3 and DXT5, summed over the levels: 5 by 5
        // pixels need 2 by 2 blocks, so DXT3 takes 64.
        std::size_t bytes;
    } cases[] = {
        {"DXT5", 4, 4, 3, 7, 48},  // 16 + 16 + 16
        {"DXT1", 16, 8, 0, 5, 64}, // mip count 0 means one level
        {"DXT3", 5, 5, 1, 6, 64},  // partial blocks round up
        {"DXT1", 8, 8, 4, 5, 32 + 8 + 8 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Bytes data(c.bytes);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i);
        tx::Texture record;
        // A successful decode clears the old key, while a failed one must leave it alone, as the
        // next test checks with 77.
        record.key = 9;
        ASSERT_TRUE(tx::DecodeDds(DdsImage(c.code, c.width, c.height, c.mips, data), record));
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        EXPECT_EQ(record.pixelKind, c.kind);
        EXPECT_EQ(record.mipCount, std::max<std::uint32_t>(c.mips, 1));
        EXPECT_EQ(record.pixels, data);
        EXPECT_EQ(record.key, 0u);
        EXPECT_EQ(record.formatByte, 0);
    }
}

TEST(Dds, RejectsMalformedImages) {
    const Bytes data(48);
    const Bytes good = DdsImage("DXT5", 4, 4, 3, data);
    // Changes one byte in a copy, so the good image stays intact for the other cases and the
    // patched field is the sole reason for refusal.
    auto patched = [&good](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        Bytes image;
    } cases[] = {
        {"one byte long",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }()},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"127 bytes", Bytes(good.begin(), good.begin() + 127)},
        {"magic", patched(0, 'X')},
        {"header size", patched(4, 125)},
        {"pixel-format size", patched(76, 33)},
        {"no four-character code flag", patched(80, 0)},
        {"DXT2", patched(87, '2')},
        {"16 levels", DdsImage("DXT1", 32768, 1, 16, Bytes(8 * 16))},
        {"width 0", DdsImage("DXT1", 0, 4, 1, Bytes(8))},
        {"width 16385", DdsImage("DXT1", 16385, 4, 1, Bytes(4097 * 8))},
    };
    for (const Case& c : cases) {
        tx::Texture record;
        record.key = 77;
        EXPECT_FALSE(tx::DecodeDds(c.image, record)) << c.name;
        EXPECT_EQ(record.key, 77u) << c.name;
    }
}

// Side 256 with 9 levels gives 43704 bytes, 32768 of them in the top level. Sides of 2 and 1 still
// take a whole block, and levels past side 1 add 8 bytes each, so a chain too long for its size
// can be built too.
tx::Texture Dxt1Chain(std::uint32_t side, std::uint32_t levels, std::uint16_t flags = tx::FlagMipChain) {
    tx::Texture record;
    record.key = 0x1234;
    record.version = 5;
    record.width = record.height = side;
    record.pixelKind = tx::PixelsDxt1;
    record.flagWord = flags;
    record.mipCount = levels;
    std::size_t bytes = 0;
    for (std::uint32_t level = 0, s = side; level < levels; ++level, s = std::max(s / 2, 1u))
        bytes += ((s + 3) / 4) * ((s + 3) / 4) * 8;
    record.pixels.assign(bytes, 0);
    return record;
}

TEST(MipLayout, DropsTheTopLevelWithoutFullResolution) {
    const tx::Texture record = Dxt1Chain(256, 9);
    // The braces hold the full-resolution setting and the game index. The top level is 64 by 64
    // blocks of 8 bytes, so dropping it moves the data pointer by 32768.
    const tx::MipLayout layout = tx::DescribeMipLayout(record, false, {false, 0});
    EXPECT_EQ(layout.data, record.pixels.data() + 32768);
    EXPECT_EQ(layout.size, record.pixels.size() - 32768);
    EXPECT_EQ(layout.width, 128u);
    EXPECT_EQ(layout.height, 128u);
    EXPECT_EQ(layout.mipCount, 8u);
    EXPECT_EQ(layout.blockClass, 1u);
    EXPECT_EQ(layout.key, 0x1234u);
    EXPECT_EQ(layout.version, 5u);
    EXPECT_FALSE(layout.unversioned);
    // Fewer than three levels keep their top level; so does the interface.
    const tx::Texture two = Dxt1Chain(256, 2);
    EXPECT_EQ(tx::DescribeMipLayout(two, false, {false, 0}).width, 256u);
    EXPECT_EQ(tx::DescribeMipLayout(record, true, {false, 0}).width, 256u);
}

TEST(MipLayout, ThirdGameUploadsOnlyTheTopLevel) {
    const tx::Texture record = Dxt1Chain(256, 9);
    const tx::MipLayout layout = tx::DescribeMipLayout(record, false, {true, 2});
    EXPECT_EQ(layout.size, 32768u);
    // The level count still describes the whole record, so size and topLevelOnly are what limit
    // the upload to one level.
    EXPECT_EQ(layout.mipCount, 9u);
    EXPECT_TRUE(layout.topLevelOnly);
    const tx::MipLayout ui = tx::DescribeMipLayout(record, true, {true, 2});
    EXPECT_EQ(ui.size, record.pixels.size());
    EXPECT_FALSE(ui.topLevelOnly);
    // A 32-bit record expanded from 8-bit indices uploads its whole chain.
    tx::Texture expanded = Dxt1Chain(4, 2);
    expanded.pixelKind = tx::PixelsColour32;
    expanded.bitDepth = 8;
    expanded.pixels.assign(4 * 4 * 4 + 2 * 2 * 4, 0);
    EXPECT_FALSE(tx::DescribeMipLayout(expanded, false, {true, 2}).topLevelOnly);
}

TEST(MipLayout, RecordsWithoutAUsableChain) {
    tx::Texture plain;
    plain.width = 64;
    plain.height = 32;
    plain.mipCount = 7;
    plain.pixels.assign(64 * 32 * 4 + 100, 0);
    // No mip chain flag was set on this record, and its count of 7 is not taken over: one level is
    // reported with all 8292 bytes, the 100 surplus ones included.
    const tx::MipLayout layout = tx::DescribeMipLayout(plain, false, {false, 2});
    EXPECT_EQ(layout.mipCount, 1u);
    EXPECT_EQ(layout.size, plain.pixels.size());
    EXPECT_TRUE(layout.unversioned);
    EXPECT_EQ(layout.key, 0u);

    struct Case {
        const char* name;
        tx::Texture record;
    } empty[] = {
        {"no pixels",
         [] {
             tx::Texture t = Dxt1Chain(8, 1);
             t.pixels.clear();
             return t;
         }()},
        {"indices never expanded",
         [] {
             tx::Texture t = Dxt1Chain(8, 1);
             t.pixelKind = tx::PixelsIndex8;
             return t;
         }()},
        {"more levels than the size allows", Dxt1Chain(8, 5)},
        {"top level larger than the pixels",
         [] {
             tx::Texture t = Dxt1Chain(16, 3);
             // The 16 by 16 top level needs 4 by 4 blocks of 8 bytes, 128 in all, so 100 bytes
             // cannot hold it.
             t.pixels.resize(100);
             return t;
         }()},
    };
    for (const Case& c : empty) {
        const tx::MipLayout l = tx::DescribeMipLayout(c.record, false, {false, 2});
        // An unusable record gives null data and size 0 but still one level, so the level count
        // cannot serve to detect this result.
        EXPECT_EQ(l.data, nullptr) << c.name;
        EXPECT_EQ(l.size, 0u) << c.name;
        EXPECT_EQ(l.mipCount, 1u) << c.name;
    }
}

TEST(MipLayout, ReadsTheVideoSettingAndTheCurrentGame) {
    // The width of 256 expected below relies on this setting being on.
    ASSERT_TRUE(Engine::Config::FullTextureResolutionEnabled()); // on by default
    const tx::Texture record = Dxt1Chain(256, 9);
    Engine::Core::App().gameIndex = 2;
    EXPECT_TRUE(tx::DescribeMipLayout(record, false).topLevelOnly);
    Engine::Core::App().gameIndex = 1;
    const tx::MipLayout layout = tx::DescribeMipLayout(record, false);
    EXPECT_FALSE(layout.topLevelOnly);
    EXPECT_EQ(layout.width, 256u);
    EXPECT_EQ(layout.size, record.pixels.size());
    // The application state is shared, so the index goes back to 0 for tests that run later in the
    // same process.
    Engine::Core::App().gameIndex = 0;
}

} // namespace
