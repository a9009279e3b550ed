/*
 * Checks the decoder for chains of blocks, each of which has a raw size word, a stored size word
 * that may carry the two-pass flag, and the stored data. ScanBlockChain walks the headers and
 * yields the total raw size without judging the compressed data, so a chain can scan as valid and
 * still fail to decompress. DecompressBlockChain writes to a separate vector, while
 * DecompressBlockChainInPlace replaces the buffer it reads from. Both must leave an empty vector
 * on failure. Inputs are made with BlockChainWriter or, for wrong sizes, with its Raw call.
 */
#include "archive/BlockChain.h"

#include "support/BlockChainWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Karnwick::Testing;
using vur::Archive::DecompressBlockChain;
using vur::Archive::ScanBlockChain;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given, to form the output expected from a chain of several blocks.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One chain mixes all kinds of block, so the decoder has to choose the method anew for each. The
// last block is stored verbatim but has the two-pass flag set, which must not cause it to be
// decompressed.
TEST(BlockChain, DecompressesEveryKindOfBlock) {
    const Bytes text = TextLikeBytes(0x20000, 1);
    const Bytes binary = BinaryLikeBytes(70000, 2);
    const Bytes random = RandomBytes(5000, 3);
    const Bytes tail = TextLikeBytes(777, 4);
    BlockChainWriter writer;
    writer.Lzo(text).Verbatim(random).TwoPass(binary).Verbatim(tail, /*twoPassFlag=*/true).End(5);
    const Bytes chain = writer.Take();

    const auto scan = ScanBlockChain(chain.data(), chain.size());
    ASSERT_TRUE(scan.valid);
    // Works out as 131072 + 5000 + 70000 + 777 = 206849 bytes. The end marker adds nothing.
    EXPECT_EQ(scan.totalRawSize, text.size() + random.size() + binary.size() + tail.size());
    Bytes out;
    ASSERT_TRUE(DecompressBlockChain(chain.data(), chain.size(), out));
    EXPECT_EQ(out, Concat({text, random, binary, tail}));
}

TEST(BlockChain, WholeResourcesRoundTrip) {
    // 440009 bytes in all, so at least four blocks are needed with a limit of 131072 each, and the
    // content changes character along the way.
    const Bytes resource = Concat({TextLikeBytes(300000, 5), RandomBytes(140000, 6), BinaryLikeBytes(9, 7)});
    for (const BlockKind kind : {BlockKind::Verbatim, BlockKind::Lzo, BlockKind::TwoPass}) {
        const Bytes chain = BlockChainWriter::Chain(resource, kind);
        Bytes out;
        ASSERT_TRUE(DecompressBlockChain(chain.data(), chain.size(), out));
        EXPECT_EQ(out, resource);
    }
}

// A stored chain with the scan result expected for it. The total is compared only for valid
// chains, so the 0 in the other rows is just a filler.
struct ChainCase {
    const char* name;
    Bytes stored;
    bool valid;
    std::uint32_t total;
};

