/*
 * Pins down the three things the variant cache needs from a key: a hash, an equality and order
 * that agree with each other, and a 29-byte record that reads back to the same key. The tests
 * mostly work on encoded records, changing one byte at a time, so the record layout decides which
 * field a change hits. Changing the layout, the hash or the compare order means changing the
 * numbers here as well.
 */
#include "render/dx9/shaders/VertexShaderKey.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include "support/VertexShaderCacheFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Engine::Render::DX9::VertexShaderGenerator;
using Engine::Render::DX9::VertexShaderVariantKey;

// Leaves the other fields at their defaults, so a test shows just what it sets.
VertexShaderVariantKey Key(std::uint8_t transform, std::uint32_t texcoordCount) {
    VertexShaderVariantKey key;
    key.transform = transform;
    key.texcoordCount = texcoordCount;
    return key;
}

// Values worked out by hand from the mixing steps (flags packed into the high word with the mode, the
// light types in the low word, the two counts multiplied by their primes, then the finaliser).
TEST(VertexShaderKeyTest, HashValues) {
    EXPECT_EQ(VertexShaderVariantKey::Hash(VertexShaderVariantKey{}), 0u);
    EXPECT_EQ(VertexShaderVariantKey::Hash(Key(1, 1)), 0x6054B32E20BFE784ull);
    // Sets flags, mode and both counts together. The four light types differ from one another, so
    // mixing them in another order would give another value.
    VertexShaderVariantKey key = Key(1, 6);
    key.texcoordMode = 3;
    key.lighting = 1;
    key.normal = 1;
    key.packedLayout = 1;
    key.lightTypes = {1, 2, 3, 4};
    key.firstLight = 2;
    EXPECT_EQ(VertexShaderVariantKey::Hash(key), 0x1FBC99BE7809C4E7ull);
}

// Every field takes part in equality; the file order compares the flags of the later features first.
TEST(VertexShaderKeyTest, EqualityAndFileOrder) {
    const VertexShaderVariantKey base = Key(1, 1);
    std::vector<VertexShaderVariantKey> changed;
    for (std::size_t byte = 0; byte < 29; ++byte) {
        std::uint8_t record[29];
        Engine::Render::DX9::EncodeVertexShaderCacheRecord(base, record);
        // Flipping the lowest bit turns a 0 into 1 and a 1 into 0, which stays within the range of
        // a flag, a mode, a light type or a count's low byte.
        record[byte] ^= 1;
        VertexShaderVariantKey other;
        VertexShaderGenerator::ParseCacheRecord(record, other);
        // A 1 in one of these bytes makes a count of at least 256, far over the limit of 8, so the
        // record is refused and there is no changed key to compare.
        if (byte == 2 || byte == 3 || byte == 4 || byte == 24 || byte == 25 || byte == 26)
            continue; // the high bytes of the two counts
        EXPECT_FALSE(VertexShaderVariantKey::Equals(base, other)) << "byte " << byte;
        // Two different keys must be ordered one way and not both; otherwise sorting them would
        // not give one fixed file.
        EXPECT_NE(VertexShaderVariantKey::Less(base, other), VertexShaderVariantKey::Less(other, base));
    }
    EXPECT_TRUE(VertexShaderVariantKey::Equals(base, Key(1, 1)));
    EXPECT_FALSE(VertexShaderVariantKey::Less(base, Key(1, 1)));

    VertexShaderVariantKey packed;
    packed.packedLayout = 1;
    VertexShaderVariantKey rich = Key(1, 8);
    rich.lighting = 1;
    rich.texcoordMode = 5;
    EXPECT_TRUE(VertexShaderVariantKey::Less(rich, packed)); // packedLayout is compared first
    // lighting, 0 against 1, settles this before texcoordMode, 1 against 0, is looked at; with the
    // mode first the result would be false.
    VertexShaderVariantKey mode1;
    mode1.texcoordMode = 1;
    VertexShaderVariantKey lit;
    lit.lighting = 1;
    EXPECT_TRUE(VertexShaderVariantKey::Less(mode1, lit)); // texcoordMode is compared last
}

TEST(VertexShaderKeyTest, CacheRecordsRoundTripAndRangesAreChecked) {
    for (const VertexShaderVariantKey& key : Karnwick::Testing::VertexShaderCacheFile::SampleKeys()) {
        std::uint8_t record[29];
        Engine::Render::DX9::EncodeVertexShaderCacheRecord(key, record);
        VertexShaderVariantKey read;
        EXPECT_TRUE(VertexShaderGenerator::ParseCacheRecord(record, read));
        EXPECT_TRUE(VertexShaderVariantKey::Equals(read, key));
    }
    // One byte put into an otherwise valid record, and whether the record is still accepted.
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        bool valid;
    };
    // Pairs such as 8 and 9 at offset 1 sit on both sides of a limit. A 1 at offset 4 or 26 is the
    // top byte of a count, 1 << 24, so the check has to cover the full 32 bits.
    const Case cases[] = {
        {0, 2, false},  {1, 8, true},   {1, 9, false},  {5, 5, true},   {5, 6, false}, {6, 2, false},
        {7, 4, true},   {10, 5, false}, {11, 2, false}, {22, 2, false}, {23, 8, true}, {23, 9, false},
        {26, 1, false}, {27, 2, false}, {28, 2, false}, {4, 1, false},
    };
    for (const Case& c : cases) {
        std::uint8_t record[29];
        Engine::Render::DX9::EncodeVertexShaderCacheRecord(Key(1, 1), record);
        record[c.offset] = c.value;
        VertexShaderVariantKey read;
        EXPECT_EQ(VertexShaderGenerator::ParseCacheRecord(record, read), c.valid)
            << "offset " << c.offset << " value " << int(c.value);
    }
}

} // namespace
