// What the renderer keeps with an animated object for the references of an object with children that has
// no visual of its own: its two reference objects (render/ReferenceLinks.h; the first one's world is the
// world whose lighting the renderer takes for the object), the object's reference flag word, and the
// transition record whose first byte makes the renderer take its next selected values at once instead of
// blending towards them (it clears the byte once it has).
#pragma once

#include "render/ReferenceLinks.h"

#include <cstdint>

namespace Engine::Render {

struct ObjectTransition {
    ReferenceLinks links;
    std::uint32_t referenceFlags = 0;
    std::uint8_t takeAtOnce = 0; // the transition record's first byte
};

} // namespace Engine::Render