TEST(BlockChain, ValidityTable) {
    const Bytes four = {1, 2, 3, 4};
    // Hands a fresh writer to the given function and returns the finished bytes, so that a table
    // row can hold a chain in one expression.
    const auto chain = [](auto build) {
        BlockChainWriter writer;
        build(writer);
        return writer.Take();
    };
    const ChainCase cases[] = {
        {"one verbatim block", chain([&](auto& w) { w.Verbatim(four); }), true, 4},
        {"verbatim with the two-pass flag", chain([&](auto& w) { w.Verbatim(four, true); }), true, 4},
        {"largest raw size", chain([](auto& w) { w.Verbatim(Bytes(0x20000, 7)); }), true, 0x20000},
        {"raw size 131073", chain([](auto& w) { w.Verbatim(Bytes(0x20001, 7)); }), false, 0},
        {"zero word then zeros", chain([&](auto& w) { w.Verbatim(four).End(11); }), true, 4},
        {"zero word then a non-zero byte", chain([&](auto& w) { w.Verbatim(four).End(3).Bytes(Bytes{1}); }),
         false, 0},
        {"only a zero word", chain([](auto& w) { w.End(4); }), false, 0},
        {"stored size above raw size", chain([&](auto& w) { w.Raw(3, 4, four); }), false, 0},
        {"stored size 0", chain([&](auto& w) { w.Raw(4, 0, {}); }), false, 0},
        {"stored size past the end", chain([&](auto& w) { w.Raw(8, 5, four); }), false, 0},
        {"three bytes left over", chain([&](auto& w) {
             // Three bytes are too few for another size word, so even zeros are refused here.
             w.Verbatim(four).Bytes(Bytes{0, 0, 0});
         }),
         false, 0},
        {"header cut after the raw size", chain([&](auto& w) {
             // A full raw size word of 4, followed by only the first byte of the stored size.
             w.Verbatim(four).Bytes(Bytes{4, 0, 0, 0, 4});
         }),
         false, 0},
        {"empty", {}, false, 0},
        {"total above 32 bits",
         [] {
             BlockChainWriter w;
             // 32769 blocks of 131072 bytes claim 4295098368 bytes, which is 131072 more than
             // 2^32. A 32-bit sum would wrap round to a harmless-looking 131072, so the scan has
             // to notice the overflow. One stored byte per block keeps the input small.
             for (int i = 0; i < 32769; ++i)
                 w.Raw(0x20000, 1, Bytes{0});
             return w.Take();
         }(),
         false, 0},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scan = ScanBlockChain(c.stored.data(), c.stored.size());
        EXPECT_EQ(scan.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(scan.totalRawSize, c.total);
        }
    }
    // A null pointer is refused even though the length given is not zero.
    EXPECT_FALSE(ScanBlockChain(nullptr, 8).valid);
}

TEST(BlockChain, DamagedLzoDataFailsWithAnEmptyOutput) {
    const Bytes text = TextLikeBytes(20000, 8);
    BlockChainWriter writer;
    writer.Verbatim(text).Lzo(text);
    Bytes chain = writer.Take();
    chain[chain.size() - 2] = 0x55; // inside the end marker of the LZO block
    // The scan still accepts the chain because sizes and headers are intact.
    ASSERT_TRUE(ScanBlockChain(chain.data(), chain.size()).valid);
    Bytes out = {1, 2, 3};
    // The verbatim block in front decodes without trouble before the second one fails, and those
    // 20000 bytes must be discarded as well.
    EXPECT_FALSE(DecompressBlockChain(chain.data(), chain.size(), out));
    EXPECT_TRUE(out.empty());
}

TEST(BlockChain, BlockMustProduceExactlyItsRawSize) {
    const Bytes text = TextLikeBytes(5000, 9);
    const Bytes packed = Lzo1xCompressStream(text);
    // The stream decodes to 5000 bytes, so the declared size is one too small and then one too
    // large. Overrunning the block and falling short of it are both errors.
    for (const std::uint32_t raw : {4999u, 5001u}) {
        BlockChainWriter writer;
        writer.Raw(raw, static_cast<std::uint32_t>(packed.size()), packed);
        const Bytes chain = writer.Take();
        Bytes out;
        EXPECT_FALSE(DecompressBlockChain(chain.data(), chain.size(), out)) << raw;
        EXPECT_TRUE(out.empty());
    }
}

