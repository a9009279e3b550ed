// The section reader behind ReadPayload, given its layout and game directly (tests and the benchmark call
// it without a loader).
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;
class SectionCursor;

struct SectionContext {
    bool full = true;  // the full layout (not read from a pack)
    bool pack = false; // the loader's pack-loading flag
    int game = 0;
    vur::ziz::GameObject* owner = nullptr;
    const std::uint8_t* end = nullptr;
};

// Reads the modifier's section at the cursor as ReadPayload does: -1 on failure (the cursor stays where
// the reader stopped), else 0, or kind 5's byte count.
int ReadSection(SectionCursor& cursor, Modifier& modifier, const SectionContext& context);

} // namespace Engine::World::Components
