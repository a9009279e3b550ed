// Animation-set and part-binding resources for tests, in the file form the games store, and an archive
// of animation resources that takes channel sets from the channel-set writer.
//
//   AnimationSetWriter set(0);                              // loop target 0
//   set.Entry().Slot(0, 0x0B000001).Rate(60).Repeats(2).Id(0xFFFE, 0x0E);
//   PartBindingWriter binding;
//   binding.Record(3, 1, 2);
//   AnimationArchive archive;
//   archive.Channels(0x0B000001, channels).Set(0x0C000001, set).Binding(0x0D000001, binding);
//   archive.Write(folder / "anim.bf");
#pragma once

#include "support/BigWriter.h"
#include "support/ChannelSetWriter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

// One 50-byte entry record and its id table.
class EntryWriter {
public:
    EntryWriter& Slot(std::size_t j, std::uint32_t channelSetKey) {
        keys_[j] = channelSetKey;
        return *this;
    }
    EntryWriter& Rate(float rate) {
        rate_ = rate;
        return *this;
    }
    EntryWriter& Repeats(std::uint8_t count) {
        repeats_ = count;
        return *this;
    }
    EntryWriter& Flags(std::uint8_t flagByte) {
        flags_ = flagByte;
        return *this;
    }
    EntryWriter& Binding(std::uint32_t partBindingKey) {
        binding_ = partBindingKey;
        return *this;
    }
    EntryWriter& Values(std::uint8_t byteValue, std::uint16_t wordValue) {
        byteValue_ = byteValue;
        wordValue_ = wordValue;
        return *this;
    }
    // An id-table item; ids are written in the order given.
    EntryWriter& Id(std::uint32_t id, std::uint8_t code, std::int16_t value = 0, std::uint8_t byteValue = 0) {
        ids_.push_back({id, value, byteValue, code});
        return *this;
    }
    // Writes an item count other than the items given.
    EntryWriter& TableCount(std::uint32_t count) {
        tableCount_ = count;
        return *this;
    }

    void WriteRecord(ByteWriter& out) const;
    bool HasTable() const { return !ids_.empty() || tableCount_.has_value(); }
    void WriteTable(ByteWriter& out) const;

private:
    struct Item {
        std::uint32_t id;
        std::int16_t value;
        std::uint8_t byteValue;
        std::uint8_t code;
    };
    std::array<std::uint32_t, 8> keys_{};
    float rate_ = 60.0f;
    std::uint8_t repeats_ = 1;
    std::uint8_t flags_ = 0;
    std::uint32_t binding_ = 0xFFFFFFFF;
    std::uint8_t byteValue_ = 0;
    std::uint16_t wordValue_ = 0;
    std::vector<Item> ids_;
    std::optional<std::uint32_t> tableCount_;
};

class AnimationSetWriter {
public:
    explicit AnimationSetWriter(std::uint8_t loopTarget = 255) : loopTarget_(loopTarget) {}

    EntryWriter& Entry() { return entries_.emplace_back(); }
    // Writes an entry count other than the entries given.
    AnimationSetWriter& EntryCount(std::uint8_t count) {
        count_ = count;
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const;

private:
    std::uint8_t loopTarget_;
    std::optional<std::uint8_t> count_;
    std::deque<EntryWriter> entries_; // references to them stay valid
};

class PartBindingWriter {
public:
    PartBindingWriter& Record(std::uint8_t index, std::uint8_t a, std::uint8_t b) {
        records_.push_back({index, a, b});
        return *this;
    }
    // Writes a record count other than the records given.
    PartBindingWriter& Count(std::uint8_t count) {
        count_ = count;
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const;

private:
    std::vector<std::array<std::uint8_t, 3>> records_;
    std::optional<std::uint8_t> count_;
};

// The animation resources of an object in slotted mode, as {key, bytes} for any archive writer: three
// channel sets under firstKey to firstKey + 2, a set under firstKey + 3 whose three entries play them in
// turn and loop back to the first, and an overlay set under firstKey + 4 that drives bone 0 with blend-in
// and blend-out codes.
struct AnimationResource {
    std::uint32_t key = 0;
    std::vector<std::uint8_t> bytes;
};
std::vector<AnimationResource> SlottedObjectAnimations(std::uint32_t firstKey);

// A big archive of channel sets, animation sets and part bindings under their keys.
class AnimationArchive {
public:
    AnimationArchive& Channels(std::uint32_t key, const ChannelSetWriter& set) {
        big_.Entry(key, set.Bytes());
        return *this;
    }
    AnimationArchive& Set(std::uint32_t key, const AnimationSetWriter& set) {
        big_.Entry(key, set.Bytes());
        return *this;
    }
    AnimationArchive& Binding(std::uint32_t key, const PartBindingWriter& binding) {
        big_.Entry(key, binding.Bytes());
        return *this;
    }
    AnimationArchive& Raw(std::uint32_t key, const std::vector<std::uint8_t>& bytes) {
        big_.Entry(key, bytes);
        return *this;
    }
    AnimationArchive& Resources(const std::vector<AnimationResource>& resources) {
        for (const AnimationResource& resource : resources)
            big_.Entry(resource.key, resource.bytes);
        return *this;
    }
    std::filesystem::path Write(const std::filesystem::path& path) const { return big_.Write(path); }

private:
    BigWriter big_;
};

// A channel set of one root channel whose transform keys last the given frames and hold the object at
// one position.
ChannelSetWriter TimedChannels(const std::vector<std::uint16_t>& frames,
                               const std::array<float, 3>& position = {});

} // namespace Karnwick::Testing
