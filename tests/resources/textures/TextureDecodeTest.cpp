/*
 * Feeds hand-built texture resources to the decoder and checks the record that ends up in the
 * store. Decode puts the bytes into an in-memory reader, runs the decoder and returns what the
 * store holds for the key, so a refused resource shows as a null pointer. The table from
 * DecodeCases serves two tests: one compares fields, pixels and log lines, the other replays the
 * resources cut short or with changed bytes. Later tests follow references, animations, shared
 * descriptors and slots through the store and the registry. The last two tests call the pixel and
 * level-size helpers without the fixture.
 */
#include "resources/textures/PixelFormats.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"

#include "core/Log.h"
#include "support/TempFolder.h"
#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t DecodedKey = 0x12340001;

class TextureDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every line is flushed at once: the fake clock moves two seconds per write.
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::ResetRegistry();
        // Shared descriptors are cleared by a call of their own, next to the store and the
        // registry, so that none is carried from one test to the next.
        tx::ClearSharedDescriptors();
    }
    void TearDown() override {
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
        tx::ClearSharedDescriptors();
        Engine::Log::Close();
        // The clock function captures this test object, so it is taken out before the object is
        // destroyed.
        Engine::Log::SetClockForTesting({});
    }
    // Files the resource under the key, decodes it and returns the stored record, or null when
    // nothing was stored. The store owns the record, so the pointer must not be used after
    // ClearStore or after a decode that replaces it. The key here may differ from the one written
    // inside the resource.
    const tx::Texture* Decode(const Bytes& resource, tx::DecodeMode mode = tx::DecodeMode::Full,
                              std::uint32_t key = DecodedKey) {
        reader.resources[key] = resource;
        tx::DecodeTextureResource(reader, key, mode);
        return tx::Find(key);
    }

    TempFolder folder;
    MemoryResourceReader reader;
    // Fake time in nanoseconds, moved on by the clock function set above.
    std::int64_t now = 0;
};

// The last header field is 0, so no font descriptor is named. The header is 36 bytes long, which
// is why warnings about the payload give the cursor 0x24.
Bytes Resource(std::uint8_t type, std::uint8_t format, std::uint16_t w, std::uint16_t h, const Bytes& payload,
               std::uint16_t flags = 0) {
    return TextureResource({DecodedKey, type, format, flags, w, h, 0}, payload);
}

// Writes each colour with its lowest byte first, the order in which decoded pixels are stored:
// 0xFF302010 becomes 10 20 30 FF.
Bytes Le32(std::initializer_list<std::uint32_t> colours) {
    Bytes out;
    for (std::uint32_t c : colours)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
    return out;
}

struct DecodeCase {
    const char* name;
    Bytes resource;
    bool stored;
    std::uint32_t width = 0, height = 0, pixelKind = 0, mipCount = 1;
    Bytes pixels; // checked when not empty
    // Null means that the log is not compared for this case.
    const char* warning = nullptr;
};

DecodeCase Good(const char* name, Bytes resource, std::uint32_t w, std::uint32_t h, std::uint32_t kind,
                std::uint32_t mips, Bytes pixels = {}) {
    return DecodeCase{name, std::move(resource), true, w, h, kind, mips, std::move(pixels), nullptr};
}

