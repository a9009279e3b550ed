// The script machine's hook slots: function pointers through which the machine, which knows nothing of
// the engine's types, turns pointers, worlds and resource keys into what a script holds. The engine core
// set-up installs them (core/app/EngineCore.h).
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

} // namespace Engine::AI
