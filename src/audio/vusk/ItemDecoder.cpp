/*
 * Turns one raw item record, together with the tables and texts it points to in the payload, into
 * an Item. DecodeItemInPlace checks the record's length, maps its stored type to a kind and fills
 * the common fields, then reads the rest by kind through ItemReader. Offsets that differ between
 * formats come from the layout tables or from a base that depends on the format. DecodeItem wraps
 * this with a temporary item, so its caller's item survives a failure. SampleSegment works later,
 * on the decoded fields alone.
 */
#include "audio/vusk/Item.h"

#include "audio/vusk/Formats.h"
#include "core/LittleEndian.h"

#include <cstring>
#include <optional>

namespace Engine::Audio::Vusk {
namespace {

constexpr std::size_t SampleNameWidth = 37;
constexpr std::size_t ChildEntrySize = 28;

// File offsets of a sample item's fields by format.
struct SampleLayout {
    // Byte offsets from the start of the record. In format 0 bits and channels are 16-bit words 2
    // bytes apart (72 and 74); in the other formats they are full 32-bit words.
    std::size_t flag1, flag2, named, loop, coded;
    std::size_t introFrames, introBytes, loopFrames, loopBytes;
    std::size_t value, rate, bits, channels, codec;
    std::size_t name; // name[37] in formats 0 and 1; the u32 payload offset of the text in format 2
    std::size_t segmentA, segmentB;
};
constexpr std::array<SampleLayout, 3> SampleLayouts{{
    {24, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 74, 76, 80, 120, 124},
    {24, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 124, 128},
    {32, 40, 44, 48, 52, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 112, 116},
}};

// File offsets of a multichannel item's fields by format; 0 where the format has no such field.
struct MultichannelLayout {
    // An offset of 0 would read the item id, so the fields that are 0 in some format, flag2 and
    // plainRegionOffset, may be read only after a check for format 2.
    std::size_t count, value1, value2, flag1, flag2, named, regionSize, namedRegionOffset, plainRegionOffset;
    std::size_t name; // name[37] in formats 0 and 1; the u32 payload offset of the text in format 2
};
constexpr std::array<MultichannelLayout, 3> MultichannelLayouts{{
    {32, 28, 24, 40, 0, 44, 96, 88, 0, 48},
    {28, 92, 24, 40, 0, 44, 96, 88, 0, 48},
    {32, 52, 28, 40, 44, 48, 56, 64, 16, 72},
}};
// Strides of the payload tables by format. They must cover each field that the entry readers below
// load, since those readers check nothing themselves: the last channel part field in format 2
// starts at 44 and ends at 48.
constexpr std::array<std::size_t, 3> ChannelPartSizes{20, 24, 48};
constexpr std::array<std::size_t, 3> Kind4EntrySizes{12, 16, 16};

// The kind of the record: stored directly in formats 1 and 2, as a type number in format 0.
std::optional<std::uint32_t> KindOf(std::uint32_t format, std::uint32_t stored) {
    // The same stored number can mean different kinds: 4 is kind 2 in format 0 but kind 4 in
    // formats 1 and 2.
    if (format == 0) {
        switch (stored) {
        case 1:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 10:
            return 4;
        case 12:
            return 5;
        case 13:
            return 6;
        case 14:
            return 7;
        case 15:
            return 8;
        default:
            return std::nullopt;
        }
    }
    // Kind 9 exists in format 1 alone, which is why its fields can be read at fixed offsets later.
    if (stored < 1 || stored > 9 || (stored == 9 && format != 1))
        return std::nullopt;
    return stored;
}

// Reads fields at byte offsets of one record and follows its offsets into the payload. It keeps
// the record pointer without a length, so the caller must have checked that the whole record is
// there and must keep it alive while the reader is used.
class ItemReader {
public:
    ItemReader(std::uint32_t format, const std::uint8_t* record, ByteSpan payload)
        : format_(format), record_(record), payload_(payload) {}

    std::uint32_t U32(std::size_t at) const { return LoadU32(record_ + at); }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    bool Flag(std::size_t at) const { return U32(at) != 0; }