// Without a warning text the case shows just that nothing is stored, not what is logged.
DecodeCase Bad(const char* name, Bytes resource, const char* warning = nullptr) {
    return DecodeCase{name, std::move(resource), false, 0, 0, 0, 1, {}, warning};
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    const Bytes bgr = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    cases.push_back(Good("bitmap 24-bit", Resource(1, 0, 2, 1, BitmapPayload(2, 2, 1, 24, 0, 0, {}, bgr)), 2,
                         1, 0, 1, Le32({0xFF302010, 0xFF605040})));
    {
        // The map's two entries of 16 bits take up 4 bytes in front of the pixels. They must be
        // skipped even though they are not used; otherwise the first pixel would start with 00 80
        // FF instead of 11 11 11.
        const Bytes map16 = {0x00, 0x80, 0xFF, 0xFF};
        Bytes data(12, 0x11);
        cases.push_back(Good("bitmap 24-bit ignores a 16-bit colour map",
                             Resource(1, 0, 2, 2, BitmapPayload(2, 2, 2, 24, 2, 16, map16, data)), 2, 2, 0, 1,
                             Le32({0xFF111111, 0xFF111111, 0xFF111111, 0xFF111111})));
    }
    {
        // Index 1 gives bytes 4, 5, 6 and index 0 gives 1, 2, 3, both made opaque. Index 7 lies
        // past the two entries and gives a zero word, so its alpha is 0 as well.
        const Bytes map24 = {1, 2, 3, 4, 5, 6};
        cases.push_back(Good("bitmap 8-bit through a colour map, index past it black",
                             Resource(1, 0, 3, 1, BitmapPayload(1, 3, 1, 8, 2, 24, map24, Bytes{1, 0, 7})), 3,
                             1, 0, 1, Le32({0xFF060504, 0xFF030201, 0})));
    }
    // The grey byte is copied into all three colours and the alpha is set to 255.
    cases.push_back(Good("bitmap 8-bit grey",
                         Resource(1, 0, 2, 1, BitmapPayload(3, 2, 1, 8, 0, 0, {}, Bytes{0, 0x80})), 2, 1, 0,
                         1, Le32({0xFF000000, 0xFF808080})));
    // In a packet byte the high bit means repeat and the low seven bits hold the count less one:
    // 0x81 is a repeat of 1 + 1 = 2 pixels.
    cases.push_back(Good("run-length repeat 0x81 writes the pixel twice",
                         Resource(1, 0, 2, 1, BitmapPayload(10, 2, 1, 32, 0, 0, {}, Bytes{0x81, 1, 2, 3, 4})),
                         2, 1, 0, 1, Le32({0x04030201, 0x04030201})));
    // With the high bit clear the packet holds literal pixels, here 2 + 1 = 3 of them.
    cases.push_back(Good("run-length literal packet",
                         Resource(1, 0, 3, 1, BitmapPayload(10, 3, 1, 8, 0, 0, {}, Bytes{0x02, 1, 2, 3})), 3,
                         1, 0, 1, Le32({0xFF010101, 0xFF020202, 0xFF030303})));
    // 0x82 asks for 2 + 1 = 3 pixels where the image has room for 2. The packet is not cut to fit;
    // the whole bitmap is refused.
    cases.push_back(Bad("run-length packet past the output",
                        Resource(1, 0, 2, 1, BitmapPayload(10, 2, 1, 8, 0, 0, {}, Bytes{0x82, 1})),
                        "[warn] Texture 12340001: malformed Retail type-1 bitmap payload"));
    // 0x03 announces four literal pixels of one byte, but just two bytes follow.
    cases.push_back(Bad("run-length packet past the input",
                        Resource(1, 0, 4, 1, BitmapPayload(10, 4, 1, 8, 0, 0, {}, Bytes{0x03, 1, 2})),
                        "[warn] Texture 12340001: malformed Retail type-1 bitmap payload"));
    // A map of two entries with 0 bits each has no usable entry size.
    cases.push_back(Bad("colour-map length without entry bits",
                        Resource(1, 0, 1, 1, BitmapPayload(1, 1, 1, 8, 2, 0, {}, Bytes{0})),
                        "[warn] Texture 12340001: malformed Retail type-1 bitmap payload"));
    // 65535 entries of 4 bytes would take 262140 bytes, far more than the payload has.
    cases.push_back(Bad("colour map longer than the payload",
                        Resource(1, 0, 1, 1, BitmapPayload(1, 1, 1, 8, 0xFFFF, 32, {}, Bytes{0}))));
    cases.push_back(Bad("bitmap header cut short", Resource(1, 0, 0, 0, Bytes(17, 0))));
    // The words are 0x801F and 0x03E0. The first has its alpha bit set and blue 31, the second has
    // green 31 and no alpha; a channel of 31 widens to 255.
    cases.push_back(Good("bitmap file 16-bit A1R5G5B5",
                         Resource(2, 48, 2, 1, BitmapFilePayload(2, 1, 16, Bytes{0x1F, 0x80, 0xE0, 0x03})), 2,
                         1, 0, 1, Le32({0xFF0000FF, 0x0000FF00})));
    // The word is 0x4321, with alpha in the top four bits. Each four-bit channel is repeated to
    // fill a byte, so 4, 3, 2, 1 become 44, 33, 22, 11.
    cases.push_back(Good("bitmap file 16-bit A4R4G4B4",
                         Resource(2, 49, 1, 1, BitmapFilePayload(1, 1, 16, Bytes{0x21, 0x43})), 1, 1, 0, 1,
                         Le32({0x44332211})));
    // 2 x 2 pixels of 32 bits need 16 bytes, one more than there are.
    cases.push_back(Bad("bitmap file too short for its pixels",
                        Resource(2, 0, 2, 2, BitmapFilePayload(2, 2, 32, Bytes(15, 0))),
                        "[warn] Texture 12340001: malformed Retail type-2 bitmap payload"));
    cases.push_back(
        Good("raw 32-bit", Resource(6, 16, 1, 1, Bytes{1, 2, 3, 4}), 1, 1, 0, 1, Bytes{1, 2, 3, 4}));
    cases.push_back(
        Good("raw 24-bit", Resource(6, 32, 1, 1, Bytes{1, 2, 3}), 1, 1, 0, 1, Le32({0xFF030201})));
    // Without a palette there are no colours to expand to, so the indices are stored as they are
    // under pixel kind 1; the packed ones below get kind 2 and take half a byte each.
    cases.push_back(Good("raw 8-bit indices stay indices", Resource(6, 64, 2, 2, Bytes{1, 2, 3, 4}), 2, 2, 1,
                         1, Bytes{1, 2, 3, 4}));
    cases.push_back(Good("raw 4-bit indices stay indices", Resource(6, 80, 2, 2, Bytes{0x12, 0x34}), 2, 2, 2,
                         1, Bytes{0x12, 0x34}));
    // Two pixels of 4 bytes need 8 bytes.
    cases.push_back(Bad("raw payload too short", Resource(6, 16, 2, 1, Bytes(7, 0)),
                        "[warn] Texture 12340001: malformed Retail type-6 raw payload"));
    // Format byte 17 gives no pixel depth, so the four bytes, which would be enough for one 32-bit
    // pixel, are still refused.
    cases.push_back(Bad("raw unknown format byte", Resource(6, 17, 1, 1, Bytes(4, 0)),
                        "[warn] Texture 12340001: malformed Retail type-6 raw payload"));
    cases.push_back(Bad("raw size 0", Resource(6, 16, 0, 1, Bytes{})));
    // An empty payload is valid for this type and gives a 128 x 128 texture, whatever the size in
    // the header.
    cases.push_back(Good("procedural default", Resource(5, 0, 0, 0, Bytes{}), 128, 128, 0, 1));
    // The first word is the size of the descriptor including itself: 4 + 1 + 1 + 2 + 2 + 2 = 12.
    // Width and height come from the descriptor, as the header has 0 for both.
    cases.push_back(Good("procedural ripples 16 x 16",
                         Resource(5, 0, 0, 0, ByteWriter().U32(12).U8(1).U8(0).U16(16).U16(16).U16(1).Take()),
                         16, 16, 0, 1));
    // The descriptor is complete and its declared size is right, so the size of 8 x 8 is what gets
    // it refused.
    cases.push_back(
        Bad("procedural ripples too small",
            Resource(5, 0, 0, 0, ByteWriter().U32(12).U8(0).U8(0).U16(8).U16(8).U16(1).Take()),
            "[warn] Texture 12340001: unsupported or malformed type-5 procedural descriptor at cursor 0x24"));
    // Declares 13 bytes where 12 are present.
    cases.push_back(
        Bad("procedural declared size past the payload",
            Resource(5, 0, 0, 0, ByteWriter().U32(13).U8(0).U8(0).U16(16).U16(16).U16(0).Take())));
    {
        // DXT1 takes 8 bytes for a block of 4 x 4 pixels. The 16 x 16 level needs 128 bytes, and
        // the other four levels are each stored as 8 x 8 in 32 bytes, 256 in all. The bytes count
        // up from 0 to 255, so a level copied from a wrong offset is noticed.
        Bytes stored(256, 0);
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = static_cast<std::uint8_t>(i);
        // The packed form keeps 128 + 32 + 3 * 8 = 184 bytes: the three smallest levels need one
        // block each, taken from the start of their 32 stored bytes.
        Bytes tight;
        tight.insert(tight.end(), stored.begin(), stored.begin() + 128);       // 16 x 16: 4 block rows
        tight.insert(tight.end(), stored.begin() + 128, stored.begin() + 160); // 8 x 8 from a padded 8 x 8
        for (std::size_t level = 0; level < 3; ++level) // 4, 2, 1 from padded 8 x 8: one block each
            tight.insert(tight.end(), stored.begin() + 160 + 32 * level, stored.begin() + 168 + 32 * level);
        cases.push_back(Good("level chain DXT1 16 x 16 with 5 levels",
                             LevelChainResource(DecodedKey, 1, 5, 16, 16, 5, 0, stored), 16, 16, 5, 5,
                             tight));
        cases.push_back(Bad("level chain DXT1 one byte short",
                            LevelChainResource(DecodedKey, 1, 5, 16, 16, 5, 0, Bytes(255, 0))));
        // One byte too many is accepted, unlike one too few in the case above.
        cases.push_back(Good("level chain DXT1 one byte long",
                             LevelChainResource(DecodedKey, 1, 5, 16, 16, 5, 0, Bytes(257, 0)), 16, 16, 5,
                             5));
    }
    {
        // 4 x 4 indices of half a byte are 8 bytes. Format 11 stores them inverted, so 0x0F must
        // come out as 0xF0; after that the record is an ordinary 4-bit one of kind 2.
        Bytes stored = {0x00, 0x0F, 0xF0, 0xFF, 0x12, 0x34, 0x56, 0x78};
        Bytes inverted;
        for (std::uint8_t b : stored)
            inverted.push_back(static_cast<std::uint8_t>(~b));
        cases.push_back(Good("level chain 4-bit format 11 inverts its bytes",
                             LevelChainResource(DecodedKey, 1, 11, 4, 4, 1, 0, stored), 4, 4, 2, 1,
                             inverted));
    }
    // The 1 x 1 second level is stored padded at 2 x 2.
    cases.push_back(Good("level chain 32-bit with 2 levels",
                         LevelChainResource(DecodedKey, 3, 0, 2, 2, 2, 0, Bytes(16 + 16, 9)), 2, 2, 0, 2,
                         Bytes(20, 9)));
    // A chain with layout version 0 is stored as an empty record with no size and no pixels
    // instead of being refused.
    cases.push_back(Good("level chain layout version 0", LevelChainResource(DecodedKey, 0, 0, 0, 0, 1, 0, {}),
                         0, 0, 0, 1));
    // Format code 13 has no level size, so the 64 bytes present do not help.
    cases.push_back(
        Bad("level chain format code 13", LevelChainResource(DecodedKey, 1, 13, 4, 4, 1, 0, Bytes(64, 0))));
    cases.push_back(
        Bad("level chain size 0", LevelChainResource(DecodedKey, 1, 0, 0, 4, 1, 0, Bytes(64, 0))));
    {
        // An 8-bit chain carries a palette key. There are no pixels behind it, so dropping two
        // bytes cuts into the key itself.
        Bytes cut = LevelChainResource(DecodedKey, 1, 1, 4, 4, 1, 7, {});
        cut.resize(cut.size() - 2);
        cases.push_back(Bad("level chain 8-bit palette key cut off", cut));
    }
    {
        // An 8 x 8 DXT1 plane has 4 blocks of 8 bytes, 32 in all. Format 12 stores two such
        // planes, and the record keeps the first one as plain DXT1; the 0xBB bytes must not
        // appear.
        Bytes planes(64, 0xAA);
        std::fill(planes.begin() + 32, planes.end(), 0xBB);
        cases.push_back(Good("level chain two DXT1 planes",
                             LevelChainResource(DecodedKey, 1, 12, 8, 8, 1, 0, planes), 8, 8, 5, 1,
                             Bytes(32, 0xAA)));
    }
    cases.push_back(Bad("shorter than the header", Bytes(35, 0)));
    // Apart from the key the resource is valid, so the mismatch alone has to stop it.
    cases.push_back(
        Bad("first word is another key", TextureResource({DecodedKey + 1, 6, 16, 0, 1, 1, 0}, Bytes(4, 0))));
    cases.push_back(Bad("type 3 is not decoded", Resource(3, 16, 1, 1, Bytes(4, 0))));
    return cases;
}

