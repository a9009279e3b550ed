#include "resources/textures/LoaderTextures.h"

#include "archive/MainArchive.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;
using Engine::Resource::GameResourceLoader;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t PackKey = 0xFF0A0001;
constexpr std::uint32_t Plain = 0x0A000101;   // 2 x 2, 32-bit
constexpr std::uint32_t Indexed = 0x0A000102; // 4 x 4, 8-bit indices
constexpr std::uint32_t Palette = 0x0A000103;
constexpr std::uint32_t Filler = 0x0A000104;

Bytes Sequence(std::size_t size, std::uint8_t start) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + i);
    return bytes;
}

// A 2 x 2 32-bit level chain with the given pixel bytes.
Bytes PlainTexture(std::uint32_t key, const Bytes& pixels) {
    return LevelChainResource(key, 1, 0, 2, 2, 1, 0, pixels);
}
// A layout-0 level chain: the header alone, without pixels.
Bytes HeaderOnlyTexture(std::uint32_t key) {
    return LevelChainResource(key, 0, 0, 2, 2, 1, 0, {});
}
const Bytes IndexBytes = Sequence(16, 0);
Bytes IndexedTexture() {
    return LevelChainResource(Indexed, 1, 1, 4, 4, 1, Palette, IndexBytes);
}
// 256 four-byte entries counting up byte by byte; the 1028-byte form keeps their alpha.
const Bytes PaletteEntries = Sequence(1024, 0);
Bytes PaletteBytes() {
    return PaletteResource(Palette, PaletteEntries, 1028);
}

std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

class LoaderTexturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(1);
        // Every line is flushed at once: the fake clock moves two seconds per write.
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::ResetRegistry();
    }
    void TearDown() override {
        loader.reset();
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
        tx::ClearDecodesInProgress();
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
        ResetResourceState();
    }
    void Mount(const MainArchiveWriter& writer) {
        writer.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<GameResourceLoader>(vur::Archive::MainArchive().get());
    }
    // The indexed record expanded through the palette, its slot linked to the palette's.
    static void ExpectExpanded(const tx::Texture* record) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->pixelKind, 0u);
        EXPECT_EQ(record->paletteKey, Palette);
        ASSERT_EQ(record->pixels.size(), 16u * 4);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(U32At(record->pixels, 4 * i), U32At(PaletteEntries, 4 * IndexBytes[i])) << i;
        const tx::Slot* slot = tx::FindSlotByKey(Indexed);
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->flagWord & tx::SlotIndexed);
        const tx::PaletteSlot* palette = tx::PaletteSlotByIndex(slot->paletteIndex);
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(palette->state & tx::SlotLoaded);
    }

    TempFolder folder;
    std::unique_ptr<GameResourceLoader> loader;
    std::int64_t now = 0;
};

// A world pack: the headers first (read by the describe pass), the palette, then the textures in full
// (read by the completion pass), each pass seeking its key forward through the stream.
TEST_F(LoaderTexturesTest, DescribeAndCompletePassesReadTheOpenPackInOrder) {
    const Bytes pixels = Sequence(16, 0x40);
    MainArchiveWriter writer;
    writer.Pack(PackKey,
                PackWriter()
                    .Record(Plain, PlainTexture(Plain, pixels))
                    .Record(Filler, Bytes(7, 0xAA))
                    .Record(Indexed, IndexedTexture())
                    .Record(Palette, PaletteBytes())
                    .Record(Plain, PlainTexture(Plain, pixels))
                    .Record(Indexed, IndexedTexture())
                    .Take(),
                BlockKind::Lzo, 64);
    Mount(writer);
    ASSERT_TRUE(loader->OpenPack(PackKey));

    tx::DecodeTextureResource(*loader, Plain, tx::DecodeMode::Describe);
    tx::DecodeTextureResource(*loader, Indexed, tx::DecodeMode::Describe);
    EXPECT_EQ(loader->StreamedRecords().size(), 3u);
    ASSERT_NE(tx::Find(Plain), nullptr);
    EXPECT_TRUE(tx::Find(Plain)->pixels.empty());
    ASSERT_NE(tx::Find(Indexed), nullptr);
    EXPECT_TRUE(tx::Find(Indexed)->pixels.empty());
    EXPECT_EQ(loader->StopKey(), -1);

    ASSERT_TRUE(tx::LoadPalette(*loader, Palette));
    tx::DecodeTextureResource(*loader, Plain, tx::DecodeMode::Complete);
    tx::DecodeTextureResource(*loader, Indexed, tx::DecodeMode::Complete);
    EXPECT_EQ(loader->StreamedRecords().size(), 6u);
    EXPECT_EQ(loader->StopKey(), -1);

    const tx::Texture* plain = tx::Find(Plain);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->origin & 0x02, 0x02);
    EXPECT_EQ(plain->pixels, pixels);
    ExpectExpanded(tx::Find(Indexed));
    EXPECT_EQ(ReadLog().find("Texture "), std::string::npos);
    loader->EndLoad();
}

