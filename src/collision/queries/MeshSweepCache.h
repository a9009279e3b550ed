// The meshes near an object, gathered once and then swept by a sphere in steps: the movement of script
// objects that must not pass through level geometry. One cache for the program; it holds the cached
// objects by token and reads their meshes only while those objects are live, and the world unload empties
// it. Main thread only.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

using Math::Vec3;
struct CollisionPart;

class MeshSweepCache {
public:
    static constexpr std::uint32_t MaxObjects = 40;
    static constexpr std::uint32_t MaxElements = 20;

    // Empties the cache and fills it with the mesh parts (kind 5, without the flags 0x02 and 0x10, parts
    // 0 to 7 with their enable bit) of the object's broad-phase partners that are collision objects,
    // listed and shown, in partner order. Returns the number of partners, or 0 when a forty-first object
    // had meshes (its meshes are left out).
    std::int32_t Fill(const vur::ziz::GameObject& object);
    void Clear();

    // Moves the sphere from start along the path in steps of 1.5 radius (the last step shorter), testing
    // each place against the cached meshes. On the first place that touches a triangle, end becomes the
    // previous place (the start for the first step) and the result is true; otherwise end is the end of
    // the path. A path of length 0 leaves end as it is.
    bool Sweep(const Vec3& start, float radius, const Vec3& path, Vec3& end) const;

    std::uint32_t ObjectCount() const { return objectCount_; }
    // The number of cached meshes as a byte keeps it (wraps past 255).
    std::uint8_t ElementCount() const { return elementTotal_; }

private:
    struct Entry {
        const vur::ziz::GameObject* object = nullptr;
        std::uint32_t token = 0;
        std::uint32_t count = 0;
        std::array<const CollisionPart*, MaxElements> elements{};
    };
    bool Touches(const Entry& entry, const Vec3& p, float radius) const;

    std::array<Entry, MaxObjects> objects_{};
    std::uint32_t objectCount_ = 0;
    std::uint8_t elementTotal_ = 0;
};

// The program's cache.
MeshSweepCache& SharedMeshSweepCache();

} // namespace Engine::Collision