TEST_F(TextureDecodeTest, EveryTypeDecodesOrFailsCleanly) {
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        // All cases use the same key, and a full decode skips a key that is already stored, so
        // without this the later cases would see the first record.
        tx::ClearStore();
        // The log grows over all cases. Remembering its length lets each case search just the
        // lines it added itself.
        const std::size_t logBefore = ReadLog().size();
        const tx::Texture* record = Decode(c.resource);
        // Stops the test on a mismatch, since the checks below would otherwise go through a null
        // record.
        ASSERT_EQ(record != nullptr, c.stored);
        const std::string log = ReadLog().substr(logBefore);
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
        if (!record)
            continue;
        EXPECT_EQ(record->width, c.width);
        EXPECT_EQ(record->height, c.height);
        EXPECT_EQ(record->pixelKind, c.pixelKind);
        EXPECT_EQ(record->mipCount, c.mipCount);
        // Both low bits of origin are set after a full decode of the extended form; other bits may
        // be added, as for procedural textures.
        EXPECT_EQ(record->origin & 0x03, 0x03);
        if (!c.pixels.empty()) {
            EXPECT_EQ(record->pixels, c.pixels);
        }
    }
}

// Every prefix and many single-byte corruptions of every fixture decode or fail without reading out of
// bounds (checked under the asan preset).
TEST_F(TextureDecodeTest, DamagedResourcesNeverReadOutOfBounds) {
    // The decodes below run without an open log. TearDown calls Close once more, so closing twice
    // has to be allowed.
    Engine::Log::Close();
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        // Lengths run from 0 to the full size, so every possible cut is tried, including those
        // inside the header.
        for (std::size_t length = 0; length <= c.resource.size(); ++length) {
            tx::ClearStore();
            Decode(Bytes(c.resource.begin(), c.resource.begin() + static_cast<std::ptrdiff_t>(length)));
        }
        // Starts right behind the 36-byte header, where the sizes, counts and packet bytes of the
        // payload are, and stops at 120 to limit the work for long pixel data.
        for (std::size_t at = 36; at < c.resource.size() && at < 120; ++at) {
            // Zero, the largest value with a clear high bit and all bits set push a count or size
            // to its extremes; in a run-length packet byte 0x7F asks for 128 literal pixels and
            // 0xFF for 128 repeats.
            for (std::uint8_t value : {0x00, 0x7F, 0xFF}) {
                Bytes damaged = c.resource;
                damaged[at] = value;
                tx::ClearStore();
                Decode(damaged);
            }
        }
    }
}

