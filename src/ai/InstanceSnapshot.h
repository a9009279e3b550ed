// Rewind snapshots of AI instances: the recorder keeps an instance's machine state and its rewind ranges
// of instance variables, and playback puts them back.
#pragma once

#include <cstdint>
#include <span>

namespace Engine::AI {

struct Instance;

// Restores the instance from a recorded snapshot (its resume nodes, track code blocks and the bytes of
// its model's rewind ranges).
void RestoreInstanceSnapshot(Instance& instance, std::span<const std::uint8_t> recorded);

} // namespace Engine::AI
