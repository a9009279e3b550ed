// The value records of the time-rewind recorder: every key a recorder ring keeps is a key record of its
// object's recording channel set (animation/channels/ChannelSet.h), filled with a snapshot of one aspect of
// the object. The key's flag word is the record's layout (4096 fixed-size value, 4097 value with a {u16 size,
// u16 kind} header, 128 transform key, 256 or 257 animation values) and its record points at the value bytes,
// which the ring entry that mirrors the key owns. The animation key appliers play the keys back
// (animation/channels/EventKeys.h, animation/channels/TransformKeys.h).
#pragma once

#include "animation/channels/ChannelSet.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Rewind {

using ValueRecord = Animation::KeyRecord;

// Layout words (the key's flag word).
namespace Layouts {
inline constexpr std::uint16_t Fixed = 4096;
inline constexpr std::uint16_t Headed = 4097;
inline constexpr std::uint16_t TransformKey = 128;
inline constexpr std::uint16_t AnimationValues = 256;
} // namespace Layouts

// A ring entry: when its key was taken, the channel key it mirrors, and that key's value bytes.
struct SnapshotEntry {
    std::int64_t keyTime = 0;
    std::uint16_t keyIndex = 0;
    std::vector<std::uint8_t> bytes;
};

// The value bytes of a kind as prepared for the game (0 for kinds without a fixed preparation).
std::size_t KindValueBytes(int kind, int game);

// Prepares every entry of a ring and the channel key it mirrors for a kind: layout parameter 128 gives
// transform keys (kind 1 positions, anything else rotations), 256 animation values, 4096 the snapshot
// kinds. Sizes and initial values are fixed here, so that captures write in place. Throws
// std::runtime_error "There is not enough memory!" (logged at error level) when the entries cannot be
// made.
void PrepareKindEntries(std::vector<SnapshotEntry>& entries, Animation::Channel& channel, int layout,
                        int kind, vur::ziz::GameObject& object);

// Fills a prepared key of a kind from the object. animationPart (may be null) is the latest kind-1 key
// that an AI snapshot keeps with the seconds since it. False, with nothing captured, for a null object,
// a kind that captures nothing, or a kind this game does not have. Throws std::runtime_error
// "AI rewind range exceeds instance variables" when a rewind range of the object's model lies outside
// its instance's variables.
bool CaptureObject(ValueRecord& record, SnapshotEntry& entry, int kind, vur::ziz::GameObject* object,
                   const ValueRecord* animationPart, float seconds);

// Copies a record into a target whose value bytes live in targetBytes: the scalar fields, the value
// bytes (into targetBytes), the AI block (made when the source has one, dropped when not); the shared
// parts are shared with the source.
void CopyValueRecord(ValueRecord& target, std::vector<std::uint8_t>& targetBytes, const ValueRecord& source);

} // namespace Engine::World::Rewind
