// Seeds of the resource loader's readers: streamed world packs and text groups.
#include "seeds/SeedWriter.h"
#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"

#include <initializer_list>
#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// Serves as both the pack's key and the start world key in each archive below, so the start key
// leads straight to the pack.
constexpr std::uint32_t StreamedPackKey = 0xFF0A0001;
constexpr std::uint32_t TextListTag = 0x6778742E;   // ".txg"
constexpr std::uint32_t BranchListTag = 0x6172622E; // ".bra"

// Record sizes grow from 200 to 200 + 150 * 11 = 1850 bytes, 12300 in all. That is more than the
// largest block size used below, 4096, so the pack does not fit in one block of any variant.
std::vector<std::uint8_t> StreamedPack() {
    PackWriter pack;
    for (std::uint32_t i = 0; i < 12; ++i)
        pack.Record(0x1000 + i, BinaryLikeBytes(200 + 150 * i, i));
    // An empty record closes the pack, covering a key that has no data.
    pack.Record(0x2000, "");
    return pack.Take();
}

// Choice: the game.
void PackStreamSeeds(SeedWriter& out) {
    const std::vector<std::uint8_t> pack = StreamedPack();
    struct Variant {
        const char* name;
        BlockKind kind;
        std::size_t blockSize;
        bool withSize;
    };
    const Variant variants[] = {{"lzo", BlockKind::Lzo, 1000, true},
                                {"two-pass", BlockKind::TwoPass, 4096, true},
                                {"verbatim", BlockKind::Verbatim, 700, true},
                                {"size-from-entry", BlockKind::Lzo, 2048, false}};
    // Every variant wraps the same pack in a fresh archive, so the seeds differ only in block
    // kind, block size and whether the size is written.
    for (const Variant& v : variants) {
        MainArchiveWriter archive;
        archive.Pack(StreamedPackKey, pack, v.kind, v.blockSize, v.withSize);
        archive.StartWorldKey(StreamedPackKey);
        out.Add("pack_stream", v.name, archive.Build(1).bytes, 1);
    }
    BlockChainWriter ended;
    // Both halves are cut at the same rounded-down middle, so a pack of odd length loses no byte.
    ended.Lzo(std::span(pack).first(pack.size() / 2)).Lzo(std::span(pack).subspan(pack.size() / 2)).End(16);
    MainArchiveWriter archive;
    // The chain is built by hand here, so its entry and size are added separately; the size given
    // is the chain's length plus 4.
    archive.Entry(StreamedPackKey, ended.Data())
        .Size(StreamedPackKey, static_cast<std::uint32_t>(ended.Data().size() + 4));
    archive.StartWorldKey(StreamedPackKey);
    out.Add("pack_stream", "end-word-game2", archive.Build(2).bytes, 2);
}

std::vector<std::uint8_t> NulStrings(std::initializer_list<std::string_view> texts) {
    ByteWriter w;
    for (std::string_view t : texts)
        w.CString(t);
    return w.Take();
}

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
    ByteWriter w;
    for (std::uint32_t word : words)
        w.U32(word);
    return w.Take();
}

// Form A item: one {offsets key, -, strings key, -} entry per language, then the trailer.
std::vector<std::uint8_t> FormAItem(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> languages,
                                    std::uint32_t strings) {
    // Each language takes four words, 16 bytes, with 0xEEEE as filler in the second and fourth.
    ByteWriter w;
    for (const auto& [offsets, text] : languages)
        w.U32(offsets).U32(0xEEEE).U32(text).U32(0xEEEE);
    // The trailer is 68 for each string, so an item of two strings ends in 136.
    return w.U32(strings * 68).Take();
}

std::vector<std::uint8_t> ListOf(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries) {
    ByteWriter w;
    for (const auto& [key, tag] : entries)
        w.U32(key).U32(tag);
    return w.Take();
}

// Choice: game + 3 * text language.
void TextGroupSeeds(SeedWriter& out) {
    BigWriter big;
    big.StartWorldKey(0x500);
    // The list mixes both tags and ends with an entry whose key is 0, for which this archive holds
    // no data.
    big.Entry(0x500, ListOf({{0x510, TextListTag}, {0x520, BranchListTag}, {0, TextListTag}}));
    big.Entry(0x510, FormAItem({{0x511, 0x512}, {0x513, 0x514}}, 2));
    // Offsets count bytes into the string entry: "hello" and its terminator take 6, so "world"
    // starts at 6. Changing a text means recomputing the offsets after it.
    big.Entry(0x511, Words({0, 6}));
    big.Entry(0x512, NulStrings({"hello", "world"}));
    big.Entry(0x513, Words({0, 4}));
    big.Entry(0x514, NulStrings({"hej", "verden"}));
    // This item has one language while 0x510 has two, so the second-language seed also meets an
    // item without a second pair.
    big.Entry(0x520, FormAItem({{0x521, 0x522}}, 1));
    big.Entry(0x521, Words({0}));
    big.Entry(0x522, NulStrings({"second"}));
    big.Entry(1, ListOf({{0x540, TextListTag}}));
    // Points at the same offsets and strings as 0x520, so two items share one pair of entries.
    big.Entry(0x540, FormAItem({{0x521, 0x522}}, 1));
    const std::vector<std::uint8_t> bytes = big.Build().bytes;
    out.Add("text_groups", "form-a-game1", bytes, 1);
    // Same archive as the seed before; the choice of 3 selects game 0 and language 1, whose texts
    // in 0x510 are "hej" and "verden".
    out.Add("text_groups", "form-a-second-language", bytes, 0 + 3 * 1);

    // Third game, form B: offsets from the first valid word, strings from the key's package (the entry
    // of the key with bit 30 flipped).
    BigWriter third;
    third.StartWorldKey(0x600);
    third.Entry(0x600, ListOf({{0x610, TextListTag}}));
    // Seven words: the offsets key, five zeros and the trailer for two strings, 136. No strings
    // key is stored.
    third.Entry(0x610, ByteWriter().U32(0x611).U32(0).U32(0).U32(0).U32(0).U32(0).U32(2 * 68).Take());
    third.Entry(0x611, Words({0, 3}));
    // This is 0x610 with bit 30 set, so the two keys must change together.
    third.Entry(0x40000610, NulStrings({"ab", "cd"}));
    out.Add("text_groups", "form-b-game2", third.Build().bytes, 2);
}

} // namespace

void WriteResourceSeeds(SeedWriter& out) {
    PackStreamSeeds(out);
    TextGroupSeeds(out);
}

} // namespace Karnwick::Fuzz
