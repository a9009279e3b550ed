#include "animation/channels/ChannelSetCopy.h"

#include "animation/channels/ChannelSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Engine::Animation {
namespace {

// The offset of `record` inside the buffer, or nothing when it lies outside.
bool OffsetInside(const std::vector<std::uint8_t>& buffer, const std::uint8_t* record, std::size_t& offset) {
    if (!record || buffer.empty())
        return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const auto at = reinterpret_cast<std::uintptr_t>(record);
    if (at < begin || at - begin >= buffer.size())
        return false;
    offset = static_cast<std::size_t>(at - begin);
    return true;
}

// The key's record in the copy: moved into the copy's buffer that matches the one of `from` holding it,
// the key's own channel tried first.
const std::uint8_t* MovedRecord(const ChannelSet& from, const ChannelSet& copy, std::size_t channel,
                                const std::uint8_t* record) {
    std::size_t offset = 0;
    if (OffsetInside(from.channels[channel].values, record, offset))
        return copy.channels[channel].values.data() + offset;
    for (std::size_t i = 0; i < from.channels.size(); ++i)
        if (i != channel && OffsetInside(from.channels[i].values, record, offset))
            return copy.channels[i].values.data() + offset;
    return record;
}

KeyRecord CopyKey(const KeyRecord& key) {
    KeyRecord copy(key.duration, key.flags);
    copy.record = key.record;
    copy.recordLength = key.recordLength;
    copy.linkChannel = key.linkChannel;
    copy.linkKey = key.linkKey;
    copy.program = key.program;
    if (key.snapshot)
        copy.snapshot = std::make_unique<SnapshotParts>(*key.snapshot);
    return copy;
}

Channel CopyChannel(const Channel& channel) {
    Channel copy;
    copy.target = channel.target;
    copy.objectKey = channel.objectKey;
    copy.values = channel.values;
    copy.keyCount = channel.keyCount;
    copy.flags = channel.flags;
    copy.boneIndex = channel.boneIndex;
    copy.sharedRecordFlags = channel.sharedRecordFlags;
    copy.keys.reserve(channel.keys.size());
    for (const KeyRecord& key : channel.keys)
        copy.keys.push_back(CopyKey(key));
    return copy;
}

} // namespace

ChannelSet* DeepCopyChannelSet(const ChannelSet& from) {
    auto copy = std::make_unique<ChannelSet>();
    copy->flags = from.flags;
    copy->referenceCount = 1;
    copy->channels.reserve(from.channels.size());
    for (const Channel& channel : from.channels)
        copy->channels.push_back(CopyChannel(channel));
    // Every buffer exists now and no longer moves: the records can be pointed into them.
    for (std::size_t c = 0; c < copy->channels.size(); ++c)
        for (KeyRecord& key : copy->channels[c].keys)
            key.record = MovedRecord(from, *copy, c, key.record);
    ChannelSet* raw = copy.get();
    LoadedChannelSets().push_back(std::move(copy));
    return raw;
}

} // namespace Engine::Animation
