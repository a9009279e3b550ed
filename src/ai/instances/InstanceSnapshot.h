// Rewind snapshots of AI instances: the recorder keeps an instance's machine state and its rewind ranges
// of instance variables, and playback puts them back.
#pragma once

#include <cstdint>
#include <span>

namespace Engine::AI {

struct Instance;

// Restores the instance from a recorded snapshot: 40 bytes of resume nodes, 40 bytes of track code
// blocks, then the bytes of its model's rewind ranges (the InstanceSnapshot form of ai/instances/Instance.h,
// with its two errors; a recording too short for the first 80 bytes does not match the ranges either).
void RestoreInstanceSnapshot(Instance& instance, std::span<const std::uint8_t> recorded);

} // namespace Engine::AI
