// The channel-set resource decoder: the compact file form into channels, keys and stored transform
// records (quantised and delta-coded rotations rebuilt, compact positions widened to floats, value
// programs translated to the script machine's codes).
//
// Layout (little-endian): u16 H; H < 0x8000 is the narrow form with H channels, H >= 0x8000 the wide form
// (key flags take 4 bytes) whose u16 channel count follows; then u16 set flags and the channel records.
// Every error is a std::runtime_error "Animation channel set 0x%08X at byte %zu: %s" with the reading
// position and one of "truncated payload", "invalid quaternion delta encoding", "invalid position
// encoding", "transform record too large" and "unconsumed channel data"; the value programs' structure
// errors leave as std::invalid_argument. Nothing is kept of a set that fails.
#pragma once

#include "animation/channels/ChannelSet.h"

#include <cstdint>
#include <memory>
#include <span>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

// Decodes the bytes of the resource `key` for a game (0, 1 or 2). Null for an empty resource.
std::unique_ptr<ChannelSet> DecodeChannelSet(std::span<const std::uint8_t> bytes, std::uint32_t key,
                                             int game);

// The request queue's deserializer: reads the resource, decodes it for the current game, keeps the set in
// the global list with its loader and queues a game-object request for every channel's object key into
// the channel's target. Null for an unreadable or empty resource.
void* LoadChannelSet(Resource::GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::Animation