TEST_F(TextureDecodeTest, PlainFormTakesTypeFromTheHeaderWordAndDecodesInFull) {
    Bytes resource = PlainTextureHeader(DecodedKey, 6, 0, 1, 1).Take();
    // Plain-form raw textures have format byte 0, which has no depth: a bitmap file instead.
    resource = PlainTextureHeader(DecodedKey, 2, 0x08, 1, 1)
                   .Bytes(BitmapFilePayload(1, 1, 32, Bytes{1, 2, 3, 4}))
                   .Take();
    // Describe would normally leave out the pixels, but the plain form is decoded in full in this
    // mode too, so the pixels are there afterwards. The format byte 16 is the one used for 32-bit
    // pixels.
    const tx::Texture* record = Decode(resource, tx::DecodeMode::Describe);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 2);
    EXPECT_EQ(record->origin, 1);
    EXPECT_EQ(record->flagWord, 0x08);
    EXPECT_EQ(record->formatByte, 16);
    EXPECT_EQ(record->pixels, (Bytes{1, 2, 3, 4}));
}

TEST_F(TextureDecodeTest, DescribeStoresAPlaceholderAndCompleteReplacesIt) {
    const Bytes resource = Resource(6, 16, 1, 1, Bytes{1, 2, 3, 4}, 0x0C);
    const tx::Texture* described = Decode(resource, tx::DecodeMode::Describe);
    ASSERT_NE(described, nullptr);
    // Origin 5 marks the record as described but not decoded. Completing it gives origin 2, so the
    // two states can be told apart without looking at the pixels.
    EXPECT_EQ(described->origin, 5);
    EXPECT_EQ(described->flagWord, 6); // low bits 4 without 0x40 or 0x200
    EXPECT_TRUE(described->pixels.empty());
    // Replaces the stored record, so the pointer from the first call is not used again below.
    const tx::Texture* completed = Decode(resource, tx::DecodeMode::Complete);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->origin, 2);
    EXPECT_EQ(completed->pixels, (Bytes{1, 2, 3, 4}));
    // Complete skips keys that were never described; full skips stored keys.
    EXPECT_EQ(Decode(resource, tx::DecodeMode::Complete, DecodedKey + 5), nullptr);
    // The record is stored by now. Clearing the read counts shows that a full decode of it does
    // not even ask the reader.
    reader.reads.clear();
    Decode(resource, tx::DecodeMode::Full);
    EXPECT_EQ(reader.reads[DecodedKey], 0);
}

