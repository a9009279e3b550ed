// Collision records for tests, on the world builder's objects: collision parts (boxes, spheres,
// cylinders, meshes with groups, cells, neighbours and surfaces, edges), collision sets, shape sets and
// the world's query sets. Every record goes into the global owning list of its kind, so the world
// builder's reset frees it.
//
//   WorldBuilder world;
//   GameObject& crate = world.Object().At(4, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).State(3);
//   GiveParts(crate, {&BoxPart({-1, -1, -1}, {1, 1, 1})});
//   world.World().AddObject(&crate, true);
//   CollisionPart& floor = MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Grid(2, 2).Build();
//   GiveShapes(crate, {SphereShape({0, 0, 0}, 0.5f)});
#pragma once

#include "collision/queries/QuerySet.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Karnwick::Testing {

using Engine::Collision::CollisionPart;
using Engine::Collision::Vec3;

// Flag word of an object with a visual record (the visual flag with the hierarchy block it lives in).
inline constexpr std::uint32_t ShownObject = 0x1000 | 0x4000;
// The state value bit of the enabled byte.
inline constexpr std::uint32_t EnabledState = 0x2;

// A surface table of (key, flags) pairs, sorted by key.
Engine::Collision::SurfaceTable& Surfaces(std::vector<std::pair<std::uint32_t, std::uint32_t>> entries);

// Primitive parts in the object's frame; a box stores its maximum corner first.
CollisionPart& BoxPart(const Vec3& min, const Vec3& max);
CollisionPart& SpherePart(const Vec3& centre, float radius);
CollisionPart& CylinderPart(const Vec3& centre, float radius, float halfHeight);

// An edge of kind 1 (or another kind) between two points, with a handle point halfway.
Engine::Collision::PartEdge Edge(const Vec3& a, const Vec3& b, std::uint32_t flags = 0,
                                 std::uint32_t kind = 1);

// Builds a mesh part: vertices, groups of triangles, face normals, the neighbour of each edge and, when
// asked, a grid of cells.
class MeshBuilder {
public:
    MeshBuilder& Vertices(std::vector<Vec3> vertices);
    // A group of triangles (vertex indices) with its surface key.
    MeshBuilder& Group(std::uint32_t surfaceKey, std::vector<std::array<std::uint16_t, 3>> triangles);
    // A flat rectangle at z = min.z, facing up, split into 2 x n x n triangles in one group.
    MeshBuilder& Quad(const Vec3& min, const Vec3& max, int n = 1, std::uint32_t surfaceKey = 0);
    // An n x n square field from min to max of 2 n^2 triangles whose heights undulate by up to amplitude.
    MeshBuilder& Terrain(const Vec3& min, const Vec3& max, int n, float amplitude,
                         std::uint32_t surfaceKey = 0);
    // An upright rectangle over the ground line from a to b (z of both ignored), from bottom to top,
    // split into 2 x n x n triangles in one group; it faces the right-hand side of a to b seen from above.
    MeshBuilder& Wall(const Vec3& a, const Vec3& b, float bottom, float top, int n = 1,
                      std::uint32_t surfaceKey = 0);
    // An nx x ny grid of cells over the mesh's bounds (each the full height), listing every triangle whose
    // bounds reach into a cell.
    MeshBuilder& Grid(int nx, int ny);
    MeshBuilder& WithSurfaces(Engine::Collision::SurfaceTable& table);
    MeshBuilder& WithEdge(const Engine::Collision::PartEdge& edge);
    CollisionPart& Build();

private:
    CollisionPart part_;
    int gridX_ = 0;
    int gridY_ = 0;
};

// The object's collision set of these parts (flag 0x100 is added), each part taking one use. Give parts
// and shapes before the object enters its world, so that it joins the lists of its flags.
Engine::Collision::CollisionSet& GiveParts(vur::ziz::GameObject& object,
                                           std::initializer_list<CollisionPart*> parts,
                                           std::uint32_t enableMask = 255);

// Shape-set entries: usable by the overlap tests (flag 0x04) and active unless flags say otherwise.
Engine::Collision::Shape BoxShape(const Vec3& min, const Vec3& max, std::uint8_t flags = 0x05);
Engine::Collision::Shape SphereShape(const Vec3& centre, float radius, std::uint8_t flags = 0x05);

// The object's shape set of these default entries (flag 0x400 is added unless it has 0x200): entry
// index i sits at position i, and slot i names entry i.
Engine::Collision::ShapeSet& GiveShapes(vur::ziz::GameObject& object,
                                        std::vector<Engine::Collision::Shape> entries);

// Gives the set an own (editable) copy of the entry at the index: the copy joins the set's alternatives and
// the index reads it from then on.
Engine::Collision::Shape& GiveOwnShape(Engine::Collision::ShapeSet& set, std::uint32_t index,
                                       const Engine::Collision::Shape& shape);

// A visual mesh for an object with a visual record (flag 0x4000): these vertices, and triangles of index
// triples drawn as one range. The mesh goes to the global list of meshes.
Engine::Resource::MeshRecord& GiveVisualMesh(vur::ziz::GameObject& object, const std::vector<Vec3>& vertices,
                                             const std::vector<std::uint16_t>& indices);

// Appends an edge of an object's part (or a world-space edge, for no object) to a query set.
void AddQueryEdge(Engine::Collision::QuerySet& set, vur::ziz::GameObject* object,
                  const Engine::Collision::PartEdge& edge);

} // namespace Karnwick::Testing
