// The dissolve controller: the state of an object that dissolves into points travelling along bones,
// made by the object components for a kind-28 modifier section of sub-type 0 and run by the effects.
// Only its initial state is set here; the components read the section's values into it.
#pragma once

#include "resources/Handles.h"

#include <cstdint>

namespace Engine::FX::Dissolve {

// One point: a position and a value, its bone, the bone it moves on to (255: none), a sub-index and its
// active flag. The last four bytes of a fresh slot read as the little-endian word 0xFF00.
struct PointSlot {
    float values[4] = {};
    std::uint8_t bone = 0;
    std::uint8_t nextBone = 255;
    std::uint8_t subIndex = 0;
    std::uint8_t active = 0;
};
static_assert(sizeof(PointSlot) == 20);

struct Controller {
    static constexpr int PointCount = 15;
    static constexpr int HandleCount = 4;

    // Puts every field to its initial value (points as PointSlot's defaults, handles empty) and returns
    // the same controller.
    static Controller* Init(Controller* controller);

    PointSlot points[PointCount];
    Resource::References::HandlePtr objects[HandleCount];
    float progress = 0.0f;
    float duration = 0.0f;
    std::uint32_t flags = 0;
    std::uint8_t running = 0;
};

} // namespace Engine::FX::Dissolve