    // Seconds at n: 16.16 in formats 0 and 1, a finite f32 in format 2.
    bool Duration(std::size_t at, Item& item) const {
        if (format_ != 2) {
            // The word is signed 16.16, so 0x00018000 gives 98304 / 65536 = 1.5 seconds.
            item.duration = I32(at) / 65536.0;
            return true;
        }
        const std::uint32_t bits = U32(at);
        // Infinities and NaNs are refused on the raw bits, before the word is used as a float. A
        // refused duration fails the whole item.
        if (!IsFiniteBits(bits))
            return false;
        float value;
        std::memcpy(&value, &bits, 4);
        item.duration = value;
        item.durationIsF64 = true;
        return true;
    }

    // A file name: name[37] in the record (formats 0 and 1) or a payload text (format 2).
    std::optional<std::string> Name(std::size_t at) const {
        if (format_ != 2)
            return FixedName({record_ + at, SampleNameWidth});
        return PayloadText(payload_, U32(at));
    }

    // Calls read for each entry of the item's child table (count entries of entrySize at its table
    // offset); false when the table leaves the payload or read refuses an entry.
    template <class Read> bool EachEntry(const Item& item, std::size_t entrySize, Read&& read) const {
        // The item's tableOffset and count must be set before this call. A negative count becomes
        // a very large unsigned one, which PayloadTable then has to fit into the payload. Entries
        // read before a refusal stay in the item.
        const std::optional<ByteSpan> table =
            PayloadTable(payload_, item.tableOffset, static_cast<std::uint32_t>(item.count), entrySize);
        if (!table)
            return false;
        for (std::size_t at = 0; at < table->size(); at += entrySize)
            if (!read(table->data() + at))
                return false;
        return true;
    }

    bool Sample(Item& item) const {
        const SampleLayout& l = SampleLayouts[format_];
        item.sampleOffset = U32(16);
        item.sampleFlag1 = Flag(l.flag1);
        item.sampleFlag2 = Flag(l.flag2);
        item.namedFile = Flag(l.named);
        item.hasLoopRegion = Flag(l.loop);
        item.coded = Flag(l.coded);
        item.introFrames = U32(l.introFrames);
        item.introBytes = U32(l.introBytes);
        item.loopFrames = U32(l.loopFrames);
        item.loopBytes = U32(l.loopBytes);
        item.sampleValue = U32(l.value);
        item.sampleRate = U32(l.rate);
        // Format 0 needs the 16-bit load: a 32-bit load at the bits offset would take in the
        // channel count as well.
        item.bitsPerSample = format_ == 0 ? LoadU16(record_ + l.bits) : U32(l.bits);
        item.channels = format_ == 0 ? LoadU16(record_ + l.channels) : U32(l.channels);
        item.codecId = U32(l.codec);
        item.segmentKeyA = U32(l.segmentA);
        item.segmentKeyB = U32(l.segmentB);
        // The name field is looked at only when the flag is set, so a bad text offset in a record
        // without a named file does no harm to decoding.
        if (item.namedFile) {
            std::optional<std::string> name = Name(l.name);
            if (!name)
                return false;
            item.fileName = std::move(*name);
        }
        // Formats 0 and 1 have no string table and succeed here with strings left empty; in format
        // 2 a bad table fails the item.
        return format_ != 2 || DecodeStringTable(payload_, U32(108), U32(104), item.strings);
    }

