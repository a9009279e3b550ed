#include "ai/Instance.h"

namespace Engine::AI {

std::array<std::int32_t, TypeCount> TypeTable{};

// Idle form until AI instances are built: no loader lists an instance yet.
void ReleaseInstance(Resource::GameResourceLoader&, Instance*) {}

} // namespace Engine::AI

namespace Engine::AI::Natives {
std::int32_t StageValue = 0;
std::int32_t TransitionValue = 0;
} // namespace Engine::AI::Natives

namespace Engine::AI::Hooks {
void SyncVibrationFlag(Instance*) {}
} // namespace Engine::AI::Hooks