TEST_F(TextureDecodeTest, LevelChainDescribedWithoutPixels) {
    const tx::Texture* record =
        Decode(LevelChainResource(DecodedKey, 1, 7, 8, 8, 1, 0, Bytes(32, 1)), tx::DecodeMode::Describe);
    ASSERT_NE(record, nullptr);
    // The 32 bytes of pixels in the resource are left out, while the kind and format byte are
    // already filled in from the chain's format code.
    EXPECT_EQ(record->origin, 1);
    EXPECT_EQ(record->pixelKind, 7u);
    EXPECT_EQ(record->formatByte, 128);
    EXPECT_TRUE(record->pixels.empty());
}

TEST_F(TextureDecodeTest, ReferencesToEachOtherDecodeBothOnce) {
    const std::uint32_t a = 0x1000, b = 0x2000;
    // Three words follow the header, and the third names the other texture. Decoding a leads to b,
    // which leads back to a; one read of each shows that the second visit to a ends there instead
    // of going round again.
    reader.resources[a] = TextureHeader({a, 7, 0, 0, 4, 4, 0}).U32(0).U32(0).U32(b).Take();
    reader.resources[b] = TextureHeader({b, 7, 0, 0, 4, 4, 0}).U32(0).U32(0).U32(a).Take();
    tx::DecodeTextureResource(reader, a, tx::DecodeMode::Full);
    ASSERT_NE(tx::Find(a), nullptr);
    ASSERT_NE(tx::Find(b), nullptr);
    EXPECT_EQ(reader.reads[a], 1);
    EXPECT_EQ(reader.reads[b], 1);
    EXPECT_EQ(tx::Find(a)->referenceKey, b);
    EXPECT_EQ(tx::Find(a)->referenceKind, 2u);
    // Both records exist, but following the references never reaches real pixels, so Resolve gives
    // null instead of looping.
    EXPECT_EQ(tx::Resolve(a), nullptr);
}

