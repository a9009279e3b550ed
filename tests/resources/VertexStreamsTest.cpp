// Splitting stored interleaved vertices into attribute arrays, per vertex format, and the refusals.
#include "resources/VertexStreams.h"

#include "support/VertexStreamWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Engine::Render::ConvertVertexStream;
using Engine::Render::VertexStreams;
using namespace Karnwick::Testing;

// Positions and texture coordinates are in each format and take 12 + 8 = 20 bytes. Normals add 12,
// skin adds 20 (four 16-bit indices and three float weights) and the extra vector adds 12, so
// format 7 with all of them needs 64.
struct FormatCase {
    std::uint32_t format;
    std::uint32_t minimumStride;
    bool normals;
    bool skin;
    bool extra;
};

const FormatCase Formats[] = {
    {0, 20, false, false, false}, {1, 20, false, false, false}, {2, 32, true, false, false},
    {3, 52, true, true, false},   {4, 32, true, false, false},  {5, 32, true, false, false},
    {6, 44, true, false, true},   {7, 64, true, true, true},    {8, 44, true, false, true},
    {16, 44, true, false, true},
};

// A refusal must leave nothing half filled: the valid mark is clear and all six arrays are empty.
void ExpectEmpty(const VertexStreams& s, const char* what) {
    EXPECT_EQ(s.valid, 0) << what;
    EXPECT_TRUE(s.positions.empty() && s.normals.empty() && s.textureCoordinates.empty() &&
                s.skinIndices.empty() && s.skinWeights.empty() && s.extraVectors.empty())
        << what;
}

TEST(VertexStreams, EveryFormatSplitsItsAttributesAtTheMinimumAndALongerStride) {
    const std::vector<StreamVertex> vertices = SampleStreamVertices(3);
    // The longer stride leaves 9 unused bytes after each vertex, so with format 0 the second
    // vertex starts at 29, not 20. A reader that steps by the attribute sizes instead of the
    // stride fails here.
    for (const FormatCase& f : Formats)
        for (const std::uint32_t stride : {f.minimumStride, f.minimumStride + 9}) {
            SCOPED_TRACE(testing::Message() << "format " << f.format << " stride " << stride);
            const std::vector<std::uint8_t> bytes = VertexStreamBytes(f.format, vertices, stride);
            const VertexStreams s = ConvertVertexStream(f.format, 3, stride, bytes);
            ASSERT_EQ(s.valid, 1);
            EXPECT_EQ(s.positions, (std::vector<float>{0, 0, 0.5f, 1, 2, 3.5f, 2, 4, 6.5f}));
            EXPECT_EQ(s.textureCoordinates, (std::vector<float>{0, 1, 0.25f, 0.75f, 0.5f, 0.5f}));
            EXPECT_EQ(s.normals.size(), f.normals ? 9u : 0u);
            if (f.normals)
                EXPECT_EQ(s.normals[8], 1.0f);
            if (f.skin) {
                EXPECT_EQ(s.skinIndices,
                          (std::vector<std::uint16_t>{0, 3, 7, 0xFFFF, 3, 3, 7, 0xFFFF, 6, 3, 7, 0xFFFF}));
                // Each vertex has four indices but three weights, so element 4 is the second
                // weight of the second vertex.
                EXPECT_EQ(s.skinWeights.size(), 9u);
                EXPECT_EQ(s.skinWeights[4], 0.25f);
            } else {
                EXPECT_TRUE(s.skinIndices.empty());
                EXPECT_TRUE(s.skinWeights.empty());
            }
            const std::vector<float> extra =
                f.extra ? std::vector<float>{1, 0, 0, 1, 0, 0, 1, 0, 0} : std::vector<float>{};
            EXPECT_EQ(s.extraVectors, extra);
        }
}

TEST(VertexStreams, RefusedInputsGiveAnInvalidEmptyResult) {
    const std::vector<StreamVertex> vertices = SampleStreamVertices(2);
    for (const FormatCase& f : Formats) {
        SCOPED_TRACE(testing::Message() << "format " << f.format);
        // Two vertices at the minimum stride fill the bytes exactly, so being short by a single
        // byte is enough to refuse; for format 0 the last call passes 39 of 40 bytes.
        const std::vector<std::uint8_t> bytes = VertexStreamBytes(f.format, vertices, f.minimumStride);
        ExpectEmpty(ConvertVertexStream(f.format, 2, f.minimumStride - 1, bytes), "stride one byte short");
        ExpectEmpty(ConvertVertexStream(f.format, 0, f.minimumStride, bytes), "no vertices");
        ExpectEmpty(ConvertVertexStream(f.format, 3, f.minimumStride, bytes),
                    "one vertex more than the bytes");
        const std::span<const std::uint8_t> cut(bytes.data(), bytes.size() - 1);
        ExpectEmpty(ConvertVertexStream(f.format, 2, f.minimumStride, cut), "one byte short");
    }
    // 256 bytes hold four vertices at 64, the largest minimum stride in the table, so the format
    // number is the only ground for refusal.
    const std::vector<std::uint8_t> roomy(64 * 4, 0);
    for (const std::uint32_t format : {9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u, 0xFFFFFFFFu})
        ExpectEmpty(ConvertVertexStream(format, 4, 64, roomy), "unknown format");
}

TEST(VertexStreams, ACountTimesStridePastThirtyTwoBitsIsRefusedNotWrapped) {
    // 0x10000 x 0x10000 wraps to 0 in 32 bits; 0x4000001 x 64 wraps to 64.
    const std::vector<std::uint8_t> bytes(128, 0);
    ExpectEmpty(ConvertVertexStream(0, 0x10000, 0x10000, bytes), "product 2^32");
    // A 32-bit product would be 64 and fit the 128 bytes, and reading would then run far past
    // their end.
    ExpectEmpty(ConvertVertexStream(7, 0x4000001, 64, bytes), "product 2^32 + 64");
    // The product here is 2^64 - 2^33 + 1, which still fits in an unsigned 64-bit integer, so
    // widening the factors before multiplying is enough.
    ExpectEmpty(ConvertVertexStream(7, std::numeric_limits<std::uint32_t>::max(),
                                    std::numeric_limits<std::uint32_t>::max(), bytes),
                "largest product");
}

} // namespace
