/*
 * Checks the LZO1X compressor and decompressor against the reference LZO library and against
 * hand-made streams. Generated samples are packed by one side and unpacked by the other, so an
 * error shared by our two halves cannot hide. Further tests reuse an uncleared dictionary, pass
 * empty or null arguments, and feed truncated or altered streams. Random data comes from fixed
 * seeds, so a failure repeats on the next run.
 */
#include "archive/Lzo1x.h"

#include "support/BlockChainWriter.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Karnwick::Testing;
using vur::Archive::Lzo1xDecompress;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
    std::string name;
    Bytes data;
};

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    // The lengths sit around the format's literal-run limits: 3 literals fit in a match's spare
    // bits, 18 in a single length byte, and 238 in the special first byte, so 18/19 and 238/239
    // fall on either side of a change of encoding.
    for (std::size_t n : {1, 2, 3, 4, 13, 14, 15, 18, 19, 40, 238, 239, 300})
        samples.push_back({"text" + std::to_string(n), TextLikeBytes(n, static_cast<std::uint32_t>(n))});
    samples.push_back({"text", TextLikeBytes(200000, 1)});
    samples.push_back({"binary", BinaryLikeBytes(200000, 2)});
    samples.push_back({"random", RandomBytes(70000, 3)});
    samples.push_back({"zeros", Bytes(100000, 0)});
    // Distances across the far range and long literal runs between matches.
    Bytes far = RandomBytes(60000, 4);
    Bytes copy(far.begin(), far.begin() + 5000);
    far.insert(far.end(), copy.begin(), copy.end());
    far.insert(far.end(), 300, 'x');
    Bytes tail = RandomBytes(1000, 5);
    far.insert(far.end(), tail.begin(), tail.end());
    // These 20 bytes start at 60000 + 5000 + 300 + 1000 = 66300, which is 6300 bytes after the
    // copy placed at 60000, so they can be encoded as a match over the random bytes between.
    far.insert(far.end(), copy.begin(), copy.begin() + 20);
    samples.push_back({"far", far});
    // Short periodic patterns (match distances below 8).
    Bytes periodic;
    // The 12-letter pattern repeats abc at distances 3 and 4, and every 997 bytes all letters
    // shift by 0, 1 or 2, which breaks the running match and forces new literals.
    for (int i = 0; i < 50000; ++i)
        periodic.push_back(static_cast<std::uint8_t>("abcabcdabcde"[i % 12] + (i / 997) % 3));
    samples.push_back({"periodic", periodic});
    return samples;
}

// Failures are recorded with EXPECT because ASSERT returns without a value and so cannot be used
// in a function that returns Bytes.
Bytes ReferenceCompress(const Bytes& input, bool best) {
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    // Incompressible input grows, so the buffer has the library's worst-case size: 1600 input
    // bytes get 1600 + 100 + 67 = 1767.
    Bytes out(input.size() + input.size() / 16 + 64 + 3);
    lzo_uint length = out.size();
    std::vector<std::uint8_t> work(best ? LZO1X_999_MEM_COMPRESS : LZO1X_1_MEM_COMPRESS);
    const int result = best ? lzo1x_999_compress(input.data(), input.size(), out.data(), &length, work.data())
                            : lzo1x_1_compress(input.data(), input.size(), out.data(), &length, work.data());
    EXPECT_EQ(result, LZO_E_OK);
    out.resize(length);
    return out;
}

// Returns the bytes that were produced even when decoding failed, so a caller must look at ok
// before it relies on them. The length is checked against the capacity before the resize, which
// would otherwise hide an excessive length by growing the vector.
Bytes Decompress(const Bytes& packed, std::size_t capacity, bool& ok) {
    Bytes out(capacity);
    const auto result = Lzo1xDecompress(packed.data(), packed.size(), out.data(), out.size());
    ok = result.ok;
    EXPECT_LE(result.length, capacity);
    out.resize(result.length);
    return out;
}

