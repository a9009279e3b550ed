// The world's block of script-set state.
#pragma once

#include <cstdint>

namespace Engine::World {

struct ScriptStateBlock {
    std::uint8_t bytes[392] = {};
};

ScriptStateBlock& CurrentScriptStateBlock();

} // namespace Engine::World
