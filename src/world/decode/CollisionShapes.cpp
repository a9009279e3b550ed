// Collision sets, their collision parts and the parts' surface tables (section mask 0x100), loaded into
// the records the collision code reads. Sets and parts go to the collision records' owning lists
// (world/spatial/CollisionRecords.h), surface tables to the collision code's list of surface tables.
#include "collision/shapes/CollisionSet.h"
#include "core/math/Vector.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/TypedRecords.h"
#include "world/spatial/CollisionRecords.h"

#include <cstring>

namespace Engine::Resource {

using Collision::CollisionPart;
using Collision::CollisionSet;
using Collision::MeshGroup;
using Collision::MeshTriangle;
using Collision::PartEdge;
using Collision::SurfaceTable;

namespace {

// In the full layout this word after the groups announces the second pass, the neighbours and
// cells. ReadMesh takes another value there as the start of the edge list.
constexpr std::uint32_t SecondPassMarker = 0xFFFEDCBAu;
// Bits of a part's flag byte. The surface bit is worked out from the surface key at load, while
// the cell list bit is taken as stored.
constexpr std::uint8_t HasSurfaceTable = 0x01;
constexpr std::uint8_t HasCellList = 0x08;

// The 12 bytes are checked before the first read, so a short point leaves v untouched rather than
// half filled.
bool ReadPoint(BoundedReader& in, Math::Vec3& v) {
    return in.Has(12) && in.F32(v.x) && in.F32(v.y) && in.F32(v.z);
}

// The count is checked against the remaining bytes before the resize, so a bad count fails without
// a large allocation. That check also covers the reads in the loop, whose results can then be
// ignored.
bool ReadPoints(BoundedReader& in, std::uint32_t count, std::vector<Math::Vec3>& out) {
    if (!in.HasItems(count, 12))
        return false;
    out.resize(count);
    for (Math::Vec3& v : out)
        ReadPoint(in, v);
    return true;
}

// Groups with the vertex indices of their triangles; the neighbours follow in a second pass.
bool ReadGroups(BoundedReader& in, std::vector<MeshGroup>& groups) {
    std::uint32_t count;
    // Eight bytes is a group's smallest size: triangle count, index and surface key, with no
    // triangles.
    if (!in.U32(count) || !in.HasItems(count, 8))
        return false;
    groups.resize(count);
    for (MeshGroup& group : groups) {
        std::uint16_t triangles, index;
        // The triangles follow their group header directly, three 16-bit indices each, so this
        // check has to pass before the unchecked reads below.
        if (!in.U16(triangles) || !in.U16(index) || !in.U32(group.surfaceKey) || !in.HasItems(triangles, 6))
            return false;
        group.index = index;
        group.triangles.resize(triangles);
        for (MeshTriangle& t : group.triangles)
            in.U16(t.vertices[0]), in.U16(t.vertices[1]), in.U16(t.vertices[2]);
    }
    return true;
}

// The stream repeats no counts here, so the groups must already hold their triangles from
// ReadGroups; the two passes match by position alone.
bool ReadNeighbours(BoundedReader& in, std::vector<MeshGroup>& groups) {
    for (MeshGroup& group : groups) {
        if (!in.HasItems(group.triangles.size(), 6))
            return false;
        for (MeshTriangle& t : group.triangles)
            for (std::int16_t& neighbour : t.neighbours) {
                std::uint16_t word;
                in.U16(word);
                // The cast keeps the bit pattern, so a stored 0xFFFF becomes -1.
                neighbour = static_cast<std::int16_t>(word);
            }
    }
    return true;
}

// Grid cells: the maximum corner is stored before the minimum.
bool ReadCells(BoundedReader& in, std::vector<Collision::MeshCell>& cells) {
    std::uint32_t count;
    // 28 bytes is a cell with no entries: a 4-byte count and two 12-byte corners.
    if (!in.U32(count) || !in.HasItems(count, 28))
        return false;
    cells.resize(count);
    for (Collision::MeshCell& cell : cells) {
        std::uint32_t entries;
        if (!in.U32(entries) || !ReadPoint(in, cell.max) || !ReadPoint(in, cell.min) ||
            !in.HasItems(entries, 4))
            return false;
        cell.entries.resize(entries);
        for (Collision::CellEntry& entry : cell.entries) {
            std::uint16_t length;
            // Entries vary in length, so the check for 4 bytes per entry made above covers just
            // the two header words; the index list needs its own.
            if (!in.U16(entry.group) || !in.U16(length) || !in.HasItems(length, 2))
                return false;
            entry.triangles.resize(length);
            for (std::uint16_t& index : entry.triangles)
                in.U16(index);
        }
    }
    return true;
}

// One face normal per triangle, by global index; a triangle whose corners lie beyond the vertices keeps
// a zero normal (the casts skip it).
void ComputeFaceNormals(CollisionPart& part) {
    // Normals are numbered across the groups: if group 0 has 3 triangles, the first triangle of
    // group 1 has normal 3. Leaving one out would shift those after it, hence the zero placeholder
    // for a bad triangle.
    part.faceNormals.clear();
    const std::size_t vertexCount = part.vertices.size();
    for (const MeshGroup& group : part.groups) {
        for (const MeshTriangle& t : group.triangles) {
            if (t.vertices[0] >= vertexCount || t.vertices[1] >= vertexCount ||
                t.vertices[2] >= vertexCount) {
                part.faceNormals.push_back({});
                continue;
            }
            const Math::Vec3& a = part.vertices[t.vertices[0]];
            // The cross product of the two edges leaving corner 0 gives the direction, so the
            // stored corner order decides which side the normal faces.
            part.faceNormals.push_back(Math::Normalize3(
                Math::Cross(part.vertices[t.vertices[1]] - a, part.vertices[t.vertices[2]] - a)));
        }
    }
}

bool ReadEdges(BoundedReader& in, std::vector<PartEdge>& edges) {
    std::uint32_t count;
    // An edge may be as short as its kind word, so 4 bytes per edge is the most that can be
    // demanded up front.
    if (!in.U32(count) || !in.HasItems(count, 4))
        return false;
    edges.resize(count);
    for (PartEdge& edge : edges) {
        if (!in.U32(edge.kind))
            return false;
        // Edges of other kinds have no body in the stream. They stay in the list with their kind
        // alone, which keeps the positions of the others.
        if (edge.kind != 1 && edge.kind != 2)
            continue;
        std::uint32_t word;
        if (!in.U32(word) || !ReadPoint(in, edge.a) || !ReadPoint(in, edge.b) ||
            !ReadPoint(in, edge.handle) || !in.U32(edge.value))
            return false;
        // The top bit is not a flag but says that one more word follows the edge. A word of
        // 0x80000005 gives flags 5 and reads lastValue; 0x00000005 gives the same flags and reads
        // nothing more.
        edge.flags = word & 0x7FFFFFFFu;
        if ((word & 0x80000000u) && !in.U32(edge.lastValue))
            return false;
        if (edge.kind == 2) {
            edge.rest[0] = edge.a;
            edge.rest[1] = edge.b;
            edge.rest[2] = edge.handle;
        }
    }
    return true;
}

// Reads vertices, secondary points and groups, then the second pass. The compact layout goes
// straight on to the neighbours, while the full one may stop before them.
bool ReadMesh(BoundedReader& in, CollisionPart& part, bool full) {
    std::uint32_t vertices, secondary;
    if (!in.U32(vertices) || !ReadPoints(in, vertices, part.vertices) || !in.U32(secondary) ||
        !ReadPoints(in, secondary, part.secondary) || !ReadGroups(in, part.groups))
        return false;
    // Needs both the vertices and the groups, and comes before the early return below so that a
    // mesh without a second pass has its normals too.
    ComputeFaceNormals(part);
    if (full) {
        if (!in.Has(4))
            return false;
        // The word is looked at without being consumed, because without the marker it is the edge
        // count that ReadEdges reads next.
        if (LoadU32(in.at) != SecondPassMarker)
            return true; // the edges follow at this word
        in.Skip(4);
    }
    if (!ReadNeighbours(in, part.groups))
        return false;
    if (part.flags & HasCellList) {
        if (!ReadCells(in, part.cells))
            return false;
        // Set once the cells have been read in full. A full-layout mesh that ended at the marker
        // test does not get here, even with the cell list bit set.
        part.hasGrid = 1;
    }
    return true;
}

} // namespace

// Two forms are told apart by size. Exactly 4 bytes is the key of a single part, with the defaults
// below; a longer resource has a 4-byte header (count, mask, 16-bit value) followed by the part
// keys.
void* LoadCollisionShapeSet(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 4)
        return nullptr;
    auto set = std::make_unique<CollisionSet>();
    set->enableMask = 255;
    set->value16 = 0;
    if (bytes.size() == 4) {
        set->partCount = 1;
        set->parts.assign(1, nullptr);
    } else {
        set->partCount = bytes[0];
        set->enableMask = bytes[1];
        set->value16 = LoadU16(bytes.data() + 2);
        // Three parts need 16 bytes, as (16 - 4) / 4 = 3. A shortfall returns before the set is
        // listed, so the unique_ptr frees it.
        if ((bytes.size() - 4) / 4 < set->partCount)
            return nullptr;
        set->parts.assign(set->partCount, nullptr);
    }
    // The requests below hold addresses inside parts, so the set is given to its owning list
    // first, and parts must not be resized while they are pending.
    auto& sets = World::TriangleSetLists::All();
    sets.push_back(std::move(set));
    CollisionSet* record = sets.back().get();
    if (bytes.size() == 4) {
        Requests::Enqueue(LoadU32(bytes.data()), &record->parts[0], LoadCollisionShape);
        return record;
    }
    for (std::size_t i = 0; i < record->parts.size(); ++i) {
        const std::uint32_t key = LoadU32(bytes.data() + 4 + 4 * i);
        // A part without a key leaves its slot null, so later parts keep their index.
        if (key != NoKey)
            Requests::Enqueue(key, &record->parts[i], LoadCollisionShape);
    }
    return record;
}

