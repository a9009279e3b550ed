/*
 * Builds collision parts, shape sets, visual meshes and query edges directly in memory. Parts,
 * surface tables, shape sets and meshes go into global lists that own them; callers get
 * references, which are then linked into an object by pointer. A mesh part is gathered step by
 * step in a builder, and its normals, neighbours and cells are worked out only in the final build,
 * so its vertices and groups must be in place by then.
 */
#include "support/CollisionBuilders.h"

#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"
#include "world/spatial/CollisionRecords.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace Karnwick::Testing {
namespace {

namespace Collision = Engine::Collision;

// Each part is allocated on its own and the list holds the pointer, so the returned reference
// stays good while the list grows.
CollisionPart& Keep(CollisionPart part) {
    auto& list = Engine::World::TriangleSets::All();
    return *list.emplace_back(std::make_unique<CollisionPart>(std::move(part)));
}

// The parameter count comes from the list's length: 6 for a box, 4 for a sphere, 5 for a cylinder.
// The copy does not check the length against the part's array.
CollisionPart Primitive(std::uint8_t kind, std::initializer_list<float> parameters) {
    CollisionPart part;
    part.kind = kind;
    std::copy(parameters.begin(), parameters.end(), part.parameters);
    part.parameterCount = static_cast<std::uint8_t>(parameters.size());
    return part;
}

} // namespace

Collision::SurfaceTable& Surfaces(std::vector<std::pair<std::uint32_t, std::uint32_t>> entries) {
    // Keys and records are parallel arrays, so the pairs are sorted before they are split. Equal
    // keys are all kept, the one with the smaller flags first.
    std::sort(entries.begin(), entries.end());
    auto table = std::make_unique<Collision::SurfaceTable>();
    for (const auto& [key, flags] : entries) {
        table->keys.push_back(key);
        Collision::SurfaceRecord record;
        record.flags = flags;
        table->records.push_back(record);
    }
    return *Collision::SurfaceTables::All().emplace_back(std::move(table));
}

CollisionPart& BoxPart(const Vec3& min, const Vec3& max) {
    return Keep(Primitive(Collision::PartKind::Box, {max.x, max.y, max.z, min.x, min.y, min.z}));
}

CollisionPart& SpherePart(const Vec3& centre, float radius) {
    return Keep(Primitive(Collision::PartKind::Sphere, {centre.x, centre.y, centre.z, radius}));
}

CollisionPart& CylinderPart(const Vec3& centre, float radius, float halfHeight) {
    return Keep(Primitive(Collision::PartKind::Cylinder, {centre.x, centre.y, centre.z, radius, halfHeight}));
}

Collision::PartEdge Edge(const Vec3& a, const Vec3& b, std::uint32_t flags, std::uint32_t kind) {
    Collision::PartEdge edge;
    edge.kind = kind;
    edge.flags = flags;
    edge.a = a;
    edge.b = b;
    edge.handle = (a + b) * 0.5f;
    return edge;
}

// Replaces the whole vertex list, so call it before the patch methods, which append their vertices
// and number triangles from the current end.
MeshBuilder& MeshBuilder::Vertices(std::vector<Vec3> vertices) {
    part_.vertices = std::move(vertices);
    return *this;
}

// Triangle indices count through the whole part's vertex list, not from the group's first vertex,
// and are not checked here.
MeshBuilder& MeshBuilder::Group(std::uint32_t surfaceKey,
                                std::vector<std::array<std::uint16_t, 3>> triangles) {
    Collision::MeshGroup group;
    group.index = static_cast<std::uint32_t>(part_.groups.size());
    group.surfaceKey = surfaceKey;
    for (const auto& t : triangles) {
        Collision::MeshTriangle triangle;
        std::copy(t.begin(), t.end(), triangle.vertices);
        group.triangles.push_back(triangle);
    }
    part_.groups.push_back(std::move(group));
    return *this;
}

MeshBuilder& MeshBuilder::Quad(const Vec3& min, const Vec3& max, int n, std::uint32_t surfaceKey) {
    // With amplitude 0 the height term vanishes and each vertex lies at min.z; max.z is not used.
    return Terrain({min.x, min.y, min.z}, {max.x, max.y, min.z}, n, 0.0f, surfaceKey);
}

