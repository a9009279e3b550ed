// Material animation entries (UV and colour animations of materials).
#pragma once

#include <vector>

namespace Engine::Render::MaterialAnimation {

struct Entry {
    std::vector<float> keys;
};

std::vector<Entry>& Entries();
// Destroys one entry and its key vector.
void DestroyEntry(Entry& entry);

} // namespace Engine::Render::MaterialAnimation
