// Channel-set resources for tests, in the file form the games store: the narrow or wide form, channel
// headers with their sharing bits, keys with one- or two-byte durations, transform records (raw vectors,
// transform blocks, rotations as stored, quantised and delta-coded rotations, compact positions, time
// warps), linked keys and value programs written with the script assembler.
//
//   ChannelSetWriter set;                                   // narrow form, set flags 0
//   set.Channel(0x0001).Key(30, 0x0080).Record(Rec().Vectors({{1, 2, 3}}));
//   set.Channel(0x0001).Key(60, 0x0040).Program("int 1\n");
//   std::vector<std::uint8_t> bytes = set.Bytes();
#pragma once

#include "support/ByteWriter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

// One transform record in file form: size S and flags F (each written unless the channel shares it),
// then the body. The size defaults to 4 plus the body's length.
class Rec {
public:
    Rec& Flags(std::uint16_t flags) {
        flags_ = flags;
        return *this;
    }
    Rec& Size(std::uint16_t size) {
        size_ = size;
        return *this;
    }
    // Raw position vectors (sets F & 3 to their count when no flags were given).
    Rec& Vectors(const std::vector<std::array<float, 3>>& points);
    // A 68-byte serialized transform: rotation rows, translation and the classification word (F |= 0x04).
    Rec& Block(const std::array<float, 16>& matrix, std::uint32_t classification);
    // A rotation as stored: four i16 (first game) or a packed word (later games), F |= 0x10 and the form.
    Rec& RotationI16(const std::array<std::int16_t, 4>& q);
    Rec& RotationPacked(std::uint32_t word);
    Rec& RotationI8(const std::array<std::int8_t, 4>& q);
    // Quantised rotation (three i16, F |= 0x10 | 0x80) and delta rotation (mode 0x100, 0x200 or 0x400).
    Rec& Quantised(std::int16_t x, std::int16_t y, std::int16_t z);
    Rec& Delta(std::uint16_t mode, std::int16_t d, std::int8_t a, std::int8_t b);
    // A compact position: mode 0x0800, 0x1000 (three i16), 0x2000, 0x4000 or 0x8000; F |= 1 | mode.
    Rec& Compact(std::uint16_t mode, std::int16_t x, std::int16_t y, std::int16_t z);
    // A time warp: u32 count m, then the 2m - 1 floats given (F |= 0x08).
    Rec& Warp(std::uint32_t m, const std::vector<float>& values);
    // Any bytes.
    Rec& Raw(std::vector<std::uint8_t> bytes);

    std::uint16_t flags() const { return flags_.value_or(0); }
    std::uint16_t size() const { return size_.value_or(static_cast<std::uint16_t>(4 + body_.Size())); }
    const std::vector<std::uint8_t>& body() const { return body_.Data(); }

private:
    std::optional<std::uint16_t> flags_;
    std::optional<std::uint16_t> size_;
    ByteWriter body_;
    void Imply(std::uint16_t bits) {
        if (!flags_ || (*flags_ & bits) != bits)
            flags_ = static_cast<std::uint16_t>(flags_.value_or(0) | bits);
    }
};

class ChannelWriter {
public:
    ChannelWriter(bool wide, std::uint16_t header, std::uint16_t bone, std::uint32_t objectKey,
                  std::uint16_t sharedFlags)
        : wide_(wide), header_(header), bone_(bone), objectKey_(objectKey), sharedFlags_(sharedFlags) {}

    // A key: its duration (one byte under header bit 9) and flags (absent after the first key under
    // header bit 11; four bytes in the wide form).
    ChannelWriter& Key(std::uint16_t duration, std::uint32_t flags);
    // What follows the key's flags: a transform record, a link, a program, or any bytes.
    ChannelWriter& Record(const Rec& record);
    ChannelWriter& Link(std::uint16_t channel, std::uint16_t key);
    ChannelWriter& Program(std::string_view scriptText);
    ChannelWriter& ProgramNodes(const std::vector<std::uint8_t>& nodeBytes);
    ChannelWriter& Raw(const std::vector<std::uint8_t>& bytes);
    // The data size field (defaults to the bytes of the keys' records).
    ChannelWriter& DataSize(std::uint32_t size) {
        dataSize_ = size;
        return *this;
    }
    // Writes a key count other than the keys given.
    ChannelWriter& KeyCount(std::uint16_t count) {
        keyCount_ = count;
        return *this;
    }

    void WriteTo(ByteWriter& out) const;

private:
    bool wide_;
    std::uint16_t header_, bone_;
    std::uint32_t objectKey_;
    std::uint16_t sharedFlags_;
    std::optional<std::uint32_t> dataSize_;
    std::optional<std::uint16_t> keyCount_;
    std::uint16_t keys_ = 0;
    bool haveRecord_ = false;
    std::uint32_t recordBytes_ = 0;
    ByteWriter body_;
};

class ChannelSetWriter {
public:
    explicit ChannelSetWriter(bool wide = false, std::uint16_t setFlags = 0)
        : wide_(wide), setFlags_(setFlags) {}

    // A new channel: header G, bone index, object key (written when G bit 15 is clear) and shared record
    // flags (written when G bit 15 is set and G & 0x3F00 is 0).
    ChannelWriter& Channel(std::uint16_t header, std::uint16_t bone = 0xFFFF, std::uint32_t objectKey = 0,
                           std::uint16_t sharedFlags = 0);
    // The wide form's H (default 0x8000 | count).
    ChannelSetWriter& WideHeader(std::uint16_t h) {
        wideHeader_ = h;
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const;

private:
    bool wide_;
    std::uint16_t setFlags_;
    std::optional<std::uint16_t> wideHeader_;
    std::deque<ChannelWriter> channels_; // references to them stay valid
};

} // namespace Karnwick::Testing
