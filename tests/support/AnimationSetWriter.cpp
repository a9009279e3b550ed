#include "support/AnimationSetWriter.h"

namespace Karnwick::Testing {

void EntryWriter::WriteRecord(ByteWriter& out) const {
    for (std::uint32_t key : keys_)
        out.U32(key);
    out.F32(rate_);
    out.U32(HasTable() ? 1 : 0);
    out.U32(binding_);
    out.U8(repeats_).U8(0).U8(flags_).U8(byteValue_).U16(wordValue_);
}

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

ChannelSetWriter TimedChannels(const std::vector<std::uint16_t>& frames, const std::array<float, 3>& position) {
    ChannelSetWriter set;
    ChannelWriter& channel = set.Channel(0x0001);
    for (std::uint16_t duration : frames)
        channel.Key(duration, 0x0080).Record(Rec().Vectors({position}));
    return set;
}

} // namespace Karnwick::Testing
