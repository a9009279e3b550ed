/*
 * Builds the process-wide hook table, empty, on first use.
 */
#include "core/RuntimeHooks.h"

namespace Engine::Core {

RuntimeHooks& Hooks() {
    static RuntimeHooks hooks;
    return hooks;
}

} // namespace Engine::Core
