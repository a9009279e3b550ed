// The trail of a part: a ring of up to 32 recent world positions of a point fixed on the part's owner,
// drawn as a camera-facing ribbon that narrows and changes colour from the newest point to the oldest,
// with pointed ends. The owner's per-step effects advance it; the renderers build its triangles in the
// owner's space.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {

struct PartTrail {
    static constexpr std::uint32_t MostPoints = 32;

    Engine::Math::Vec3 attachPoint; // in the owner's space
    std::uint32_t capacity = 0;     // 1 to 32; any other value disables the trail
    std::uint32_t head = 0;         // ring index of the newest point
    std::uint32_t count = 0;
    float headLength = 0.0f;
    float startHalfWidth = 0.0f;
    std::uint32_t startColour = 0;
    std::uint32_t middleIndex = 0; // the age at which the middle values apply
    float middleHalfWidth = 0.0f;
    std::uint32_t middleColour = 0;
    float tailLength = 0.0f;
    float endHalfWidth = 0.0f;
    std::uint32_t endColour = 0;
    std::vector<Engine::Math::Vec3> points; // world space; exactly capacity points once sized
    std::uint8_t reset = 0;                 // the next update empties the ring

    bool Usable() const { return capacity >= 1 && capacity <= MostPoints; }
    // The point of age k (0 the newest).
    const Engine::Math::Vec3& Point(std::uint32_t k) const { return points[(head + k) % capacity]; }
};

// A sample of the trail's ribbon in the owner's space.
struct TrailSample {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 direction;
    Engine::Math::Vec3 side;
    std::uint32_t age = 0;
};

} // namespace vur::ziz
