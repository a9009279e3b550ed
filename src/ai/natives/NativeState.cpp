/*
 * Keeps process-wide native state behind accessors that each return one shared function-local
 * static, built on the first call. A blend is stored as start value, target and progress, so
 * starting a new one folds the progress made so far into the start value. The per-token sound
 * values sit in a map that is locked for every operation.
 */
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

float& LastCapturedFov() {
    static float fov = 0.0f;
    return fov;
}

std::uint32_t& TextEffectIdCounter() {
    static std::uint32_t counter = 0;
    return counter;
}

std::int32_t StageValue = 0;
std::int32_t TransitionValue = 0;

BlendValue& BlendValue::Current() {
    static BlendValue blend;
    return blend;
}

void BlendValue::Settle() {
    value = Blended();
    progress = 0.0f;
    target = 1.0f;
    timer = 0.0f;
}

void BlendValue::Restart(float toward, float duration) {
    // Blended() reads target and progress, so it has to run before both are overwritten: value 0,
    // target 2 and progress 0.5 restart from 1.
    value = Blended();
    target = toward;
    progress = 0.0f;
    timer = duration;
}

void BlendValue::Advance(float seconds, int game) {
    if (timer > 0.0f) {
        // The timer holds the whole duration and does not count down: at 2 seconds, a step of 0.5
        // adds 0.25.
        progress += seconds / timer;
        // Written as a negation so that a NaN progress also ends the blend.
        if (!(progress < 1.0f)) {
            progress = 1.0f;
            timer = 0.0f;
        }
    } else if (game != 0) {
        progress = 1.0f;
    }
}

ObjectSoundValues& ObjectSoundValues::Current() {
    static ObjectSoundValues values;
    return values;
}

void ObjectSoundValues::Insert(std::uint32_t token, std::int32_t value) {
    const std::lock_guard lock(mutex_);
    table_.emplace(token, value);
}

void ObjectSoundValues::Remove(std::uint32_t token) {
    const std::lock_guard lock(mutex_);
    table_.erase(token);
}

std::optional<std::int32_t> ObjectSoundValues::Find(std::uint32_t token) const {
    const std::lock_guard lock(mutex_);
    const auto it = table_.find(token);
    return it == table_.end() ? std::nullopt : std::optional<std::int32_t>(it->second);
}

void ObjectSoundValues::Clear() {
    const std::lock_guard lock(mutex_);
    first = second = 0;
    table_.clear();
}

} // namespace Engine::AI::Natives
