// The native library's registration and the native state the engine core set-up initialises.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::AI::Natives {

// Registers the operator handlers and some library handlers (once per process).
void RegisterOperators();
// Registers the current game's native handlers into the script machine's tables.
void RegisterAll();

// The natives' shared slot table: eight entries with an in-use byte.
struct SharedSlot {
    std::uint8_t inUse = 0;
};
std::array<SharedSlot, 8>& SharedSlots();

// Script defaults of the natives, set by the engine core set-up.
struct ScriptDefaults {
    float first = 0.0f;  // -10.0
    float second = 0.0f; // -3.0
    float third = 0.0f;  // -1.0
    float fourth = 0.0f; // 0.5
};
ScriptDefaults& Defaults();

} // namespace Engine::AI::Natives