    bool Multichannel(Item& item) const {
        const MultichannelLayout& l = MultichannelLayouts[format_];
        // Set before EachEntry, which takes the number of channel parts from item.count.
        item.count = I32(l.count);
        item.kind6Values = {U32(l.value1), U32(l.value2)};
        // The format test comes first so that the 0 offset of flag2 in formats 0 and 1 is not read
        // as a flag.
        item.kind6Flags = {Flag(l.flag1), format_ == 2 && Flag(l.flag2)};
        const bool named = Flag(l.named);
        item.regionSize = U32(l.regionSize);
        if (named) {
            item.location = static_cast<std::uint32_t>(DataLocation::NamedFile);
            item.regionOffset = U32(l.namedRegionOffset);
            std::optional<std::string> name = Name(l.name);
            if (!name)
                return false;
            item.multichannelFileName = std::move(*name);
        } else {
            // Without a named file the data lies in the payload in format 0 and in segment 1
            // otherwise. Only format 2 stores a start offset for this case; the others start at 0.
            item.location =
                static_cast<std::uint32_t>(format_ == 0 ? DataLocation::Payload : DataLocation::Segment1);
            item.regionOffset = format_ == 2 ? U32(l.plainRegionOffset) : 0;
        }
        if (format_ == 2 && !DecodeStringTable(payload_, U32(80), U32(76), item.strings))
            return false;
        return EachEntry(item, ChannelPartSizes[format_], [&](const std::uint8_t* e) {
            ChannelPart part;
            part.sampleRate = LoadU32(e);
            // Format 0 packs bits and channels into one word, so its later fields sit 4 bytes
            // earlier: the codec is at 8 instead of 12.
            if (format_ == 0) {
                part.bitsPerSample = LoadU16(e + 4);
                part.channels = LoadU16(e + 6);
                part.codecId = LoadU32(e + 8);
                part.partValue = LoadU32(e + 12);
                part.frameCount = LoadU32(e + 16);
            } else {
                part.bitsPerSample = LoadU32(e + 4);
                part.channels = LoadU32(e + 8);
                part.codecId = LoadU32(e + 12);
                part.partValue = LoadU32(e + 16);
                part.frameCount = LoadU32(e + 20);
            }
            if (format_ == 2) {
                part.partFlag = LoadU32(e + 24) != 0;
                part.hasExtraValues = LoadU32(e + 28) != 0;
                // Without the flag the four words are ignored and extraValues stays all zero.
                if (part.hasExtraValues)
                    part.extraValues = {LoadU32(e + 32), LoadU32(e + 36), LoadU32(e + 40), LoadU32(e + 44)};
            }
            item.channelParts.push_back(part);
            return true;
        });
    }

    bool Kind4Table(Item& item) const {
        return EachEntry(item, Kind4EntrySizes[format_], [&](const std::uint8_t* e) {
            // Only the first three words are used; in formats 1 and 2 the stride of 16 steps over
            // a fourth.
            item.tableEntries.push_back({LoadU32(e), LoadU32(e + 4), LoadU32(e + 8) != 0});
            return true;
        });
    }