TEST(BlockChain, TwoPassFirstPassLimitedToOneBlock) {
    // The first pass of a two-pass block may produce at most 131072 bytes.
    // The stored data decompresses to 131073 bytes in its first pass.
    const Bytes stored = Lzo1xCompressStream(Bytes(0x20001, 'q'));
    // Exactly one block in size, with the same limit passed below as the raw size.
    Bytes out(0x20000);
    EXPECT_FALSE(vur::Archive::DecompressBlock(
        stored.data(), static_cast<std::uint32_t>(stored.size()) | vur::Archive::TwoPassFlag, out.data(),
        0x20000));
    // Within the limit the same route works.
    const Bytes fits = TextLikeBytes(0x20000, 10);
    // Compressed twice, so the first pass turns twice back into once and the second turns that
    // into the text. The limit applies to the size of once, the intermediate result.
    const Bytes once = Lzo1xCompressStream(fits);
    const Bytes twice = Lzo1xCompressStream(once);
    ASSERT_TRUE(vur::Archive::DecompressBlock(
        twice.data(), static_cast<std::uint32_t>(twice.size()) | vur::Archive::TwoPassFlag, out.data(),
        0x20000));
    EXPECT_EQ(out, fits);
}

// Decoding in place shares one buffer between input and output, so output must never overwrite
// input that is still unread. The cases vary the order of blocks, since how far the output has run
// ahead depends on what came before.
TEST(BlockChain, InPlaceDecodingMatchesACopy) {
    const Bytes text = TextLikeBytes(0x20000, 11);
    const Bytes same(0x20000, 'a'); // shrinks the most, so its output runs far ahead of its input
    const Bytes binary = BinaryLikeBytes(90000, 12);
    const Bytes random = RandomBytes(5000, 13);
    const auto chain = [](auto build) {
        BlockChainWriter writer;
        build(writer);
        return writer.Take();
    };
    const struct {
        const char* name;
        Bytes stored;
    } cases[] = {
        {"verbatim blocks", BlockChainWriter::Chain(Concat({text, random}), BlockKind::Verbatim)},
        {"LZO blocks", BlockChainWriter::Chain(Concat({text, binary, same}), BlockKind::Lzo)},
        {"two-pass blocks", BlockChainWriter::Chain(Concat({binary, text}), BlockKind::TwoPass)},
        {"compressed block first", chain([&](auto& w) { w.Lzo(same).Lzo(text).Verbatim(random); })},
        {"every kind, then a zero-word end", chain([&](auto& w) {
             w.Verbatim(random).Lzo(text).TwoPass(binary).Lzo(same).Verbatim(random).End(9);
         })},
        {"two-pass block last", chain([&](auto& w) { w.Verbatim(random).TwoPass(same); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes copy;
        // The result of the copying decoder serves as the reference for both in-place runs.
        ASSERT_TRUE(DecompressBlockChain(c.stored.data(), c.stored.size(), copy));
        // A buffer that must grow for the shift, and one whose capacity already has room.
        for (const std::size_t spare : {std::size_t{0}, c.stored.size() + copy.size()}) {
            Bytes buffer;
            buffer.reserve(c.stored.size() + spare);
            // Assigning into the reserved vector keeps its capacity; constructing the buffer from
            // c.stored would lose the spare room that this run is meant to have.
            buffer = c.stored;
            ASSERT_TRUE(vur::Archive::DecompressBlockChainInPlace(buffer)) << spare;
            EXPECT_EQ(buffer, copy) << spare;
        }
    }
}

TEST(BlockChain, InPlaceFailuresLeaveAnEmptyBuffer) {
    const Bytes text = TextLikeBytes(20000, 14);
    BlockChainWriter writer;
    writer.Verbatim(text).Lzo(text);
    Bytes damaged = writer.Take();
    damaged[damaged.size() - 2] = 0x55;
    // A chain with damaged data, five bytes that can't hold the two size words of a header, and no
    // input at all. The loop variable is a copy because the decoder modifies its argument.
    for (Bytes buffer : {damaged, Bytes{1, 2, 3, 4, 5}, Bytes{}}) {
        EXPECT_FALSE(vur::Archive::DecompressBlockChainInPlace(buffer));
        EXPECT_TRUE(buffer.empty());
    }
}

} // namespace
