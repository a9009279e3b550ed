// The two reference objects of a visual, or of an object with children that has no visual: what the
// object's data names (the first a kind-5 light, the second a kind-3 light, loaded with the visual) or what
// a script set instead, with a byte per reference that says a script set it, and the reference-state block
// that scripts reset and copy. A reference the data set is never replaced by a script; a script-set one is
// cleared when the script loads a world and, for the object's own first reference, by the object reset.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {

struct ReferenceState {
    std::uint8_t changed = 0;
    std::uint32_t values[9] = {};
    std::uint8_t last = 0;
};

struct ReferenceLinks {
    vur::ziz::GameObject* objects[2] = {};
    ReferenceState state;
    std::uint8_t scriptSet[2] = {};

    // Whether a script may set reference i: it is empty or a script set it.
    bool Replaceable(int i) const { return !objects[i] || scriptSet[i]; }
    // Clears each script-set reference (a world load).
    void ClearScriptSet() {
        for (int i = 0; i < 2; ++i)
            if (scriptSet[i])
                objects[i] = nullptr;
    }
};

} // namespace Engine::Render