void* LoadCollisionShape(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    BoundedReader in(bytes);
    auto part = std::make_unique<CollisionPart>();
    std::uint32_t surfaceKey;
    if (!in.U32(surfaceKey) || !in.U8(part->kind) || !in.U8(part->flags))
        return nullptr;
    // The stored bit is dropped and set again below only if there is a surface key, so the flag
    // and the key cannot disagree.
    part->flags &= static_cast<std::uint8_t>(~HasSurfaceTable);
    auto& parts = World::TriangleSets::All();
    const std::uint8_t kind = part->kind;
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5 && kind != 7) {
        parts.push_back(std::move(part)); // a refused kind keeps its record
        return nullptr;
    }
    if (surfaceKey != NoKey)
        part->flags |= HasSurfaceTable;
    // Kinds 1 to 3 carry 6, 4 and 5 floats after a surface id, and kind 5 carries a mesh. Kind 7
    // matches neither branch and goes straight to its edges.
    if (kind <= 3) {
        static constexpr std::uint8_t Counts[4] = {0, 6, 4, 5};
        part->parameterCount = Counts[kind];
        if (!in.U32(part->surfaceId))
            return nullptr;
        for (std::uint8_t i = 0; i < part->parameterCount; ++i)
            if (!in.F32(part->parameters[i]))
                return nullptr;
    } else if (kind == 5 && !ReadMesh(in, *part, !loader.IsStreaming())) {
        return nullptr;
    }
    // The accepted kinds all end with an edge list. A failure here or above frees the part, unlike
    // a refused kind.
    if (!ReadEdges(in, part->edges))
        return nullptr;
    part->useCount = 0;
    // As with the sets, the part goes to its owner before a request takes the address of its
    // surfaceTable slot.
    parts.push_back(std::move(part));
    CollisionPart* record = parts.back().get();
    if (surfaceKey != NoKey)
        Requests::Enqueue(surfaceKey, &record->surfaceTable, LoadShapeSurfaceTable);
    return record;
}

void* LoadShapeSurfaceTable(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    BoundedReader in(bytes);
    std::uint32_t count;
    // The 20 bytes per item take in its key and its record, although the stream stores the keys
    // together ahead of the records.
    if (!in.U32(count) || !in.HasItems(count, 20))
        return nullptr;
    auto table = std::make_unique<SurfaceTable>();
    table->keys.resize(count);
    table->records.resize(count);
    for (std::uint32_t& key : table->keys)
        in.U32(key);
    for (Collision::SurfaceRecord& record : table->records) {
        in.U32(record.flags);
        std::memcpy(record.data, in.at, sizeof record.data);
        in.Skip(sizeof record.data);
        in.U16(record.key);
    }
    auto& tables = Collision::SurfaceTables::All();
    tables.push_back(std::move(table));
    return tables.back().get();
}

} // namespace Engine::Resource
