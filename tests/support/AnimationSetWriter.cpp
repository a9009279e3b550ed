/*
 * Turns the writers' settings into resource bytes and builds ready-made animation resources from
 * them. In a set, all entry records come first, then the id tables of those entries that have one,
 * in entry order. A count override changes only the stored number, not the items written, so a
 * test can make the two disagree.
 */
#include "support/AnimationSetWriter.h"

namespace Karnwick::Testing {

// The record is 50 bytes: eight keys (32), rate, table word and binding (12), then four single
// bytes and a 16-bit value (6).
void EntryWriter::WriteRecord(ByteWriter& out) const {
    for (std::uint32_t key : keys_)
        out.U32(key);
    out.F32(rate_);
    out.U32(HasTable() ? 1 : 0);
    out.U32(binding_);
    out.U8(repeats_).U8(0).U8(flags_).U8(byteValue_).U16(wordValue_);
}

// All ids come first, then their values in the same order, so two items take 8 + 8 + 8 = 24 bytes.
void EntryWriter::WriteTable(ByteWriter& out) const {
    out.U32(tableCount_.value_or(static_cast<std::uint32_t>(ids_.size()))).U32(0);
    for (const Item& item : ids_)
        out.U32(item.id);
    for (const Item& item : ids_)
        out.I16(item.value).U8(item.byteValue).U8(item.code);
}

std::vector<std::uint8_t> AnimationSetWriter::Bytes() const {
    ByteWriter out;
    out.U8(count_.value_or(static_cast<std::uint8_t>(entries_.size()))).U8(loopTarget_);
    for (const EntryWriter& entry : entries_)
        entry.WriteRecord(out);
    for (const EntryWriter& entry : entries_)
        if (entry.HasTable())
            entry.WriteTable(out);
    return out.Data();
}

std::vector<std::uint8_t> PartBindingWriter::Bytes() const {
    ByteWriter out;
    out.U8(count_.value_or(static_cast<std::uint8_t>(records_.size())));
    for (const std::array<std::uint8_t, 3>& record : records_)
        out.U8(record[0]).U8(record[1]).U8(record[2]);
    return out.Data();
}

ChannelSetWriter TimedChannels(const std::vector<std::uint16_t>& frames,
                               const std::array<float, 3>& position) {
    ChannelSetWriter set;
    ChannelWriter& channel = set.Channel(0x0001);
    // Every key repeats the position, so only the timing differs between keys.
    for (std::uint16_t duration : frames)
        channel.Key(duration, 0x0080).Record(Rec().Vectors({position}));
    return set;
}

std::vector<AnimationResource> SlottedObjectAnimations(std::uint32_t firstKey) {
    std::vector<AnimationResource> resources;
    for (std::uint32_t i = 0; i < 3; ++i) {
        ChannelSetWriter channels;
        // The position tells which channel set is playing: the third has its root at (2, 0, 0) and
        // bone 0 at (0, 2, 0).
        const float x = static_cast<float>(i);
        channels.Channel(0x0001).Key(30, 0x0080).Record(Rec().Vectors({{x, 0, 0}}));
        channels.Channel(0x0001).Key(30, 0x0080).Record(Rec().Vectors({{x, 0, 0}}));
        channels.Channel(0x0001, 0).Key(30, 0x0080).Record(Rec().Vectors({{0, x, 0}}));
        resources.push_back({firstKey + i, channels.Bytes()});
    }
    AnimationSetWriter sequence(0);
    for (std::uint32_t i = 0; i < 3; ++i)
        sequence.Entry().Slot(0, firstKey + i).Rate(60).Repeats(static_cast<std::uint8_t>(i + 1));
    resources.push_back({firstKey + 3, sequence.Bytes()});
    AnimationSetWriter overlay;
    overlay.Entry().Slot(0, firstKey + 1).Rate(60).Id(0xFFFD, 0x0E).Id(0xFFFE, 0x0E);
    resources.push_back({firstKey + 4, overlay.Bytes()});
    return resources;
}

} // namespace Karnwick::Testing
