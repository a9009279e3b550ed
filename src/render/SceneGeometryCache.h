// The one cache of scene geometry: every mesh converts once per distinct key (the mesh with the few
// per-visual inputs that change its vertices) and the result, null for a mesh that cannot be converted,
// is shared until the entry goes. The scene build evicts the entries of meshes nobody else holds once a
// frame; filling a frame without a world and unloading the world clear it. Main thread only.
#pragma once

#include "render/SceneGeometry.h"
#include "render/SecondaryVertexData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine::Render {

struct ObjectVisual;

// Visual flag: the visual draws its secondary vertex data's colours as prelit colours.
inline constexpr std::uint32_t VisualPrelitColours = 0x40;

struct SceneGeometryKey {
    const MeshGeometry* mesh = nullptr;
    std::shared_ptr<SecondaryVertexData> secondary; // compared and hashed by pointer only
    std::uint32_t constantColour = 0;               // 0 whenever secondary is set
    std::uint64_t boneCount = 0;                    // 0 for unskinned drawing
    std::uint8_t tangents = 0;                      // build the tangent stream

    bool operator==(const SceneGeometryKey& other) const;
    static std::uint64_t Hash(const SceneGeometryKey& key);
};

// True when the flags have bit 0x40 and the visual's secondary vertex data holds one colour per vertex.
bool HasPrelitColours(const ObjectVisual& visual, std::uint32_t visualFlags, const MeshGeometry& mesh);

// The converted form of a mesh under a key; null when the vertex count is 0, the positions are not
// complete or an index names no vertex.
std::shared_ptr<const SceneGeometry> BuildSceneGeometry(const MeshGeometry& mesh,
                                                        const SceneGeometryKey& key);

class SceneGeometryCache {
public:
    static SceneGeometryKey MakeKey(const ObjectVisual& visual, std::uint32_t visualFlags,
                                    const MeshGeometry& mesh, bool wantTangents, std::uint32_t constantColour,
                                    std::uint64_t boneCount);

    // The geometry of the key, converted on the first request; null for a null mesh (no entry made) and
    // for a mesh that cannot be converted (remembered under the key).
    std::shared_ptr<const SceneGeometry> Acquire(const std::shared_ptr<const MeshGeometry>& mesh,
                                                 const SceneGeometryKey& key);
    // Drops the entries whose mesh, or whose secondary vertex data, only the cache still holds.
    // Geometry that a frame still holds stays valid through its own reference.
    void EvictUnreferenced();
    void Clear();

    std::size_t Size() const { return size_; }
    // Conversions made since the cache was created (each new key converts once).
    std::uint64_t Conversions() const { return conversions_; }

private:
    // The key (with its shared secondary vertex data), the mesh and the result, null when the mesh could
    // not be converted.
    struct Entry {
        SceneGeometryKey key;
        std::shared_ptr<const MeshGeometry> mesh;
        std::shared_ptr<const SceneGeometry> geometry;
    };
    // Entries grouped by mesh: a lookup hashes the mesh pointer alone, then compares the few keys of that
    // mesh (usually one or two), which costs less than hashing all five fields.
    std::unordered_map<const MeshGeometry*, std::vector<Entry>> entries_;
    std::size_t size_ = 0;
    std::uint64_t conversions_ = 0;
};

// The program's cache.
SceneGeometryCache& SceneGeometries();

} // namespace Engine::Render
