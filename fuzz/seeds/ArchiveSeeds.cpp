// Seeds of the archive readers: LZO1X streams, block chains, BIG archives, main archives with their
// tables and campaign overlays, and the third game's race content.
#include "seeds/SeedWriter.h"
#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ProfileFixtures.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// Each overlay key is given twice in MainArchiveSeeds, as the key of the archive entry and as the
// first argument of the overlay's own writer, so both uses have to change together.
constexpr std::uint32_t MaelithOverlayKey = 0xFF5E0001;
constexpr std::uint32_t DuskvaneOverlayKey = 0xFF5E0011;

// The same compressed text goes out under choices 5 and 1, so one stream gives both a decode with
// room to spare and one that runs out of output.
void LzoSeeds(SeedWriter& out) {
    const std::vector<std::uint8_t> text = TextLikeBytes(3000, 1);
    const std::vector<std::uint8_t> binary = BinaryLikeBytes(1500, 2);
    // Choice 5: a 64 KiB output; 1: a single byte, too small for the text.
    out.Add("lzo1x", "text", Lzo1xCompressStream(text), 5);
    out.Add("lzo1x", "binary", Lzo1xCompressStream(binary), 4);
    out.Add("lzo1x", "short-output", Lzo1xCompressStream(text), 1);
    out.Add("lzo1x", "tiny", Lzo1xCompressStream(TextBytes("abc")), 3);
    // A stream with nothing before its end, so a decoder has to stop cleanly without having
    // written a byte.
    out.Add("lzo1x", "end-only", std::vector<std::uint8_t>{0x11, 0x00, 0x00}, 2);
}

void BlockChainSeeds(SeedWriter& out) {
    const std::vector<std::uint8_t> text = TextLikeBytes(5000, 3);
    out.AddWhole("block_chain", "lzo", BlockChainWriter::Chain(text, BlockKind::Lzo, 1024));
    out.AddWhole("block_chain", "two-pass", BlockChainWriter::Chain(text, BlockKind::TwoPass, 2048));
    out.AddWhole("block_chain", "verbatim",
                 BlockChainWriter::Chain(RandomBytes(700, 4), BlockKind::Verbatim, 256));
    BlockChainWriter ended;
    // span::first needs at least 2000 bytes behind it, which the 5000-byte text has. This chain
    // mixes a compressed block with a verbatim one and closes with an explicit end word.
    ended.Lzo(std::span(text).first(2000)).Verbatim(TextBytes("tail")).End(12);
    out.AddWhole("block_chain", "end-word", ended.Data());
    BlockChainWriter damaged;
    // A sound block comes first, so that a reader has one block behind it when it meets the
    // damaged one.
    damaged.Verbatim(TextBytes("ok")).Raw(16, 3, TextBytes("xyz"));
    out.AddWhole("block_chain", "damaged", damaged.Data());
}

void BigSeeds(SeedWriter& out) {
    const std::vector<std::uint8_t> text = TextLikeBytes(3000, 5);
    BigWriter big;
    big.Entry(0x10, "plain bytes");
    big.Entry(0x20, BlockChainWriter::Chain(text, BlockKind::Lzo, 1024));
    // The link's payload is the key 0x10 as a 32-bit word, which is the first entry above;
    // renumbering that entry means changing this word too.
    big.Entry(0x30, ByteWriter().U32(0x10).Take(), /*link=*/true);
    big.Unused(0);
    // The entries added after this call, 0x40 and the empty 0x50, belong to the second descriptor.
    big.NewDescriptor(/*atEnd=*/true);
    big.Entry(0x40, BlockChainWriter::Chain(text, BlockKind::TwoPass, 2048));
    big.Entry(0x50, "");
    out.AddWhole("big_archive", "two-descriptors", big.Build().bytes);

    BigWriter version37;
    version37.Version(37).Entry(0x99, "x");
    out.AddWhole("big_archive", "version-37", version37.Build().bytes);
    BigWriter cut;
    cut.Entry(0x1, TextLikeBytes(200, 6));
    // The entry's content alone is 200 bytes, so a file cut to 120 cannot hold it, whatever the
    // headers take. The cut is set before Build, which makes the bytes.
    cut.TruncateTo(120);
    out.AddWhole("big_archive", "cut-short", cut.Build().bytes);
}

