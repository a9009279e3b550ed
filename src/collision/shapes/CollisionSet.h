// An object's solid geometry (flag 0x100): its collision set of up to eight primitive parts (boxes,
// spheres, vertical cylinders) or one triangle mesh with an optional grid of cells, each part with its
// surface table and its edges. The resource loaders (world/decode/CollisionShapes.cpp) build sets, parts
// and surface tables, a mesh's face normals computed from its triangles; the world loader shares them between
// the objects spawned from one template (world/spatial/CollisionRecords.h counts the uses); the collision
// code reads them and writes only the key back into a surface record it finds.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::World {
struct TriangleSource;
}

namespace Engine::Collision {

using Math::Vec3;

// Part kinds.
namespace PartKind {
inline constexpr std::uint8_t Box = 1;
inline constexpr std::uint8_t Sphere = 2;
inline constexpr std::uint8_t Cylinder = 3;
inline constexpr std::uint8_t Mesh = 5;
} // namespace PartKind

// A surface (material) record: its flags first (the low 16 bits are its class bits), and last the low
// 16 bits of the key it was last found by.
struct SurfaceRecord {
    std::uint32_t flags = 0;
    std::uint8_t data[10] = {};
    std::uint16_t key = 0;

    // The values scripts read beside the flags (the surface code): two bytes and a 16-bit value
    // (0xFFFF: none).
    std::uint8_t ValueA() const { return data[0]; }
    std::uint8_t ValueB() const { return data[1]; }
    std::uint16_t ValueC() const { return static_cast<std::uint16_t>(data[2] | data[3] << 8); }
};
static_assert(sizeof(SurfaceRecord) == 16);

namespace SurfaceFlags {
inline constexpr std::uint32_t Soft = 0x1000;
inline constexpr std::uint32_t Passable = 0x200000;
} // namespace SurfaceFlags

// Surface keys sorted ascending, and one record per key at the same index.
struct SurfaceTable {
    std::vector<std::uint32_t> keys;
    std::vector<SurfaceRecord> records;
};

// Three vertex indices, then the global index of the triangle across edge i0-i1, i2-i0 and i1-i2 (-1
// none).
struct MeshTriangle {
    std::uint16_t vertices[3] = {};
    std::int16_t neighbours[3] = {-1, -1, -1};
};

// The global index of triangle j of group g is j plus the triangle counts of groups 0 to g - 1.
struct MeshGroup {
    std::uint32_t index = 0;
    std::uint32_t surfaceKey = 0;
    std::vector<MeshTriangle> triangles;
};

// Triangle indices within one group.
struct CellEntry {
    std::uint16_t group = 0;
    std::vector<std::uint16_t> triangles;
};

// A box of the mesh's frame and the triangles that reach into it.
struct MeshCell {
    Vec3 min;
    Vec3 max;
    std::vector<CellEntry> entries;
};

// An edge that the AI natives query (kinds 1 and 2): its flags (the stored index word without bit 31),
// both endpoints and a handle point in the part's object frame. The loader keeps the rest of the record
// (the word after the points, the extra word that a negative index word announces and, for kind 2, rest
// copies of the three points) for the components that move edges.
struct PartEdge {
    std::uint32_t kind = 0;
    std::uint32_t flags = 0;
    Vec3 a;
    Vec3 b;
    Vec3 handle{0.0f, 0.0f, 1.0f};
    std::uint32_t value = 0;
    std::uint32_t lastValue = 0;
    Vec3 rest[3];

    // The three points go back to their rest copies.
    void RestorePoints() {
        a = rest[0];
        b = rest[1];
        handle = rest[2];
    }
};

struct CollisionPart {
    std::uint8_t kind = 0;
    // 0x04, 0x10 and 0x20 steer contacts; 0x08 says that the cells were built.
    std::uint8_t flags = 0;
    std::uint16_t useCount = 0;
    World::TriangleSource* source = nullptr;
    SurfaceTable* surfaceTable = nullptr;
    // The key of a primitive part's surface record.
    std::uint32_t surfaceId = 0;
    // Box: maximum corner (0 to 2), then minimum corner (3 to 5). Sphere: centre, radius. Cylinder:
    // centre, radius, half height along local z. All in the object's frame.
    float parameters[6] = {};
    std::uint8_t parameterCount = 0;
    // Mesh (kind 5). A non-empty secondary list turns the grid off.
    std::vector<Vec3> vertices;
    std::vector<Vec3> secondary;
    std::vector<Vec3> faceNormals; // one per triangle, by global index
    std::vector<MeshGroup> groups;
    std::vector<MeshCell> cells;
    std::uint8_t hasGrid = 0;
    std::vector<PartEdge> edges;
    // The mesh's vertices at rest, for code that bends the mesh: copied from the vertices on first use.
    std::vector<Vec3> restVertices;

    // The rest copy of the vertices, made from the current ones when there is none yet.
    const std::vector<Vec3>& RestVertices() {
        if (restVertices.empty())
            restVertices = vertices;
        return restVertices;
    }

    // A mesh takes its rest vertices back (when it kept any), and its moving edges (kind 2) their rest
    // points.
    void RestoreSavedShape() {
        if (!restVertices.empty())
            vertices = restVertices;
        for (PartEdge& edge : edges)
            if (edge.kind == 2)
                edge.RestorePoints();
    }

    // The surface record of the part (key null: its surface id; none for a mesh) or of a key, searched
    // linearly up to 10 keys and by halving above. A record found takes the low 16 bits of the key.
    static SurfaceRecord* FindSurface(const CollisionPart* part, const std::uint32_t* key);
};

// The global owning list of surface tables (the parts only point at them); erasing an entry frees it.
namespace SurfaceTables {
std::vector<std::unique_ptr<SurfaceTable>>& All();
}

// At most eight parts are tested; bit i of the enable mask enables part i.
struct CollisionSet {
    std::uint8_t partCount = 0;
    std::uint32_t enableMask = 255;
    std::uint16_t value16 = 0;
    std::vector<CollisionPart*> parts;
    // The objects that hold the list and counted their uses of its parts: an object's own list has one;
    // a list the loader read for a key has none until the objects that name it are prepared, and it goes
    // with the last of them.
    std::uint32_t holders = 0;

    // Part i, or null when i is beyond the count or the list.
    CollisionPart* PartAt(std::size_t i) const {
        return i < partCount && i < parts.size() ? parts[i] : nullptr;
    }
    bool Enabled(std::size_t i) const { return ((enableMask >> (i % 32)) & 1u) != 0; }
};

} // namespace Engine::Collision
