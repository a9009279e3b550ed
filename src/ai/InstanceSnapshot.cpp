#include "ai/InstanceSnapshot.h"

namespace Engine::AI {

// Idle until the rewind recorder captures instances: there is no snapshot to restore.
void RestoreInstanceSnapshot(Instance&, std::span<const std::uint8_t>) {}

} // namespace Engine::AI
