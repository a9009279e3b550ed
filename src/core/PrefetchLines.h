// Hints that ask the processor to fetch a span of memory ahead of its use, for writing or for reading
// only. A hint never faults and changes nothing but when the lines arrive.
#pragma once

#include <cstdint>

namespace Engine::Core {

namespace Detail {

// Hints each 64-byte line of [from, to) once. For a span of fixed length the loop unrolls into a fixed run
// of hints; the line of the span's last byte is hinted after it only when the run stopped short of it.
template <int ForWriting> [[gnu::always_inline]] inline void HintLines(const void* from, const void* to) {
    const char* at = static_cast<const char*>(from);
    const char* end = static_cast<const char*>(to);
    if (at >= end)
        return;
    for (; at < end; at += 64)
        __builtin_prefetch(at, ForWriting);
    const std::uintptr_t lastHinted = reinterpret_cast<std::uintptr_t>(at - 64);
    const std::uintptr_t lastByte = reinterpret_cast<std::uintptr_t>(end - 1);
    if ((lastHinted ^ lastByte) >= 64)
        __builtin_prefetch(end - 1, ForWriting);
}

} // namespace Detail

// The lines of [from, to), which the caller is about to write.
[[gnu::always_inline]] inline void PrefetchLines(const void* from, const void* to) {
    Detail::HintLines<1>(from, to);
}

// The lines of [from, to), which the caller is about to read only.
[[gnu::always_inline]] inline void PrefetchLinesToRead(const void* from, const void* to) {
    Detail::HintLines<0>(from, to);
}

} // namespace Engine::Core
