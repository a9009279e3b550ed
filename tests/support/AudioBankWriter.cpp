/*
 * Serialises event and item structures into the bytes of an audio bank, in one of three layouts
 * chosen by a format number from 0 to 2. The setters only collect; Build writes a header, the
 * event records, the item records, the payload, a table of segment ids and sizes, and last the
 * segment bodies. Item records hold offsets into the payload, and making them can append to it, so
 * records and payload are finished before the header, which states the payload's size, is written.
 * The format number indexes the layout tables unchecked, so it must stay in range.
 */
#include "support/AudioBankWriter.h"

#include "support/ByteWriter.h"

#include <cmath>
#include <cstring>

namespace Karnwick::Testing {
namespace {

using Engine::Audio::Vusk::Event;
using Engine::Audio::Vusk::Item;

constexpr std::uint32_t Magics[3] = {0x000A0004u, 0x00120009u, 0x00150000u};
constexpr std::size_t EventBytes[3] = {100, 108, 104};
constexpr std::size_t ItemBytes[3] = {128, 132, 120};
// Start of the five words that close an event record. They fill it exactly: 80 + 20 = 100, 88 + 20
// = 108 and 84 + 20 = 104 bytes, so a change here goes with one in EventBytes.
constexpr std::size_t EventTails[3] = {80, 88, 84};
// Format 0 stores another type word than the item's kind, which is the index here: kind 6 is
// stored as 13. Kinds 0 and 9 are stored as 0.
constexpr std::uint32_t FormatZeroTypes[10] = {0, 1, 4, 8, 10, 12, 13, 14, 15, 0};

// File offsets of a sample item (formats 0, 1, 2).
struct SampleFields {
    std::size_t flag1, flag2, named, loop, coded, introFrames, introBytes, loopFrames, loopBytes;
    std::size_t value, rate, bits, channels, codec, name, segmentA, segmentB;
};
// The columns follow the member order of SampleFields, so a member moved there shifts the offsets
// silently. The last field ends the record: segmentB at 124 plus 4 bytes gives the 128 of format
// 0.
constexpr SampleFields SampleAt[3] = {
    {24, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 74, 76, 80, 120, 124},
    {24, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 124, 128},
    {32, 40, 44, 48, 52, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 112, 116},
};
// File offsets of a multichannel item (0: the format has no such field).
struct MultichannelFields {
    std::size_t count, value1, value2, flag1, flag2, named, regionSize, namedRegion, plainRegion, name;
};
// A 0 must not be written through, as offset 0 holds the item id. ItemRecord therefore touches
// flag2 and plainRegion only in format 2.
constexpr MultichannelFields MultichannelAt[3] = {
    {32, 28, 24, 40, 0, 44, 96, 88, 0, 48},
    {28, 92, 24, 40, 0, 44, 96, 88, 0, 48},
    {32, 52, 28, 40, 44, 48, 56, 64, 16, 72},
};

// A record of fixed size that starts as zeros, so a field nobody sets reads as 0. Numbers are
// stored low byte first, and at() makes a write past the end throw instead of growing the record.
class Record {
public:
    explicit Record(std::size_t size) : bytes_(size) {}
    void U32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void I32(std::size_t at, std::int32_t v) { U32(at, static_cast<std::uint32_t>(v)); }
    void U16(std::size_t at, std::uint32_t v) {
        bytes_.at(at) = static_cast<std::uint8_t>(v);
        bytes_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    void Flag(std::size_t at, bool v) { U32(at, v ? 1 : 0); }
    // Short text is padded with zeros and long text is cut at the width. At width 37, a text of 37
    // characters or more leaves no closing zero.
    void Name(std::size_t at, const std::string& text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            bytes_.at(at + i) = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Puts two numbers into one word, each divided by 256 and cut to 16 bits, the scale on top:
// 0x10000 and 0x8000 give 0x01000080. The mask keeps the sign bits of a negative offset out of the
// scale's half. The division rounds towards zero, so -1 becomes 0.
std::uint32_t Packed(std::int32_t scale, std::int32_t offset) {
    return (static_cast<std::uint32_t>(scale / 256) & 0xFFFFu) << 16 |
           (static_cast<std::uint32_t>(offset / 256) & 0xFFFFu);
}

// Bytes 12 to 47 depend on the node type, while the words before and after them are common to all
// types. An unknown type leaves that middle part zero.
std::vector<std::uint8_t> EventRecord(int format, const Event& e) {
    Record r(EventBytes[format]);
    r.U32(0, e.eventId);
    r.U32(4, e.nodeType);
    r.U32(8, e.index);
    r.I32(48, e.priority);
    r.Flag(52, e.fadeOutAllowed);
    r.Flag(56, e.liveParameters);
    r.Flag(60, e.gameValuesEnabled);
    r.Flag(64, e.sharePlaybackKey);
    r.Flag(68, e.allowsPlayFlag2);
    r.Flag(76, e.allowsPlayFlag0);
    const std::size_t x = EventTails[format];
    // Format 0 has no place for this flag, and its word at x stays zero.
    if (format != 0)
        r.Flag(x, e.extraFlag);
    r.U32(x + 4, e.layerValueMask);
    r.U32(x + 8, e.layerFlagMask);
    r.U32(x + 12, e.gameValueMaskFirst);
    r.U32(x + 16, e.gameValueMaskLater);
    // Types 5, 6, 7 and 9 share this ending after their three words of their own. Type 1 has the
    // fade before the distances instead, so it can't use it.
    const auto tail = [&] {
        for (std::size_t k = 0; k < 4; ++k)
            r.I32(24 + 4 * k, e.distance[k]);
        r.I32(40, e.fadeTime);
        r.U32(44, e.fadeCurve);
    };
    switch (e.nodeType) {
    case 1:
        r.I32(12, e.pitchVariation);
        r.I32(16, e.basePitch);
        r.I32(20, e.fadeTime);
        r.U32(24, e.fadeCurve);
        for (std::size_t k = 0; k < 4; ++k)
            r.I32(28 + 4 * k, e.distance[k]);
        break;
    case 2:
        r.I32(12, e.fadeTime);
        r.U32(16, e.fadeCurve);
        break;
    case 3:
        r.U32(12, e.fadeCurve);
        break;
    case 4:
        r.I32(12, e.nextIndex);
        r.I32(16, e.fadeTime);
        r.U32(20, e.fadeCurve);
        r.Flag(24, e.doNotWait);
        r.Flag(28, e.allEvents);
        break;
    case 5:
        r.I32(12, e.pitchInputScale);
        r.I32(16, e.basePitch);
        r.I32(20, e.pitchVariation);
        tail();
        break;
    case 6:
        r.I32(12, e.volumeInputScale);
        r.I32(16, e.volumeInputOffset);
        r.I32(20, e.pitchVariation);
        tail();
        break;
    case 7:
        r.I32(12, e.panInputScale);
        r.I32(16, e.panInputOffset);
        r.I32(20, e.pitchVariation);
        tail();
        break;
    case 9:
        // Six values have to fit in the three words before the shared ending, so they go in as
        // pairs and lose their low eight bits.
        r.U32(12, Packed(e.pitchInputScale, e.basePitch));
        r.U32(16, Packed(e.volumeInputScale, e.volumeInputOffset));
        r.U32(20, Packed(e.panInputScale, e.panInputOffset));
        tail();
        break;
    case 10:
        r.I32(12, e.targetValue);
        r.I32(16, e.fadeTime);
        r.U32(20, e.fadeCurve);
        r.I32(24, e.layerIndex);
        r.I32(28, e.themeId);
        break;
    case 11:
        r.I32(12, e.switchVariableId);
        r.I32(16, e.defaultTargetIndex);
        // Offset and count are written as given. Unlike the item tables, nothing here builds the
        // table they refer to.
        r.I32(20, e.caseTableOffset);
        r.I32(24, e.caseCount);
        break;
    default:
        break;
    }
    return r.Bytes();
}

// Appends the tables an item carries to the payload and sets the item's table offset and count.
class PayloadBuilder {
public:
    // The caller's own bytes come first, which keeps the offsets that AudioBankWriter::Payload
    // handed out valid.
    PayloadBuilder(int format, std::vector<std::uint8_t> start) : format_(format) { out_.Bytes(start); }

    std::uint32_t Here() const { return static_cast<std::uint32_t>(out_.Size()); }

    std::uint32_t Text(const std::string& text) {
        const std::uint32_t at = Here();
        out_.CString(text);
        return at;
    }

    // The texts go in before the table, because the table holds their offsets. The result is the
    // table's offset, not that of the first text.
    std::uint32_t Strings(const std::vector<Engine::Audio::Vusk::StringEntry>& strings) {
        std::vector<std::uint32_t> texts;
        for (const auto& entry : strings)
            texts.push_back(Text(entry.text));
        const std::uint32_t at = Here();
        for (std::size_t k = 0; k < strings.size(); ++k)
            out_.U32(texts[k]).U32(strings[k].value);
        return at;
    }

    // The points of the curves come first, then one table entry for each curve. In an empty
    // payload, curves of two points and one point start at 0 and 16, since a point takes 8 bytes,
    // and the table starts at 24.
    std::uint32_t Curves(const std::vector<Engine::Audio::Vusk::Curve>& curves) {
        std::vector<std::uint32_t> points;
        for (const auto& curve : curves) {
            points.push_back(Here());
            for (const auto& point : curve.points)
                out_.I32(point.x).I32(point.y);
        }
        const std::uint32_t at = Here();
        for (std::size_t k = 0; k < curves.size(); ++k)
            out_.U32(curves[k].mode)
                .U32(curves[k].layerValueIndex)
                .U32(static_cast<std::uint32_t>(curves[k].points.size()))
                .U32(points[k])
                .Fill(8);
        return at;
    }

    // Has to run before ItemRecord, which copies the offset and count set here into the record.
    // For kinds without a case below, the caller's own values stand.
    void Tables(Item& item) {
        switch (item.kind) {
        case 4: {
            const std::uint32_t at = Here();
            for (const auto& entry : item.tableEntries) {
                out_.U32(entry.childItemIndex).U32(entry.value).U32(entry.flag ? 1 : 0);
                // An entry takes 12 bytes in format 0 and 16 in the others, so without this word
                // the later entries would be read from the wrong place.
                if (format_ != 0)
                    out_.U32(0);
            }
            item.tableOffset = at;
            item.count = static_cast<std::int32_t>(item.tableEntries.size());
            break;
        }
        case 6: {
            const std::uint32_t at = Here();
            for (const auto& part : item.channelParts) {
                out_.U32(part.sampleRate);
                // Format 0 packs bits and channels into one word, so a part takes 20 bytes there
                // and 24 in format 1. Format 2 adds two flags and the extra values.
                if (format_ == 0)
                    out_.U16(static_cast<std::uint16_t>(part.bitsPerSample))
                        .U16(static_cast<std::uint16_t>(part.channels));
                else
                    out_.U32(part.bitsPerSample).U32(part.channels);
                out_.U32(part.codecId).U32(part.partValue).U32(part.frameCount);
                if (format_ == 2) {
                    out_.U32(part.partFlag ? 1 : 0).U32(part.hasExtraValues ? 1 : 0);
                    for (std::uint32_t v : part.extraValues)
                        out_.U32(v);
                }
            }
            item.tableOffset = at;
            item.count = static_cast<std::int32_t>(item.channelParts.size());
            break;
        }
        case 7: {
            // The curves are written ahead of the child table, as appending them in the loop below
            // would split its entries apart. A child without curves gets offset 0.
            std::vector<std::uint32_t> curves;
            for (const auto& child : item.children)
                curves.push_back(child.curves.empty() ? 0 : Curves(child.curves));
            const std::uint32_t at = Here();
            for (std::size_t k = 0; k < item.children.size(); ++k) {
                const auto& child = item.children[k];
                // A child without a mute bit stores 0xFFFFFFFF in its place, whatever muteBit
                // holds.
                out_.U32(child.itemIndex)
                    .U32(static_cast<std::uint32_t>(child.curves.size()))
                    .U32(curves[k])
                    .U32(child.hasMuteBit ? child.muteBit : 0xFFFFFFFFu)
                    .U32(child.muteValue ? 1 : 0)
                    .Fill(8);
            }
            item.tableOffset = at;
            item.count = static_cast<std::int32_t>(item.children.size());
            break;
        }
        default:
            break;
        }
    }

    std::vector<std::uint8_t> Take() { return out_.Take(); }

private:
    int format_;
    ByteWriter out_;
};

// Format 2 stores the seconds as the bits of a float, copied with memcpy so that they are not
// converted to an integer. The others store them in 1/65536 s, rounded: 1.5 s becomes 98304. There
// the value must stay below 32768 s to fit in 32 signed bits.
void WriteDuration(Record& r, int format, std::size_t at, double seconds) {
    if (format == 2) {
        const float value = static_cast<float>(seconds);
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        r.U32(at, bits);
    } else {
        r.I32(at, static_cast<std::int32_t>(std::lround(seconds * 65536.0)));
    }
}

// The layout follows item.kind, while storedKind is only written as the type word, so a type word
// that disagrees leaves the rest of the record as it was. File names and strings may be appended
// to the payload on the way, so it is not complete until the last record is made.
std::vector<std::uint8_t> ItemRecord(int format, const Item& item, std::uint32_t storedKind,
                                     PayloadBuilder& payload) {
    Record r(ItemBytes[format]);
    r.U32(0, item.itemId);
    r.U32(4, storedKind);
    r.U32(12, item.tableOffset);
    r.U32(20, item.wordA);
    // Where the fields of kinds 2, 3, 4, 5, 7 and 8 start. Kinds 1 and 6 take their offsets from
    // the tables above.
    const std::size_t k = format == 2 ? 28 : 24;
    switch (item.kind) {
    case 1: {
        const SampleFields& f = SampleAt[format];
        r.U32(16, item.sampleOffset);
        r.Flag(f.flag1, item.sampleFlag1);
        r.Flag(f.flag2, item.sampleFlag2);
        r.Flag(f.named, item.namedFile);
        r.Flag(f.loop, item.hasLoopRegion);
        r.Flag(f.coded, item.coded);
        r.U32(f.introFrames, item.introFrames);
        r.U32(f.introBytes, item.introBytes);
        r.U32(f.loopFrames, item.loopFrames);
        r.U32(f.loopBytes, item.loopBytes);
        r.U32(f.value, item.sampleValue);
        r.U32(f.rate, item.sampleRate);
        // In format 0 the two fields are halves of one word, at 72 and 74. A 32-bit write of the
        // channels would run on into the codec at 76.
        if (format == 0) {
            r.U16(f.bits, item.bitsPerSample);
            r.U16(f.channels, item.channels);
        } else {
            r.U32(f.bits, item.bitsPerSample);
            r.U32(f.channels, item.channels);
        }
        r.U32(f.codec, item.codecId);
        r.U32(f.segmentA, item.segmentKeyA);
        r.U32(f.segmentB, item.segmentKeyB);
        if (item.namedFile) {
            // Format 2 keeps the name in the payload and stores its offset; the older-numbered
            // formats hold it inside the record, in 37 bytes.
            if (format == 2)
                r.U32(f.name, payload.Text(item.fileName));
            else
                r.Name(f.name, item.fileName, 37);
        }
        if (format == 2) {
            r.U32(104, static_cast<std::uint32_t>(item.strings.size()));
            r.U32(108, item.strings.empty() ? 0 : payload.Strings(item.strings));
        }
        break;
    }
    case 2:
        r.Flag(k, item.kind2Flag);
        r.U32(k + 4, item.kind2Values[0]);
        r.U32(k + 8, item.kind2Values[1]);
        r.U32(k + 12, item.kind2Values[2]);
        r.I32(k + 16, item.count);
        WriteDuration(r, format, k + 20, item.duration);
        break;
    case 3:
        r.I32(k, item.count);
        r.U32(k + 4, item.kind3Values[0]);
        r.U32(k + 8, item.kind3Values[1]);
        r.Flag(k + 12, item.kind3Flag);
        break;
    case 4:
        r.I32(k, item.count);
        r.U32(k + 4, item.kind4Value);
        r.Flag(k + 8, item.kind4Flags[0]);
        if (format != 0)
            r.Flag(k + 12, item.kind4Flags[1]);
        break;
    case 5:
        // The words at k + 12 and k + 28 are not set and stay zero.
        r.U32(k, item.kind5Values[0]);
        r.U32(k + 4, item.kind5Values[1]);
        WriteDuration(r, format, k + 8, item.duration);
        r.I32(k + 16, item.count);
        r.U32(k + 20, item.kind5Values[2]);
        r.U32(k + 24, item.kind5Time);
        r.U32(k + 32, item.kind5FadeTime);
        r.U32(k + 36, item.kind5FadeCurve);
        r.Flag(k + 40, item.kind5Flag);
        // Only the low byte is kept: 0x1FF is stored as 0xFF.
        r.U32(k + 44, item.kind5Byte & 0xFFu);
        r.U32(k + 48, item.kind5Values[3]);
        break;
    case 6: {
        const MultichannelFields& f = MultichannelAt[format];
        // Location 0 means that the data is in a named file. Only then are the name and the named
        // region's offset written; otherwise format 2 stores the offset in plainRegion, and
        // formats 0 and 1 store none.
        const bool named = item.location == 0;
        r.I32(f.count, item.count);
        r.U32(f.value1, item.kind6Values[0]);
        r.U32(f.value2, item.kind6Values[1]);
        r.Flag(f.flag1, item.kind6Flags[0]);
        if (format == 2)
            r.Flag(f.flag2, item.kind6Flags[1]);
        r.Flag(f.named, named);
        r.U32(f.regionSize, item.regionSize);
        if (named) {
            r.U32(f.namedRegion, item.regionOffset);
            if (format == 2)
                r.U32(f.name, payload.Text(item.multichannelFileName));
            else
                r.Name(f.name, item.multichannelFileName, 37);
        } else if (format == 2) {
            r.U32(f.plainRegion, item.regionOffset);
        }
        if (format == 2) {
            r.U32(76, static_cast<std::uint32_t>(item.strings.size()));
            r.U32(80, item.strings.empty() ? 0 : payload.Strings(item.strings));
        }
        break;
    }
    case 7:
        r.I32(k, item.count);
        break;
    case 8:
        WriteDuration(r, format, k, item.duration);
        break;
    case 9:
        // These offsets are the same in the three formats and don't depend on k.
        r.U32(72, item.bitsPerSample);
        r.U32(76, item.channels);
        r.U32(80, item.sampleRate);
        r.I32(92, item.count);
        break;
    default:
        break;
    }
    return r.Bytes();
}

} // namespace

std::uint32_t AudioFormatMagic(int format) {
    return Magics[format];
}

AudioBankWriter::AudioBankWriter(int format) : format_(format) {}

AudioBankWriter& AudioBankWriter::Event(const Engine::Audio::Vusk::Event& event) {
    events_.push_back(event);
    return *this;
}

AudioBankWriter& AudioBankWriter::Item(const Engine::Audio::Vusk::Item& item) {
    items_.push_back(item);
    return *this;
}

// The offset counts from the start of the payload, not of the file: after a first call with 10
// bytes, which returns 0, the next returns 10. It can go into an item or event as it is.
std::uint32_t AudioBankWriter::Payload(std::span<const std::uint8_t> bytes) {
    const auto at = static_cast<std::uint32_t>(payload_.size());
    payload_.insert(payload_.end(), bytes.begin(), bytes.end());
    return at;
}

AudioBankWriter& AudioBankWriter::Segment(std::uint32_t id, std::span<const std::uint8_t> bytes) {
    segments_.push_back({id, {bytes.begin(), bytes.end()}});
    return *this;
}

AudioBankWriter& AudioBankWriter::Magic(std::uint32_t magic) {
    magic_ = magic;
    return *this;
}

// Applied in Build, after the format 0 mapping, so the word is stored exactly as given. The item
// may be added later; a number that no item has is ignored.
AudioBankWriter& AudioBankWriter::StoredKind(std::size_t item, std::uint32_t word) {
    storedKinds_[item] = word;
    return *this;
}

// Changes the count in the header only; the events added are still written in full.
AudioBankWriter& AudioBankWriter::DeclaredEvents(std::uint32_t count) {
    declaredEvents_ = count;
    return *this;
}

// Likewise only the header's number changes, not the payload itself.
AudioBankWriter& AudioBankWriter::DeclaredPayloadBytes(std::uint32_t count) {
    declaredPayload_ = count;
    return *this;
}

AudioBankWriter& AudioBankWriter::TruncateTo(std::size_t size) {
    truncate_ = size;
    return *this;
}

AudioBankBuild AudioBankWriter::Build() const {
    AudioBankBuild build;
    PayloadBuilder payload(format_, payload_);
    // Work on a copy, as the offsets and counts of the tables are filled in here. The caller gets
    // the items back as they were written.
    build.items = items_;
    std::vector<std::uint8_t> itemRecords;
    for (std::size_t k = 0; k < build.items.size(); ++k) {
        Engine::Audio::Vusk::Item& item = build.items[k];
        // The tables come before the record that points to them. Whatever one item appends moves
        // the offsets of the items after it, so the item order decides the payload's layout.
        payload.Tables(item);
        std::uint32_t stored = item.kind;
        if (format_ == 0)
            stored = item.kind < 10 ? FormatZeroTypes[item.kind] : 0;
        if (storedKinds_.contains(k))
            stored = storedKinds_.at(k);
        build.itemRecords.push_back(ItemRecord(format_, item, stored, payload));
        itemRecords.insert(itemRecords.end(), build.itemRecords.back().begin(),
                           build.itemRecords.back().end());
    }
    build.payload = payload.Take();

    ByteWriter out;
    // Seven words, 28 bytes. The item and segment counts can't be overridden, unlike the magic,
    // the event count and the payload size.
    out.U32(magic_.value_or(Magics[format_]))
        .U32(declaredEvents_.value_or(static_cast<std::uint32_t>(events_.size())))
        .U32(static_cast<std::uint32_t>(items_.size()))
        .U32(static_cast<std::uint32_t>(segments_.size()))
        .U32(declaredPayload_.value_or(static_cast<std::uint32_t>(build.payload.size())))
        .U32(0)
        .U32(0);
    for (const Engine::Audio::Vusk::Event& event : events_) {
        build.eventRecords.push_back(EventRecord(format_, event));
        out.Bytes(build.eventRecords.back());
    }
    out.Bytes(itemRecords);
    out.Bytes(build.payload);
    for (const auto& [id, bytes] : segments_)
        out.U32(id).U32(static_cast<std::uint32_t>(bytes.size()));
    // The bytes between the header and the first segment body. In format 0, one event, one item,
    // an empty payload and one segment give 100 + 128 + 8 = 236.
    build.metadataBytes = static_cast<std::uint32_t>(out.Size() - 28);
    for (const auto& segment : segments_) {
        // A position in the whole file, header included: 264 for the first segment of that same
        // bank.
        build.segmentOffsets.push_back(out.Size());
        out.Bytes(segment.second);
    }
    build.bytes = out.Take();
    // Only the bytes are cut; the sizes, offsets and records in the result still describe the
    // whole bank. A larger size pads with zeros.
    if (truncate_)
        build.bytes.resize(*truncate_);
    return build;
}

} // namespace Karnwick::Testing
