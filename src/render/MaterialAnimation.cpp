#include "render/MaterialAnimation.h"

namespace Engine::Render::MaterialAnimation {

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

void DestroyEntry(Entry& entry) {
    std::vector<float>().swap(entry.keys);
}

} // namespace Engine::Render::MaterialAnimation
