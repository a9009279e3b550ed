/*
 * Builds the bytes of a channel set from the inside out. A Rec gathers one record's body and
 * flags, a ChannelWriter appends keys, records, links and programs to its body in call order, and
 * ChannelSetWriter puts the set header in front. Counts and sizes are written at the end from
 * running totals, unless a test has set an override.
 */
#include "support/ChannelSetWriter.h"

#include "support/ScriptAssembler.h"

namespace Karnwick::Testing {

Rec& Rec::Vectors(const std::vector<std::array<float, 3>>& points) {
    // Flags already set win; otherwise one to three points give flags 1 to 3.
    if (!flags_)
        flags_ = static_cast<std::uint16_t>(points.size() & 3);
    for (const std::array<float, 3>& p : points)
        body_.F32(p[0]).F32(p[1]).F32(p[2]);
    return *this;
}

Rec& Rec::Block(const std::array<float, 16>& matrix, std::uint32_t classification) {
    Imply(0x0004);
    for (float v : matrix)
        body_.F32(v);
    body_.U32(classification);
    return *this;
}

Rec& Rec::RotationI16(const std::array<std::int16_t, 4>& q) {
    Imply(0x0010 | 0x1000);
    for (std::int16_t v : q)
        body_.I16(v);
    return *this;
}

Rec& Rec::RotationPacked(std::uint32_t word) {
    Imply(0x0010 | 0x4000);
    body_.U32(word);
    return *this;
}

Rec& Rec::RotationI8(const std::array<std::int8_t, 4>& q) {
    Imply(0x0010 | 0x0800);
    for (std::int8_t v : q)
        body_.U8(static_cast<std::uint8_t>(v));
    return *this;
}

Rec& Rec::Quantised(std::int16_t x, std::int16_t y, std::int16_t z) {
    Imply(0x0010 | 0x0080);
    body_.I16(x).I16(y).I16(z);
    return *this;
}

Rec& Rec::Delta(std::uint16_t mode, std::int16_t d, std::int8_t a, std::int8_t b) {
    Imply(static_cast<std::uint16_t>(0x0010 | mode));
    body_.I16(d).U8(static_cast<std::uint8_t>(a)).U8(static_cast<std::uint8_t>(b));
    return *this;
}

Rec& Rec::Compact(std::uint16_t mode, std::int16_t x, std::int16_t y, std::int16_t z) {
    Imply(static_cast<std::uint16_t>(0x0001 | mode));
    // Modes are compared as whole values: 0x0800 and 0x1000 widen all axes, the next three one
    // axis each, and any other mode none. A narrow axis keeps its low byte only. Mode 0x4000 with
    // (5, 300, -1) gives 05, 2C 01, FF.
    const bool wideX = mode == 0x0800 || mode == 0x1000 || mode == 0x2000;
    const bool wideY = mode == 0x0800 || mode == 0x1000 || mode == 0x4000;
    const bool wideZ = mode == 0x0800 || mode == 0x1000 || mode == 0x8000;
    wideX ? body_.I16(x) : body_.U8(static_cast<std::uint8_t>(x));
    wideY ? body_.I16(y) : body_.U8(static_cast<std::uint8_t>(y));
    wideZ ? body_.I16(z) : body_.U8(static_cast<std::uint8_t>(z));
    return *this;
}

// The word m is written as given and not derived from the number of values.
Rec& Rec::Warp(std::uint32_t m, const std::vector<float>& values) {
    Imply(0x0008);
    body_.U32(m);
    for (float v : values)
        body_.F32(v);
    return *this;
}

Rec& Rec::Raw(std::vector<std::uint8_t> bytes) {
    body_.Bytes(bytes);
    return *this;
}

ChannelWriter& ChannelWriter::Key(std::uint16_t duration, std::uint32_t flags) {
    // A one-byte duration keeps the low 8 bits, so 300 would be stored as 44.
    if (header_ & 0x0200)
        body_.U8(static_cast<std::uint8_t>(duration));
    else
        body_.U16(duration);
    // With 0x0800 only the first key carries flags, so the key count must rise after this test.
    if (keys_ == 0 || !(header_ & 0x0800)) {
        if (wide_)
            body_.U32(flags);
        else
            body_.U16(static_cast<std::uint16_t>(flags));
    }
    ++keys_;
    return *this;
}

ChannelWriter& ChannelWriter::Record(const Rec& record) {
    const bool first = !haveRecord_;
    const std::size_t before = body_.Size();
    // The first record has both size and flags; 0x2000 drops the size from later ones and 0x1000
    // the flags. With both bits, two 12-byte bodies add 16 and then 12 to the data size, which
    // leaves out keys, links and programs.
    if (first || !(header_ & 0x2000))
        body_.U16(record.size());
    if (first || !(header_ & 0x1000))
        body_.U16(record.flags());
    body_.Bytes(record.body());
    haveRecord_ = true;
    recordBytes_ += static_cast<std::uint32_t>(body_.Size() - before);
    return *this;
}

ChannelWriter& ChannelWriter::Link(std::uint16_t channel, std::uint16_t key) {
    body_.U16(channel).U16(key);
    return *this;
}

ChannelWriter& ChannelWriter::Program(std::string_view scriptText) {
    return ProgramNodes(Script::Assemble(scriptText).nodes);
}

ChannelWriter& ChannelWriter::ProgramNodes(const std::vector<std::uint8_t>& nodeBytes) {
    // The count is in nodes of 8 bytes, so the input should be a multiple of 8 long.
    body_.U32(static_cast<std::uint32_t>(nodeBytes.size() / 8)).Bytes(nodeBytes);
    return *this;
}

ChannelWriter& ChannelWriter::Raw(const std::vector<std::uint8_t>& bytes) {
    body_.Bytes(bytes);
    return *this;
}

void ChannelWriter::WriteTo(ByteWriter& out) const {
    out.U16(header_).U16(bone_).U32(dataSize_.value_or(recordBytes_));
    // A channel without 0x8000 has its own object key. With it, the shared flags take those 4
    // bytes if no bit of 0x3F00 is set; otherwise nothing is written.
    if (!(header_ & 0x8000))
        out.U32(objectKey_);
    else if ((header_ & 0x3F00) == 0)
        out.U16(sharedFlags_).U16(0);
    out.U16(keyCount_.value_or(keys_)).U16(0);
    out.Bytes(body_.Data());
}

ChannelWriter& ChannelSetWriter::Channel(std::uint16_t header, std::uint16_t bone, std::uint32_t objectKey,
                                         std::uint16_t sharedFlags) {
    return channels_.emplace_back(wide_, header, bone, objectKey, sharedFlags);
}

std::vector<std::uint8_t> ChannelSetWriter::Bytes() const {
    ByteWriter out;
    const auto count = static_cast<std::uint16_t>(channels_.size());
    // A wide set of three channels starts with 0x8003 and 3, a narrow one with just 3.
    if (wide_)
        out.U16(wideHeader_.value_or(static_cast<std::uint16_t>(0x8000 | count))).U16(count);
    else
        out.U16(count);
    out.U16(setFlags_);
    for (const ChannelWriter& channel : channels_)
        channel.WriteTo(out);
    return out.Take();
}

} // namespace Karnwick::Testing