MeshBuilder& MeshBuilder::Terrain(const Vec3& min, const Vec3& max, int n, float amplitude,
                                  std::uint32_t surfaceKey) {
    // Offsets the patch's indices past the vertices already there, so several patches can share
    // one mesh. Indices are 16 bits wide, so the part may hold at most 65536 vertices. n must be
    // at least 1, since the steps divide by it.
    const auto first = static_cast<std::uint16_t>(part_.vertices.size());
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float x = min.x + (max.x - min.x) * static_cast<float>(i) / static_cast<float>(n);
            const float y = min.y + (max.y - min.y) * static_cast<float>(j) / static_cast<float>(n);
            // The height depends on x and y alone, so the same arguments give the same field on
            // each run.
            const float z = min.z + amplitude * std::sin(0.7f * x) * std::cos(0.5f * y);
            part_.vertices.push_back({x, y, z});
        }
    }
    std::vector<std::array<std::uint16_t, 3>> triangles;
    // A row has n + 1 vertices. With n = 2 and first = 0, at(1, 1) is 0 + 1 * 3 + 1 = 4, the
    // middle of the 3 x 3 vertices.
    const auto at = [&](int i, int j) { return static_cast<std::uint16_t>(first + j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Both triangles run counter-clockwise seen from above when min lies below max in x
            // and y, which makes their normals point up.
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return Group(surfaceKey, std::move(triangles));
}

// The same vertex layout as the terrain, with i running along the ground line and j upwards.
MeshBuilder& MeshBuilder::Wall(const Vec3& a, const Vec3& b, float bottom, float top, int n,
                               std::uint32_t surfaceKey) {
    const auto first = static_cast<std::uint16_t>(part_.vertices.size());
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float s = static_cast<float>(i) / static_cast<float>(n);
            const float z = bottom + (top - bottom) * static_cast<float>(j) / static_cast<float>(n);
            part_.vertices.push_back({a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, z});
        }
    }
    std::vector<std::array<std::uint16_t, 3>> triangles;
    const auto at = [&](int i, int j) { return static_cast<std::uint16_t>(first + j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // The winding decides the facing: for a to b along +x, the edges give x cross z = -y,
            // the right-hand side.
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return Group(surfaceKey, std::move(triangles));
}

MeshBuilder& MeshBuilder::Grid(int nx, int ny) {
    gridX_ = nx;
    gridY_ = ny;
    return *this;
}

MeshBuilder& MeshBuilder::WithSurfaces(Collision::SurfaceTable& table) {
    // Only the address is kept, so the table must outlive the parts built from it.
    part_.surfaceTable = &table;
    return *this;
}

MeshBuilder& MeshBuilder::WithEdge(const Collision::PartEdge& edge) {
    part_.edges.push_back(edge);
    return *this;
}

CollisionPart& MeshBuilder::Build() {
    // Works on a copy, so the builder stays unchanged and a second call makes another separate
    // part.
    CollisionPart part = part_;
    part.kind = Collision::PartKind::Mesh;
    const auto corner = [&](const Collision::MeshTriangle& t, int k) { return part.vertices[t.vertices[k]]; };

    // Face normals and, per undirected edge, the triangles that share it.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::int16_t>> sharing;
    // Numbers the triangles through all groups in order, the same order as the face normals.
    // Neighbours are stored as these signed 16-bit numbers, so a mesh must stay within 32768
    // triangles.
    std::int16_t global = 0;
    for (const Collision::MeshGroup& group : part.groups) {
        for (const Collision::MeshTriangle& t : group.triangles) {
            part.faceNormals.push_back(Engine::Math::Normalize3(
                Engine::Math::Cross(corner(t, 1) - corner(t, 0), corner(t, 2) - corner(t, 0))));
            // Fixes the neighbour slots: 0 for edge 0-1, 1 for edge 2-0 and 2 for edge 1-2. The
            // second pass must use the same order.
            for (auto [p, q] : {std::pair{0, 1}, std::pair{2, 0}, std::pair{1, 2}}) {
                const std::uint16_t a = t.vertices[p], b = t.vertices[q];
                // Adjacent triangles usually run along their shared edge in opposite directions,
                // so the smaller index goes first to give both the same key. Edges match by index,
                // not position: two patches that merely touch do not become neighbours.
                sharing[{std::min(a, b), std::max(a, b)}].push_back(global);
            }
            ++global;
        }
    }
    global = 0;
    for (Collision::MeshGroup& group : part.groups) {
        for (Collision::MeshTriangle& t : group.triangles) {
            int slot = 0;
            for (auto [p, q] : {std::pair{0, 1}, std::pair{2, 0}, std::pair{1, 2}}) {
                const std::uint16_t a = t.vertices[p], b = t.vertices[q];
                // A 1 x 1 quad has triangles (0, 1, 3) and (0, 3, 2), which share edge 0-3:
                // triangle 0 gets neighbour 1 in slot 1, and triangle 1 gets neighbour 0 in slot
                // 0. An edge without a partner leaves its slot at the record's default; where more
                // than two triangles share one, the last other triangle wins.
                for (std::int16_t other : sharing[{std::min(a, b), std::max(a, b)}])
                    if (other != global)
                        t.neighbours[slot] = other;
                ++slot;
            }
            ++global;
        }
    }

    if (gridX_ > 0 && gridY_ > 0 && !part.vertices.empty()) {
        Vec3 min = part.vertices.front(), max = part.vertices.front();
        for (const Vec3& v : part.vertices) {
            min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
        // Bounds from -5 to 5 in x with two columns give w = 10 / 2 = 5, so the cells run from -5
        // to 0 and from 0 to 5.
        const float w = (max.x - min.x) / static_cast<float>(gridX_);
        const float h = (max.y - min.y) / static_cast<float>(gridY_);
        for (int cy = 0; cy < gridY_; ++cy) {
            for (int cx = 0; cx < gridX_; ++cx) {
                Collision::MeshCell cell;
                cell.min = {min.x + w * static_cast<float>(cx), min.y + h * static_cast<float>(cy), min.z};
                cell.max = {cell.min.x + w, cell.min.y + h, max.z};
                for (std::size_t g = 0; g < part.groups.size(); ++g) {
                    Collision::CellEntry entry;
                    entry.group = static_cast<std::uint16_t>(g);
                    const auto& triangles = part.groups[g].triangles;
                    for (std::size_t j = 0; j < triangles.size(); ++j) {
                        bool meets = true;
                        // Testing x and y is enough, as a cell spans the full height. Touching
                        // counts as meeting, so a triangle on a cell border is listed on both
                        // sides, and one whose bounds alone reach into a cell is listed too.
                        for (int axis = 0; axis < 2 && meets; ++axis) {
                            float low = Collision::Component(corner(triangles[j], 0), axis), high = low;
                            for (int k = 1; k < 3; ++k) {
                                low = std::min(low, Collision::Component(corner(triangles[j], k), axis));
                                high = std::max(high, Collision::Component(corner(triangles[j], k), axis));
                            }
                            meets = low <= Collision::Component(cell.max, axis) &&
                                    high >= Collision::Component(cell.min, axis);
                        }
                        if (meets)
                            entry.triangles.push_back(static_cast<std::uint16_t>(j));
                    }
                    // Entries hold a group number and triangle numbers within that group, not the
                    // mesh-wide numbers used for neighbours. Groups and cells with nothing in them
                    // are left out, so a cell's position in the list does not tell its row and
                    // column.
                    if (!entry.triangles.empty())
                        cell.entries.push_back(std::move(entry));
                }
                if (!cell.entries.empty())
                    part.cells.push_back(std::move(cell));
            }
        }
        part.hasGrid = 1;
    }
    return Keep(std::move(part));
}

Collision::CollisionSet& GiveParts(vur::ziz::GameObject& object, std::initializer_list<CollisionPart*> parts,
                                   std::uint32_t enableMask) {
    // A set the object already has is reused, and its list of parts is replaced.
    if (!object.collisionSet)
        Engine::World::NewTriangleSetList(&object);
    Collision::CollisionSet& set = *object.collisionSet;
    set.parts.assign(parts.begin(), parts.end());
    set.partCount = static_cast<std::uint8_t>(set.parts.size());
    set.enableMask = enableMask;
    // A null part keeps its place in the list and in the count, but has no use to count.
    for (CollisionPart* part : set.parts)
        if (part)
            ++part->useCount;
    object.flagWord |= vur::ziz::ObjectFlags::TriangleSets;
    return set;
}

Collision::Shape BoxShape(const Vec3& min, const Vec3& max, std::uint8_t flags) {
    Collision::Shape shape;
    shape.flags = flags;
    shape.kind = Collision::ShapeKind::Box;
    shape.first = max;
    shape.second = min;
    shape.parameterCount = 6;
    return shape;
}

Collision::Shape SphereShape(const Vec3& centre, float radius, std::uint8_t flags) {
    Collision::Shape shape;
    shape.flags = flags;
    shape.kind = Collision::ShapeKind::Sphere;
    shape.first = centre;
    // A sphere fills four numbers, the centre and then the radius, which goes in the second
    // vector's x.
    shape.second = {radius, 0.0f, 0.0f};
    shape.parameterCount = 4;
    return shape;
}

Collision::ShapeSet& GiveShapes(vur::ziz::GameObject& object, std::vector<Collision::Shape> entries) {
    auto& resource =
        *Collision::ShapeSetResources::All().emplace_back(std::make_unique<Collision::ShapeSetResource>());
    // Taken before the entries are moved away below, and held in one byte, so give at most 255
    // entries.
    const auto count = static_cast<std::uint8_t>(entries.size());
    resource.shapeCount = count;
    resource.useCount = 1;
    for (std::uint8_t i = 0; i < count && i < 16; ++i)
        resource.slots[i] = i;
    resource.entries = std::move(entries);

    auto& set = *Collision::ShapeSets::All().emplace_back(std::make_unique<Collision::ShapeSet>());
    set.resource = &resource;
    set.entryCount = set.entryCountCopy = count;
    // Every index starts out naming the resource's entry at the same position, until an own shape
    // redirects it.
    for (std::uint32_t i = 0; i < count; ++i)
        set.entryIndices.push_back(i);
    // One bit for each used slot: 3 entries give (1 << 3) - 1 = 7, and 16 or more fill all sixteen
    // bits.
    set.usedSlotMask = count >= 16 ? 0xFFFFu : (1u << count) - 1u;
    object.shapeSet = &set;
    if (!(object.flagWord & vur::ziz::ObjectFlags::ShapeInstance))
        object.flagWord |= vur::ziz::ObjectFlags::ShapeInstanceB;
    return set;
}

Collision::Shape& GiveOwnShape(Collision::ShapeSet& set, std::uint32_t index, const Collision::Shape& shape) {
    set.alternatives.push_back(shape);
    // The index now counts into the alternatives, and the mask bit tells readers so; both must
    // change together. The first own shape, given for index 2, stores 0 there and sets mask bit 4.
    // An index past the entries throws, and it must be below 32 for the shift.
    set.entryIndices.at(index) = static_cast<std::uint32_t>(set.alternatives.size() - 1);
    set.alternativeMask |= 1u << index;
    return set.alternatives.back();
}

Engine::Resource::MeshRecord& GiveVisualMesh(vur::ziz::GameObject& object, const std::vector<Vec3>& vertices,
                                             const std::vector<std::uint16_t>& indices) {
    auto& mesh = *Engine::Resource::GraphicObjects().meshes.emplace_back(
        std::make_unique<Engine::Resource::MeshRecord>());
    // Counts vertices, while the positions are a flat list of three floats for each.
    mesh.vertexCount = static_cast<std::int32_t>(vertices.size());
    for (const Vec3& v : vertices)
        mesh.positions.insert(mesh.positions.end(), {v.x, v.y, v.z});
    mesh.positionIndices = indices;
    mesh.elements.push_back({0, 0, static_cast<std::uint32_t>(indices.size())});
    // Without a visual record the mesh is still made and returned, but is not attached to the
    // object.
    if (object.visual)
        object.visual->graphicTree = &mesh;
    return mesh;
}

void AddQueryEdge(Collision::QuerySet& set, vur::ziz::GameObject* object, const Collision::PartEdge& edge) {
    // Once the set is full, further edges are dropped without a sign, so a test that needs them
    // must watch the count.
    if (set.count < Collision::QuerySet::Capacity)
        set.entries[set.count++] = Collision::MakeQueryEntry(object, edge);
}

} // namespace Karnwick::Testing
