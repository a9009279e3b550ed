// What the save slots use of the script machine: an AI instance with its model's variable
// descriptors and variable block, the value type table, and the script-visible stage values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::AI {

// One variable of a model. countWord: element count in the low 30 bits, extra 4-byte words in the
// top 2 bits.
struct VariableDescriptor {
    std::uint32_t offset = 0;
    std::uint32_t countWord = 0;
    std::uint16_t typeIndex = 0;
    std::uint8_t flags = 0;
};

inline constexpr std::uint8_t SavedVariableFlag = 0x10;

struct Model {
    std::vector<VariableDescriptor> variables;
};

struct Instance {
    Resource::GameResourceLoader* loader = nullptr; // the loader whose instance list owns it
    const Model* model = nullptr;
    std::vector<std::uint8_t> variables; // the instance's variable block
};

// Gives an instance back to the loader that owns it (only an instance in its list with a model).
void ReleaseInstance(Resource::GameResourceLoader& loader, Instance* instance);

// Value type table: for type indexes 0 to 28 the high 16 bits, signed, are the element size in bytes.
inline constexpr int TypeCount = 29;
extern std::array<std::int32_t, TypeCount> TypeTable;

} // namespace Engine::AI

namespace Engine::AI::Natives {
// Script-visible values that save headers and applied saves carry.
extern std::int32_t StageValue;
extern std::int32_t TransitionValue;
} // namespace Engine::AI::Natives

namespace Engine::AI::Hooks {
// Mirrors the vibration setting into the instance's vibration variable after a save is applied.
void SyncVibrationFlag(Instance* instance);
} // namespace Engine::AI::Hooks
