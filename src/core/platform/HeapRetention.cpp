#include "core/platform/HeapRetention.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Engine::Platform {

bool RetainFreedHeapMemory() {
#if defined(__GLIBC__)
    // Either setting also stops the library from moving its limits after each free of a mapped block.
    const bool mapping = mallopt(M_MMAP_THRESHOLD, static_cast<int>(HeapMappingThreshold)) == 1;
    const bool trim = mallopt(M_TRIM_THRESHOLD, static_cast<int>(HeapTrimThreshold)) == 1;
    return mapping && trim;
#else
    return false;
#endif
}

} // namespace Engine::Platform