TEST(Lzo1x, DecompressesWhatTheReferenceCompressorWrites) {
    for (const Sample& sample : Samples()) {
        for (const bool best : {false, true}) {
            SCOPED_TRACE(sample.name + (best ? " (999)" : " (1)"));
            const Bytes packed = ReferenceCompress(sample.data, best);
            bool ok = false;
            // Exact capacity, and a capacity with room to spare.
            EXPECT_EQ(Decompress(packed, sample.data.size(), ok), sample.data);
            EXPECT_TRUE(ok);
            EXPECT_EQ(Decompress(packed, sample.data.size() + 100, ok), sample.data);
            EXPECT_TRUE(ok);
            // One byte short of the output fails.
            Decompress(packed, sample.data.size() - 1, ok);
            // The calls above left ok true, so this also shows that a failure clears it. For the
            // one-byte sample the capacity here is 0.
            EXPECT_FALSE(ok);
        }
    }
}

TEST(Lzo1x, ReferenceDecompressesWhatOurCompressorWrites) {
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        const Bytes packed = Lzo1xCompressStream(sample.data);
        Bytes out(sample.data.size());
        // The library reads this as the output capacity and overwrites it with the number of bytes
        // produced.
        lzo_uint length = out.size();
        ASSERT_EQ(lzo1x_decompress_safe(packed.data(), packed.size(), out.data(), &length, nullptr),
                  LZO_E_OK);
        out.resize(length);
        EXPECT_EQ(out, sample.data);
        bool ok = false;
        EXPECT_EQ(Decompress(packed, sample.data.size(), ok), sample.data);
        EXPECT_TRUE(ok);
    }
}

TEST(Lzo1x, CompressorIgnoresStaleDictionaryEntries) {
    auto dictionary = std::make_unique<vur::Archive::Lzo1xDictionary>();
    std::mt19937 random(7);
    const Bytes first = TextLikeBytes(100000, 9);
    const Bytes second = BinaryLikeBytes(3000, 10);
    // The dictionary is never cleared between rounds: round 0 packs 3000 bytes over garbage, round
    // 1 packs 100000 bytes, and round 2 packs the 3000 bytes again over entries left by the long
    // input.
    for (int round = 0; round < 3; ++round) {
        // Garbage, then leftovers of a longer input.
        if (round == 0)
            for (auto& entry : *dictionary)
                entry = static_cast<std::uint32_t>(random());
        const Bytes& input = round == 1 ? first : second;
        Bytes out(vur::Archive::Lzo1xCompressBound(input.size()));
        const auto result = vur::Archive::Lzo1xCompress(input.data(), input.size(), out.data(), *dictionary);
        // The compressor leaves the last literals for its caller to write. Both bounds must hold
        // before the count is subtracted from the input's end below.
        ASSERT_LE(result.trailing, input.size());
        ASSERT_GE(result.trailing, 1u);
        // Close the stream as the caller does and check it.
        Bytes literals(input.end() - static_cast<std::ptrdiff_t>(result.trailing), input.end());
        out.resize(result.written);
        Bytes whole = out;
        if (result.trailing <= 3 && result.written > 0) {
            // A match keeps the count of literals that follow it in the low two bits of its
            // next-to-last byte, so up to 3 literals need no length byte of their own.
            whole[whole.size() - 2] |= static_cast<std::uint8_t>(result.trailing);
        } else if (result.trailing <= 18) {
            // A run of 4 to 18 literals is stored as its length minus 3, so 10 literals give the
            // byte 7.
            whole.push_back(static_cast<std::uint8_t>(result.trailing - 3));
        } else {
            // Longer runs start with a zero byte, then one more zero for each further 255. With
            // 300 literals rest is 282, giving 0, 0, 27, which decodes as 255 + 27 + 18 = 300. The
            // loop stops at 255 rather than 0 because a final zero would be read as another
            // extension.
            std::size_t rest = result.trailing - 18;
            whole.push_back(0);
            for (; rest > 255; rest -= 255)
                whole.push_back(0);
            whole.push_back(static_cast<std::uint8_t>(rest));
        }
        whole.insert(whole.end(), literals.begin(), literals.end());
        whole.insert(whole.end(), {0x11, 0, 0});
        bool ok = false;
        EXPECT_EQ(Decompress(whole, input.size(), ok), input);
        EXPECT_TRUE(ok);
    }
}