// Choice of the main archive program: game + 3 * campaign mounted + 9 * campaign applied afterwards.
MainArchiveWriter BaseMainArchive() {
    // Returned by value, so each seed adds its overlay or drops the size table on a copy of its
    // own. The keys refer to one another: the world lists the two packs written below it, and the
    // start key names that world.
    MainArchiveWriter archive;
    archive.World(0x0A000001, {0xFF000010, 0xFF000011});
    archive.Levels(1, {0x0A000001, 0x0A000002});
    archive.Pack(0xFF000010, PackWriter().Record(0x10, "first").Record(0x11, "second").Take(),
                 BlockKind::Lzo);
    archive.Pack(0xFF000011, PackWriter().Record(0x12, TextLikeBytes(900, 7)).Take(), BlockKind::Verbatim);
    archive.Chained(0x0B000001, TextLikeBytes(1200, 8));
    archive.StartWorldKey(0x0A000001);
    return archive;
}

void MainArchiveSeeds(SeedWriter& out) {
    // The game alone as the choice leaves both campaign digits at 0. Build and the choice take the
    // same number, so the archive is read as the game it was built for.
    for (int game = 0; game < 3; ++game)
        out.Add("main_archive", "plain-game" + std::to_string(game), BaseMainArchive().Build(game).bytes,
                static_cast<std::uint8_t>(game));

    // The overlay works on keys the base archive holds: one pack is redirected to the other, and
    // the chained entry gets new content. The choice comes to 1 + 3 + 0 = 4.
    MainArchiveWriter maelith = BaseMainArchive();
    maelith.Entry(MaelithOverlayKey, OverlayPackWriter(MaelithOverlayKey, "MLH1")
                                         .Redirect(0xFF000010, 0xFF000011)
                                         .Replace(0x0B000001, "replaced")
                                         .Build());
    // Game 1, mounted in campaign 1, then campaign 0 applied.
    out.Add("main_archive", "maelith", maelith.Build(1).bytes, 1 + 3 * 1 + 9 * 0);

    // Here the start world itself is redirected, to the chained entry, and the replaced key
    // 0x0C000001 is one the base archive does not have. The choice is 2 + 0 + 18 = 20, which
    // splits back into 20 % 3 = 2, 20 / 3 % 3 = 0 and 20 / 9 = 2.
    MainArchiveWriter duskvane = BaseMainArchive();
    duskvane.Entry(DuskvaneOverlayKey, OverlayPackWriter(DuskvaneOverlayKey, "DSK1")
                                           .Redirect(0x0A000001, 0x0B000001)
                                           .Replace(0x0C000001, TextLikeBytes(64, 9))
                                           .Build());
    // Game 2, mounted in campaign 0, then campaign 2 applied.
    out.Add("main_archive", "duskvane", duskvane.Build(2).bytes, 2 + 3 * 0 + 9 * 2);

    MainArchiveWriter noTable = BaseMainArchive();
    noTable.WithoutSizeTable();
    out.Add("main_archive", "without-size-table", noTable.Build(1).bytes, 1);
}

// Choice 0: the archive inspected; 1: the input is a sprint-map table.
void RaceContentSeeds(SeedWriter& out) {
    MainArchiveWriter races;
    for (std::uint32_t key : {0xFF07F677u, 0xFF010D51u, 0xFF020D8Eu})
        races.Entry(key, TextBytes("race"));
    races.Entry(0xFC525301, SprintMapTableBytes({"a01", "b02", "zz9"}));
    out.Add("race_content", "races-and-raw-table", races.Build(2).bytes, 0);

    MainArchiveWriter chained;
    // The table keeps the key it has in the first archive but is stored as a compressed chain, so
    // it has to be unpacked before it can be read. No race entries stand beside it.
    chained.Chained(0xFC525301, SprintMapTableBytes({"a01", "b02"}, 2044), BlockKind::Lzo);
    out.Add("race_content", "chained-table", chained.Build(2).bytes, 0);

    // Under choice 1 the table's bytes are the whole input, with no archive around them, so that
    // mutations land in the table itself.
    out.Add("race_content", "table", SprintMapTableBytes({"a01", "b02"}), 1);
    out.Add("race_content", "padded-table", SprintMapTableBytes({"c03"}, 2044), 1);
}

} // namespace

// The groups share nothing but the writer and each feeds readers of its own, so their order is
// free; a new group needs a call here to be written.
void WriteArchiveSeeds(SeedWriter& out) {
    LzoSeeds(out);
    BlockChainSeeds(out);
    BigSeeds(out);
    MainArchiveSeeds(out);
    RaceContentSeeds(out);
}

} // namespace Karnwick::Fuzz