TEST_F(TextureDecodeTest, ReferenceResourceSizes) {
    struct Case {
        Bytes tail;
        std::uint32_t palette, reference, kind;
    } cases[] = {
        {Bytes(4, 0), 0xFFFFFFFF, 0xFFFFFFFF, 2},
        {ByteWriter().U32(0x55).U32(0x66).Take(), 0x66, 0x55, 1},
        {ByteWriter().U32(0x55).U32(0xFFFFFFFF).U32(0x77).Take(), 0xFFFFFFFF, 0x77, 2},
    };
    for (const Case& c : cases) {
        tx::ClearStore();
        const tx::Texture* record = Decode(Resource(7, 0, 4, 4, c.tail), tx::DecodeMode::Describe);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->paletteKey, c.palette);
        EXPECT_EQ(record->referenceKey, c.reference);
        EXPECT_EQ(record->referenceKind, c.kind);
    }
}

TEST_F(TextureDecodeTest, AnimationStoresFramesAndDecodesThem) {
    reader.resources[0x10] = TextureResource({0x10, 6, 16, 0, 1, 1, 0}, Bytes{1, 1, 1, 1});
    reader.resources[0x11] = TextureResource({0x11, 6, 16, 0, 1, 1, 0}, Bytes{2, 2, 2, 2});
    // Six bytes are skipped, then comes the frame count 3, then a key and a 16-bit duration for
    // each frame. The last frame names the animation itself, so decoding the frames must not start
    // the same decode again.
    const Bytes payload =
        ByteWriter().Fill(6).U8(3).U32(0x10).U16(4).U32(0x11).U16(5).U32(DecodedKey).U16(6).Take();
    const tx::Texture* record = Decode(Resource(9, 0, 1, 1, payload));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->origin, 0x23);
    const auto& frames = tx::AnimationFrames(DecodedKey);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].textureKey, 0x11u);
    EXPECT_EQ(frames[1].duration, 5);
    EXPECT_NE(tx::Find(0x10), nullptr);
    EXPECT_NE(tx::Find(0x11), nullptr);
    // An animation resolves to its first frame.
    EXPECT_EQ(tx::Resolve(DecodedKey)->key, 0x10u);
    tx::ClearStore();
    // The last duration lacks a byte. The two complete frames before it do not save the resource;
    // nothing is stored.
    EXPECT_EQ(Decode(Resource(9, 0, 1, 1, Bytes(payload.begin(), payload.end() - 1))), nullptr);
}

