// The records of ray casts: the hit record a cast fills, the filter its caller builds, and the last-hit
// record every world keeps of the latest accepted hit.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

using Math::Vec3;

struct SurfaceRecord;

// The nearest hit so far. The caller starts the parameter at the cast's maximum length; a hit lowers it
// to its own parameter.
struct RayHit {
    vur::ziz::GameObject* object = nullptr;
    Vec3 point;
    Vec3 normal;
    float t = 0.0f;
    const SurfaceRecord* surface = nullptr;
};

// What a cast tests: the query filter (a, b, k) objects must pass, the surfaces its parts skip, and the
// objects it leaves out.
struct CastFilter {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t k = 0;
    std::uint8_t skipExcluded = 0;         // objects whose state word has 0x1000000
    std::uint8_t skipMaskedSurfaces = 0;   // surfaces whose class bits meet the caller's mask
    std::uint8_t skipSoftSurfaces = 0;     // surfaces with 0x1000
    std::uint8_t skipPassableSurfaces = 0; // surfaces with 0x200000
    std::uint8_t twoSided = 0;             // mesh triangles facing away are tested too
    // Set to 1 when a cast starts, to 0 at the first blocking mesh hit, which then ends the cast.
    std::uint32_t* anyHit = nullptr;
    std::uint8_t excludePlayer = 0;
    const vur::ziz::GameObject* skipObject = nullptr;
    float minWidth = 0.0f;  // above 0: volumes at most this wide are skipped
    float minHeight = 0.0f; // above 0: volumes at most this high are skipped
    const std::vector<vur::ziz::GameObject*>* objects = nullptr; // tested instead of the world's list
};

// The world's record of the latest accepted hit.
struct LastHit {
    Vec3 point;
    Vec3 normal;
    const SurfaceRecord* surface = nullptr;
};

} // namespace Engine::Collision
