#include "ai/natives/NativeState.h"

namespace Engine::AI::Natives {

std::array<SharedSlot, 8>& SharedSlots() {
    static std::array<SharedSlot, 8> slots;
    return slots;
}

ScriptDefaults& Defaults() {
    static ScriptDefaults defaults;
    return defaults;
}

std::int32_t StageValue = 0;
std::int32_t TransitionValue = 0;

} // namespace Engine::AI::Natives
