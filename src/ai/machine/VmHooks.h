// The script machine's hook slots: function pointers through which the machine, which knows nothing of
// the engine's types, turns pointers, worlds and resource keys into what a script holds. The engine core
// set-up installs them (app/EngineCore.h).
#pragma once

#include <cstdint>

namespace Engine::AI {

struct VmHookSlots {
    void (*functionDescriptor)(const std::uint8_t (&record)[88]) = nullptr;
    void (*clearFunctionTable)() = nullptr;
    std::uint32_t (*tokenFromPointer)(const void* pointer) = nullptr;
    std::uint32_t (*objectToken)(const void* objectOrWorld) = nullptr;
    std::uint32_t (*referenceResolver)(std::uint16_t kind, std::uint32_t key) = nullptr;
    void (*worldRefresh)(std::uint32_t worldIndex, std::uint32_t flagMask) = nullptr;
    void* (*worldByKey)(std::uint32_t key) = nullptr;
};

VmHookSlots& VmHooks();

// The token of an object or world through the installed object-token function; 0 for null or without one.
std::uint32_t ObjectTokenOf(const void* objectOrWorld);

// The run-time value of a reference-typed constant (type codes 39, 40, 42, 43, 47) through the installed
// reference resolver: key 0 gives 0; without a resolver every other key stays as it is.
std::uint32_t ResolveReferenceValue(std::uint16_t typeCode, std::uint32_t key);

} // namespace Engine::AI