TEST_F(TextureDecodeTest, SharedDescriptorRegistersItsReference) {
    reader.resources[0x99] = TextureResource({0x99, 6, 16, 0, 1, 1, 0}, Bytes{1, 1, 1, 1});
    ByteWriter w;
    // The block is 16 + 32 + 4 + 12 = 64 bytes long. The word at offset 8 is the referenced
    // texture key.
    w.U32(1).U32(2).U32(0x99).U32(0x0000ABCD).Fill(32).U32(0x12345678).Fill(12);
    const tx::Texture* record = Decode(Resource(4, 0, 1, 1, w.Take()));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->sharedDescriptor, nullptr);
    EXPECT_EQ(record->referenceKey, 0x99u);
    const tx::Slot* slot = tx::FindSlotByKey(0x99);
    ASSERT_NE(slot, nullptr);
    // The descriptor holds one reference to the slot it registered for its texture.
    EXPECT_EQ(tx::ReferenceCount(slot->state), 1u);
    // The upper half of the word at offset 12 is replaced by the slot index, while the lower half
    // keeps 0xABCD from the resource. The word at offset 48, which was 0x12345678, is cleared.
    EXPECT_EQ(tx::LoadU32(record->sharedDescriptor->data() + 12),
              static_cast<std::uint32_t>(slot->index) << 16 | 0xABCD);
    EXPECT_EQ(tx::LoadU32(record->sharedDescriptor->data() + 48), 0u);
    EXPECT_NE(tx::Find(0x99), nullptr);
    EXPECT_EQ(tx::Resolve(DecodedKey), tx::Find(0x99));

    // Header-only resources get the default block; short payloads are refused.
    const tx::Texture* plain = Decode(Resource(4, 0, 1, 1, {}), tx::DecodeMode::Full, 0x4444);
    EXPECT_EQ(plain, nullptr); // the resource names DecodedKey, not 0x4444
    reader.resources[0x4444] = TextureResource({0x4444, 4, 0, 0, 1, 1, 0}, {});
    tx::DecodeTextureResource(reader, 0x4444, tx::DecodeMode::Full);
    ASSERT_NE(tx::Find(0x4444), nullptr);
    EXPECT_EQ(tx::LoadU32(tx::Find(0x4444)->sharedDescriptor->data()), 0xC0DE1999u);
    // The default block refers to no texture, so the slot half of this word is 0xFFFF, the value
    // for no slot.
    EXPECT_EQ(tx::LoadU32(tx::Find(0x4444)->sharedDescriptor->data() + 12), 0xFFFF0000u);
    // 63 bytes are one short of the 64-byte block, so this is refused and logged, while an empty
    // payload above was accepted.
    reader.resources[0x4445] = TextureResource({0x4445, 4, 0, 0, 1, 1, 0}, Bytes(63, 0));
    tx::DecodeTextureResource(reader, 0x4445, tx::DecodeMode::Full);
    EXPECT_EQ(tx::Find(0x4445), nullptr);
    EXPECT_NE(
        ReadLog().find("[warn] Texture 00004445: malformed Retail type-4 shared descriptor at cursor 0x24"),
        std::string::npos);
}

TEST_F(TextureDecodeTest, FontDescriptorNamedByTheHeader) {
    const FontDescGlyph glyphs[] = {{65, 0.0f, 0.0f, 0.5f, 0.25f}};
    reader.resources[0x777] = FontDescriptorResource(glyphs, {}, false);
    // The last header field names the font descriptor by its key, and the decoder fetches it
    // through the same reader.
    const Bytes resource = TextureResource({DecodedKey, 6, 16, 0x40, 8, 8, 0x777}, Bytes(8 * 8 * 4, 0xFF));
    const tx::Texture* record = Decode(resource);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->font.valid, 1);
    EXPECT_EQ(record->font.glyphs[65].defined, 1);
    // The glyph runs from 0 to 0.5 across a texture 8 pixels wide: 4 pixels, less the half pixel,
    // gives 3.5. Glyphs are found by character code, here 65.
    EXPECT_FLOAT_EQ(record->font.glyphs[65].advance, 0.5f * 8 - 0.5f);
}

TEST_F(TextureDecodeTest, ProceduralTextureRecordsItsSizeInItsSlot) {
    // The slot has to be registered before the decode, so that there is a place to write the size
    // to.
    const std::uint16_t slot = tx::RegisterKey(DecodedKey, false);
    const tx::Texture* record =
        Decode(Resource(5, 0, 0, 0, ByteWriter().U32(12).U8(1).U8(0).U16(24).U16(16).U16(2).Take()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->origin, 0x23);
    EXPECT_TRUE(record->flagWord & tx::FlagProcedural);
    ASSERT_NE(record->procedural, nullptr);
    EXPECT_EQ(record->procedural->kind, 2u);
    EXPECT_EQ(record->pixels.size(), 24u * 16 * 4);
    // For a procedural texture these two fields hold width and height, 24 and 16, not the index of
    // a palette or of another slot. Code that follows links must not take them for indices.
    EXPECT_EQ(tx::SlotByIndex(slot)->paletteIndex, 24);
    EXPECT_EQ(tx::SlotByIndex(slot)->linkIndex, 16);
    EXPECT_EQ(tx::CurrentStore()->proceduralKeys, std::vector<std::uint32_t>{DecodedKey});
}

TEST_F(TextureDecodeTest, LoadTextureSlotCommitsWhatResolves) {
    reader.resources[DecodedKey] = Resource(6, 16, 1, 1, Bytes{1, 2, 3, 4});
    EXPECT_TRUE(tx::LoadTextureSlot(reader, DecodedKey));
    const tx::Slot* slot = tx::FindSlotByKey(DecodedKey);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->state & tx::SlotLoaded);
    EXPECT_TRUE(slot->state & tx::SlotCommitted);
    EXPECT_TRUE(tx::TextureRegistry().pendingSlots.empty());
    EXPECT_FALSE(tx::LoadTextureSlot(reader, 0x5555));
    // The key without a resource is still registered and stays in the pending index, whereas the
    // texture that loaded was committed and left it.
    EXPECT_EQ(tx::TextureRegistry().pendingSlots.size(), 1u);
}

