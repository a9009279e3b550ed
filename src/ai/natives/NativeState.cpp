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

BlendValue& BlendValue::Current() {
    static BlendValue blend;
    return blend;
}

void BlendValue::Settle() {
    value = (1.0f - progress) * value + progress * target;
    progress = 0.0f;
    target = 1.0f;
    timer = 0.0f;
}

} // namespace Engine::AI::Natives
