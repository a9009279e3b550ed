/*
 * Holds one zero-filled block for the process, built on first call.
 */
#include "world/containers/ScriptStateBlock.h"

namespace Engine::World {

ScriptStateBlock& CurrentScriptStateBlock() {
    static ScriptStateBlock block;
    return block;
}

} // namespace Engine::World
