/*
 * Stores keys in a fixed ring whose count lives in the animation channel and whose head lives
 * here. Callers close the newest key with StoreDelta, then call Append, which needs a channel and
 * a nonzero capacity. Append and Clear also update the channel state, so that playback follows the
 * head.
 */
#include "world/rewind/HistoryRing.h"

#include "animation/tracks/TrackState.h"

#include <algorithm>

namespace Engine::World::Rewind {

std::uint16_t HistoryRing::Count() const {
    return channel ? channel->keyCount : 0;
}

void HistoryRing::SetCount(std::uint16_t count) {
    channel->keyCount = count;
}

std::uint16_t HistoryRing::LastSlot() const {
    const std::uint16_t count = Count();
    if (capacity == 0)
        return 0;
    // With capacity 8, head 6 and four keys, slots 6, 7, 0 and 1 are in use and the newest is (6 +
    // 4 - 1) % 8 = 1.
    return count == 0 ? static_cast<std::uint16_t>(capacity - 1)
                      : static_cast<std::uint16_t>((head + count - 1) % capacity);
}

SnapshotEntry* HistoryRing::Last() {
    if (Count() == 0 || entries.empty())
        return nullptr;
    return &entries[LastSlot()];
}

ValueRecord* HistoryRing::LastKey() {
    SnapshotEntry* last = Last();
    return last ? &KeyOf(*last) : nullptr;
}

ValueRecord& HistoryRing::KeyOf(const SnapshotEntry& entry) {
    return channel->keys[entry.keyIndex];
}

SnapshotEntry& HistoryRing::Append(std::uint16_t firstValue) {
    const std::uint16_t count = Count();
    // In a full ring of four with head 1 this is slot 1, the oldest; head then becomes 2 and the
    // selector 0x00020004. The slot's old time and bytes stay until the caller overwrites them.
    SnapshotEntry& entry = entries[(head + count) % capacity];
    ValueRecord& key = KeyOf(entry);
    if (count < capacity)
        SetCount(static_cast<std::uint16_t>(count + 1));
    else
        head = static_cast<std::uint16_t>((head + 1) % capacity);
    if (channelState)
        channelState->selector = static_cast<std::uint32_t>(capacity) | static_cast<std::uint32_t>(head)
                                                                            << 16;
    key.duration = firstValue;
    return entry;
}

std::int64_t HistoryRing::StoreDelta(std::int64_t micros) {
    // The cap of 65,000 ms fits the 16-bit duration.
    const std::int64_t capped = std::clamp<std::int64_t>(micros, 0, LongestKeyMicros);
    return StoreDeltaMs(static_cast<std::uint32_t>(capped / 1000));
}

std::int64_t HistoryRing::StoreDeltaMs(std::uint32_t milliseconds) {
    if (entries.empty())
        return 0;
    SnapshotEntry& last = entries[LastSlot()];
    // Larger values wrap: 70,000 becomes 4,464.
    const auto duration = static_cast<std::uint16_t>(milliseconds);
    KeyOf(last).duration = duration;
    if (Count() == 0)
        return 0;
    return last.keyTime + static_cast<std::int64_t>(duration) * 1000;
}

void HistoryRing::Clear() {
    head = 0;
    if (channel)
        SetCount(0);
    if (channelState) {
        channelState->selector = capacity;
        channelState->keyIndex = 0;
        channelState->time = 0.0;
        // Clears only the Done bit and leaves the other flags as they were.
        channelState->flags &= static_cast<std::uint16_t>(~Animation::ChannelStateFlags::Done);
    }
}

} // namespace Engine::World::Rewind
