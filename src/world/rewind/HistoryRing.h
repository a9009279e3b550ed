// A recorder ring: the history of one recorded aspect of an object, kept in a channel of the object's
// recording channel set. The ring holds a fixed number of keys; once full, each new key overwrites the
// oldest. The channel's key count is the ring's count, and the channel state's selector maps key index k
// to slot (head + k) mod capacity, so the animation playback reads the ring oldest first.
#pragma once

#include "world/rewind/ValueRecord.h"

#include <cstdint>
#include <vector>

namespace Engine::Animation {
struct Channel;
struct ChannelState;
} // namespace Engine::Animation

namespace Engine::World::Rewind {

inline constexpr std::int64_t LongestKeyMicros = 65'000'000;

struct HistoryRing {
    std::uint16_t state = 0; // 128: an empty slot
    std::uint16_t kind = 0;  // snapshot kind; transform tracks keep their track flag's layout instead
    std::uint32_t track = 0; // the track flag
    Animation::Channel* channel = nullptr;
    Animation::ChannelState* channelState = nullptr;
    std::uint16_t capacity = 0;
    std::uint16_t head = 0;
    std::vector<SnapshotEntry> entries;

    // Keys held (the channel's key count).
    std::uint16_t Count() const;
    // The newest entry and its key; null while the ring is empty.
    SnapshotEntry* Last();
    ValueRecord* LastKey();
    ValueRecord& KeyOf(const SnapshotEntry& entry);

    // Takes the next slot (overwriting the oldest when full) with duration firstValue (0 or 1).
    SnapshotEntry& Append(std::uint16_t firstValue);
    // Closes the newest key with min(micros, 65 s) as its duration in milliseconds. Returns its time plus
    // that duration, or 0 while the ring is empty.
    std::int64_t StoreDelta(std::int64_t micros);
    // The same with a duration already in milliseconds, not capped.
    std::int64_t StoreDeltaMs(std::uint32_t milliseconds);
    // Empties the ring.
    void Clear();

private:
    void SetCount(std::uint16_t count);
    std::uint16_t LastSlot() const;
};

} // namespace Engine::World::Rewind
