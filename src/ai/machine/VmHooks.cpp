/*
 * Keeps one set of hook slots for the whole program and turns objects and keys into script values
 * through them, with a fixed fallback while a slot is empty.
 */
#include "ai/machine/VmHooks.h"

namespace Engine::AI {

VmHookSlots& VmHooks() {
    static VmHookSlots slots;
    return slots;
}

std::uint32_t ObjectTokenOf(const void* objectOrWorld) {
    const auto token = VmHooks().objectToken;
    return objectOrWorld && token ? token(objectOrWorld) : 0;
}

std::uint32_t ResolveReferenceValue(std::uint16_t typeCode, std::uint32_t key) {
    if (key == 0)
        return 0;
    const auto resolver = VmHooks().referenceResolver;
    return resolver ? resolver(typeCode, key) : key;
}

} // namespace Engine::AI
