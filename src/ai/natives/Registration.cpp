#include "ai/natives/Registration.h"

namespace Engine::AI::Natives {

// Idle forms until the native library is built: nothing is registered.
void RegisterOperators() {}
void RegisterAll() {}

std::array<SharedSlot, 8>& SharedSlots() {
    static std::array<SharedSlot, 8> slots;
    return slots;
}

ScriptDefaults& Defaults() {
    static ScriptDefaults defaults;
    return defaults;
}

} // namespace Engine::AI::Natives