TEST(PixelConversion, CodesByDepthAndFormatByte) {
    EXPECT_EQ(tx::PixelConversion(8, 0), tx::Conversion::Grey8);
    EXPECT_EQ(tx::PixelConversion(16, 48), tx::Conversion::A1R5G5B5);
    EXPECT_EQ(tx::PixelConversion(16, 49), tx::Conversion::A4R4G4B4);
    EXPECT_EQ(tx::PixelConversion(24, 0), tx::Conversion::Rgb24);
    EXPECT_EQ(tx::PixelConversion(32, 0), tx::Conversion::Argb32);
    EXPECT_FALSE(tx::PixelConversion(4, 0).has_value());
    // The word is 0x7C1F. Its alpha bit is clear, so the colour comes out with alpha 0 and is not
    // made opaque.
    const std::uint8_t a1[] = {0x1F, 0x7C}; // red 31, blue 31, alpha clear
    EXPECT_EQ(tx::ConvertPixel(tx::Conversion::A1R5G5B5, a1), 0x00FF00FFu);
    Bytes out;
    // All the bytes for the row are there, so it is the width of 4097 that is refused. The next
    // call has a valid size but 7 bytes instead of 8.
    EXPECT_FALSE(tx::ConvertPixels(4097, 1, tx::Conversion::Argb32, Bytes(4097 * 4, 0), out));
    EXPECT_FALSE(tx::ConvertPixels(2, 1, tx::Conversion::Argb32, Bytes(7, 0), out));
}

TEST(LevelSizes, StoredSizesAndPadding) {
    // Code 0 takes 4 bytes a pixel, code 2 half a byte and code 1 one byte. Codes 5 and 6 count
    // blocks of 4 x 4 pixels with 8 and 16 bytes each: 16 x 16 has 16 blocks, so 128 bytes. An
    // unknown code or a side of 0 gives size 0.
    EXPECT_EQ(tx::LevelByteSize(0, 4, 4), 64u);
    EXPECT_EQ(tx::LevelByteSize(2, 4, 4), 8u);
    EXPECT_EQ(tx::LevelByteSize(5, 16, 16), 128u);
    EXPECT_EQ(tx::LevelByteSize(6, 8, 8), 64u);
    EXPECT_EQ(tx::LevelByteSize(1, 8, 8), 64u);
    EXPECT_EQ(tx::LevelByteSize(13, 8, 8), 0u);
    EXPECT_EQ(tx::LevelByteSize(0, 0, 8), 0u);
    tx::Texture none;
    // With no levels there is nothing to pack, so empty data succeeds and a byte that belongs to
    // no level is an error.
    none.mipCount = 0;
    Bytes out;
    EXPECT_TRUE(tx::PackMipChain(none, {}, out));
    EXPECT_FALSE(tx::PackMipChain(none, Bytes{1}, out));
    std::uint32_t word = 0;
    EXPECT_FALSE(tx::ReadWordAt(Bytes{1, 2, 3}, 0, word));
    EXPECT_TRUE(tx::ReadWordAt(Bytes{1, 2, 3, 4}, 0, word));
    EXPECT_FALSE(tx::ReadWordAt(Bytes{1, 2, 3, 4}, 1, word));
    // Adding 4 to this offset would wrap round to 3 and pass a simple comparison with the length,
    // so the check must not rely on that sum.
    EXPECT_FALSE(tx::ReadWordAt(Bytes{1, 2, 3, 4}, SIZE_MAX, word));
}

} // namespace