// A full decode takes a key's second record when the pack holds two, reading no further than that, and
// the first when the pack ends before a second one turns up.
TEST_F(LoaderTexturesTest, FullDecodeTakesTheLaterRecordOfItsKey) {
    const Bytes early = Sequence(16, 0x10), late = Sequence(16, 0x80);
    MainArchiveWriter writer;
    writer.Pack(PackKey, PackWriter()
                             .Record(Plain, HeaderOnlyTexture(Plain))
                             .Record(Filler, PlainTexture(Filler, early))
                             .Record(Plain, PlainTexture(Plain, late))
                             .Record(Indexed, IndexedTexture())
                             .Take());
    Mount(writer);
    ASSERT_TRUE(loader->BeginLoad(0x0A000001)); // an ordinary key opens its folded pack key
    ASSERT_TRUE(loader->IsStreaming());

    tx::DecodeTextureResource(*loader, Plain, tx::DecodeMode::Full);
    ASSERT_NE(tx::Find(Plain), nullptr);
    EXPECT_EQ(tx::Find(Plain)->pixels, late);
    EXPECT_EQ(loader->StreamedRecords().size(), 3u);

    // Streamed already and found once: the rest of the pack is read before the one record is taken.
    ASSERT_TRUE(loader->LoadTexture(Filler));
    EXPECT_TRUE(loader->IsExhausted());
    ASSERT_NE(tx::Find(Filler), nullptr);
    EXPECT_EQ(tx::Find(Filler)->pixels, early);
    const tx::Slot* slot = tx::FindSlotByKey(Filler);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->state & tx::SlotLoaded);
    EXPECT_TRUE(slot->state & tx::SlotCommitted);

    // The palette is not in the pack and the stream is used up: the record keeps its indices.
    tx::DecodeTextureResource(*loader, Indexed, tx::DecodeMode::Full);
    ASSERT_NE(tx::Find(Indexed), nullptr);
    EXPECT_EQ(tx::Find(Indexed)->pixelKind, 1u);
    EXPECT_EQ(tx::Find(Indexed)->pixels, IndexBytes);
    loader->EndLoad();
}

// Without an open pack the reads go by key to the archive (stored or as block chains).
TEST_F(LoaderTexturesTest, ReadsByKeyWhenNoPackStreams) {
    const Bytes pixels = Sequence(16, 0x20);
    MainArchiveWriter writer;
    writer.Chained(Plain, PlainTexture(Plain, pixels), BlockKind::Lzo, 32)
        .Entry(Indexed, IndexedTexture())
        .Entry(Palette, PaletteBytes());
    Mount(writer);
    ASSERT_FALSE(loader->IsStreaming());

    for (const std::uint32_t key : {Plain, Indexed}) {
        tx::DecodeTextureResource(*loader, key, tx::DecodeMode::Describe);
        ASSERT_NE(tx::Find(key), nullptr);
        EXPECT_TRUE(tx::Find(key)->pixels.empty());
        tx::DecodeTextureResource(*loader, key, tx::DecodeMode::Complete);
    }
    ASSERT_NE(tx::Find(Plain), nullptr);
    EXPECT_EQ(tx::Find(Plain)->pixels, pixels);
    ExpectExpanded(tx::Find(Indexed));

    // A full decode reads only the records of a load; with none the slot stays registered and pending.
    tx::ClearStore();
    tx::ResetRegistry();
    EXPECT_FALSE(loader->LoadTexture(Plain));
    EXPECT_EQ(tx::Find(Plain), nullptr);
    const tx::Slot* slot = tx::FindSlotByKey(Plain);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->state & tx::SlotLoaded);
}

