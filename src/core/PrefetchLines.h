// Hints that ask the processor to fetch a span of memory ahead of its use, for writing. A hint never
// faults and changes nothing but when the lines arrive.
#pragma once

#include <cstdint>

namespace Engine::Core {

// Hints each 64-byte line of [from, to) once. For a span of fixed length the loop unrolls into a fixed run
// of hints; the line of the span's last byte is hinted after it only when the run stopped short of it.
[[gnu::always_inline]] inline void PrefetchLines(const void* from, const void* to) {
    const char* at = static_cast<const char*>(from);
    const char* end = static_cast<const char*>(to);
    if (at >= end)
        return;
    for (; at < end; at += 64)
        __builtin_prefetch(at, 1);
    const std::uintptr_t lastHinted = reinterpret_cast<std::uintptr_t>(at - 64);
    const std::uintptr_t lastByte = reinterpret_cast<std::uintptr_t>(end - 1);
    if ((lastHinted ^ lastByte) >= 64)
        __builtin_prefetch(end - 1, 1);
}

} // namespace Engine::Core
