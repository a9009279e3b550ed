// How much freed memory the C library's heap keeps for the process instead of handing it back to the
// system. The program keeps it: the CPU Vulkan driver's threads allocate and free picture-sized buffers
// every frame, and a heap that maps each such block anew, or trims its top after each free, has every
// frame fault all of their pages in again.
#pragma once

#include <cstddef>

namespace Engine::Platform {

// Blocks below this many bytes come from the heap rather than a mapping of their own.
inline constexpr std::size_t HeapMappingThreshold = std::size_t{32} << 20;
// A heap keeps up to this many free bytes at its top.
inline constexpr std::size_t HeapTrimThreshold = std::size_t{64} << 20;

// Sets both limits for the whole process (its threads' heaps too); the program's start calls it before
// any other thread runs. False where the C library offers no such setting (nothing changes then).
bool RetainFreedHeapMemory();

} // namespace Engine::Platform