TEST_F(LoaderTexturesTest, DamagedTextureResourcesStoreNothing) {
    constexpr std::uint32_t Short = 0x0A000201, WrongKey = 0x0A000202, Raw = 0x0A000203, Chain = 0x0A000204,
                            Missing = 0x0A000205, BadPalette = 0x0A000206;
    const Bytes whole = PlainTexture(Short, Sequence(16, 0));
    Bytes cut = PlainTexture(Chain, Sequence(16, 0));
    cut.resize(cut.size() - 1);
    Bytes badPalette = PaletteBytes();
    badPalette.resize(1000);
    MainArchiveWriter writer;
    writer.Entry(Short, Bytes(whole.begin(), whole.begin() + 35))
        .Entry(WrongKey, PlainTexture(WrongKey + 1, Sequence(16, 0)))
        // 16-bit raw pixels of 4 x 4 need 32 payload bytes.
        .Entry(Raw, TextureResource({Raw, 6, 48, 0, 4, 4, 0}, Bytes(31, 0)))
        .Entry(Chain, cut)
        .Entry(BadPalette, badPalette);
    Mount(writer);

    for (const std::uint32_t key : {Short, WrongKey, Raw, Chain, Missing}) {
        for (const tx::DecodeMode mode : {tx::DecodeMode::Describe, tx::DecodeMode::Complete})
            tx::DecodeTextureResource(*loader, key, mode);
        EXPECT_FALSE(tx::Find(key) && !tx::Find(key)->pixels.empty()) << std::hex << key;
    }
    EXPECT_EQ(tx::Find(Short), nullptr);
    EXPECT_EQ(tx::Find(WrongKey), nullptr);
    EXPECT_EQ(tx::Find(Missing), nullptr);
    EXPECT_FALSE(tx::LoadPalette(*loader, BadPalette));

    const std::string log = ReadLog();
    EXPECT_NE(log.find("Texture 0A000203: malformed Retail type-6 raw payload"), std::string::npos) << log;
    EXPECT_EQ(log.find("Texture 0A000201"), std::string::npos);
    EXPECT_EQ(log.find("Texture 0A000202"), std::string::npos);
}

// A pack cut short inside a texture record: the stream ends, the read fails, nothing is stored.
TEST_F(LoaderTexturesTest, TextureCutShortInThePackStoresNothing) {
    const Bytes whole = PlainTexture(Plain, Sequence(16, 0));
    MainArchiveWriter writer;
    writer.Pack(PackKey, PackWriter()
                             .Record(Filler, Bytes(5, 1))
                             .RawRecord(static_cast<std::uint32_t>(whole.size()), PackMarker, Plain,
                                        Bytes(whole.begin(), whole.begin() + 40))
                             .Take());
    Mount(writer);
    for (const tx::DecodeMode mode : {tx::DecodeMode::Describe, tx::DecodeMode::Full}) {
        ASSERT_TRUE(loader->OpenPack(PackKey));
        tx::DecodeTextureResource(*loader, Plain, mode);
        EXPECT_EQ(tx::Find(Plain), nullptr);
        EXPECT_TRUE(loader->IsExhausted());
        EXPECT_EQ(loader->StopKey(), -1);
        loader->EndLoad();
    }
}

} // namespace