TEST(Lzo1x, RefusesBadArguments) {
    const Bytes packed = Lzo1xCompressStream(TextLikeBytes(100, 1));
    std::uint8_t out[200];
    EXPECT_FALSE(Lzo1xDecompress(nullptr, 3, out, sizeof out).ok);
    EXPECT_FALSE(Lzo1xDecompress(packed.data(), 0, out, sizeof out).ok);
    EXPECT_FALSE(Lzo1xDecompress(packed.data(), packed.size(), nullptr, 10).ok);
    // The end marker alone is an empty stream, even without an output buffer.
    const std::uint8_t end[] = {0x11, 0, 0};
    const auto empty = Lzo1xDecompress(end, 3, nullptr, 0);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.length, 0u);
}

struct BadStream {
    const char* name;
    Bytes bytes;
};

TEST(Lzo1x, RefusesDamagedStreams) {
    const Bytes good = Lzo1xCompressStream(TextLikeBytes(5000, 3));
    Bytes trailing = good;
    trailing.push_back(0);
    // The end marker is the last three bytes of a stream, so dropping them leaves whole
    // instructions with no terminator.
    Bytes noEnd(good.begin(), good.end() - 3);
    // A first byte above 17 means that many literals less 17: 0x15 announces 4 and 0x16 announces
    // 5. These valid literals lead the decoder to the damaged instruction. In the third case the
    // match reaches back 136 bytes when only 4 have been written.
    const BadStream cases[] = {
        {"bytes after the end marker", trailing},
        {"no end marker", noEnd},
        {"match before the start", {0x15, 'a', 'b', 'c', 'd', 0x7C, 0x10, 0x11, 0, 0}},
        {"literal run past the input", {0x00, 0x00, 0x05, 'a', 'b'}},
        {"extended length never ends", {0x00, 0x00, 0x00, 0x00}},
        {"first-byte literals past the input", {0xFF, 'a', 'b'}},
        {"far match missing its distance", {0x16, 'a', 'b', 'c', 'd', 'e', 0x11, 0x04}},
        {"medium match missing its distance", {0x16, 'a', 'b', 'c', 'd', 'e', 0x21}},
        {"short match missing its distance byte", {0x16, 'a', 'b', 'c', 'd', 'e', 0x40}},
        {"trailing literals past the input", {0x16, 'a', 'b', 'c', 'd', 'e', 0x43, 0x00, 'x'}},
    };
    for (const BadStream& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Four times the size of the longest valid output, so a refusal is not caused merely by
        // lack of room.
        Bytes out(20000);
        EXPECT_FALSE(Lzo1xDecompress(bad.bytes.data(), bad.bytes.size(), out.data(), out.size()).ok);
    }
}

TEST(Lzo1x, TruncatedAndCorruptedInputFailsInsideItsBuffers) {
    for (const Bytes& input : {TextLikeBytes(3000, 4), BinaryLikeBytes(3000, 5)}) {
        const Bytes good = Lzo1xCompressStream(input);
        // Every prefix fails; each is copied into a buffer of its own size so that an over-read shows.
        for (std::size_t n = 1; n < good.size(); ++n) {
            const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
            Bytes out(input.size());
            EXPECT_FALSE(Lzo1xDecompress(prefix.data(), prefix.size(), out.data(), out.size()).ok) << n;
        }
        // Flipped bytes either fail or produce at most the capacity.
        std::mt19937 random(11);
        for (int i = 0; i < 2000; ++i) {
            Bytes damaged = good;
            // The mask lies between 1 and 255, so the chosen byte really changes. Success is not
            // checked, since a changed literal can still decode to a full-length output.
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            Bytes out(input.size());
            const auto result = Lzo1xDecompress(damaged.data(), damaged.size(), out.data(), out.size());
            EXPECT_LE(result.length, out.size());
        }
    }
}

} // namespace
