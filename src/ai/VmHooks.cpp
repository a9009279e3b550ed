/*
 * Keeps one process-wide set of hook slots, all null until installed.
 */
#include "ai/VmHooks.h"

namespace Engine::AI {

VmHookSlots& VmHooks() {
    static VmHookSlots slots;
    return slots;
}

} // namespace Engine::AI