    bool Children(Item& item) const {
        return EachEntry(item, ChildEntrySize, [&](const std::uint8_t* e) {
            ChildEntry child;
            child.itemIndex = LoadU32(e);
            const std::uint32_t muteBit = LoadU32(e + 12);
            // All ones means no mute bit. Other values are cut to 0..31, so 33 becomes 1, which
            // keeps the shift in ChildEntry::Evaluate within the width of the flags word.
            child.hasMuteBit = muteBit != 0xFFFFFFFFu;
            child.muteBit = child.hasMuteBit ? (muteBit & 31u) : 0;
            child.muteValue = LoadU32(e + 16) != 0;
            // The curve count is at 4 and the table offset at 8. One bad curve refuses the child,
            // and with it the whole item.
            if (!DecodeCurves(payload_, LoadU32(e + 8), LoadU32(e + 4), child.curves))
                return false;
            item.children.push_back(std::move(child));
            return true;
        });
    }

private:
    std::uint32_t format_;
    const std::uint8_t* record_;
    ByteSpan payload_;
};

} // namespace

bool DecodeItemInPlace(std::uint32_t format, const std::uint8_t* record, std::size_t available,
                       ByteSpan payload, const ItemDefaults& defaults, Item& item) {
    const std::uint32_t size = ItemRecordSize(format);
    if (size == 0 || !record || available < size)
        return false;
    // Built only after the length check above, on which its unchecked reads depend. The item
    // should come in default-constructed, because tables are appended to its vectors and fields of
    // other kinds are not reset.
    const ItemReader r(format, record, payload);
    const std::optional<std::uint32_t> kind = KindOf(format, r.U32(4));
    if (!kind)
        return false;
    item.itemId = r.U32(0);
    item.kind = *kind;
    item.tableOffset = r.U32(12);
    item.wordA = r.U32(20);
    // Where the fields of most kinds begin: format 2 has them 4 bytes later. Samples and
    // multichannel items use their layout tables instead.
    const std::size_t k = format == 2 ? 28 : 24;
    switch (static_cast<ItemKind>(*kind)) {
    case ItemKind::Sample:
        if (!r.Sample(item))
            return false;
        break;
    case ItemKind::Kind2:
        item.kind2Flag = r.Flag(k);
        item.kind2Values = {r.U32(k + 4), r.U32(k + 8), r.U32(k + 12)};
        item.count = r.I32(k + 16);
        if (!r.Duration(k + 20, item))
            return false;
        break;
    case ItemKind::Kind3:
        // Kinds 2, 3 and 5 record only the count and offset of their child table; its entries are
        // not read or checked against the payload here.
        item.count = r.I32(k);
        item.kind3Values = {r.U32(k + 4), r.U32(k + 8)};
        item.kind3Flag = r.Flag(k + 12);
        break;
    case ItemKind::Kind4:
        item.count = r.I32(k);
        item.kind4Value = r.U32(k + 4);
        // The second flag exists from format 1 on; in format 0 it is false without a look at the
        // word.
        item.kind4Flags = {r.Flag(k + 8), format != 0 && r.Flag(k + 12)};
        if (!r.Kind4Table(item))
            return false;
        break;
    case ItemKind::Kind5:
        item.kind5Values = {r.U32(k), r.U32(k + 4), r.U32(k + 20), r.U32(k + 48)};
        if (!r.Duration(k + 8, item))
            return false;
        item.count = r.I32(k + 16);
        // A stored -1.0 takes the project's time. The fade below is decided separately, so a
        // record can use its own time with the default fade.
        item.kind5Time = r.U32(k + 24) == DefaultTimeWord ? defaults.time : r.U32(k + 24);
        // The fade curve goes with the fade time: with -1.0 both come from the defaults and the
        // record's own curve is ignored, while 0x00008000 keeps half a second and the record's
        // curve.
        if (r.U32(k + 32) == DefaultTimeWord) {
            item.kind5FadeTime = defaults.fadeTime;
            item.kind5FadeCurve = defaults.fadeCurve;
        } else {
            item.kind5FadeTime = r.U32(k + 32);
            item.kind5FadeCurve = r.U32(k + 36);
        }
        item.kind5Flag = r.Flag(k + 40);
        // A single byte, not a word: the three bytes after it are not used.
        item.kind5Byte = record[k + 44];
        break;
    case ItemKind::Multichannel:
        if (!r.Multichannel(item))
            return false;
        break;
    case ItemKind::Layered:
        item.count = r.I32(k);
        item.kind7Flag = format != 2;
        if (!r.Children(item))
            return false;
        break;
    case ItemKind::Kind8:
        if (!r.Duration(k, item))
            return false;
        break;
    case ItemKind::Kind9:
        item.bitsPerSample = r.U32(72);
        item.channels = r.U32(76);
        item.sampleRate = r.U32(80);
        item.count = r.I32(92);
        break;
    }
    return true;
}

bool DecodeItem(std::uint32_t format, const std::uint8_t* record, std::size_t available, ByteSpan payload,
                const ItemDefaults& defaults, Item& out) {
    // Moved to out only after success, so a failure partway through a table cannot leave a
    // half-filled item with the caller.
    Item item;
    if (!DecodeItemInPlace(format, record, available, payload, defaults, item))
        return false;
    out = std::move(item);
    return true;
}

std::uint32_t SampleSegment(const Item& item) {
    // Coded samples are in segment 1 whatever their keys. For PCM the keys decide: A = 5 with B =
    // 5 or B = 1 gives segment 2, and A = 5 with B = 7 gives segment 0.
    if (item.coded)
        return 1;
    if (item.segmentKeyB == item.segmentKeyA || item.segmentKeyB == 1)
        return 2;
    return 0;
}

} // namespace Engine::Audio::Vusk
