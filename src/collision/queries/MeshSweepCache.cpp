/*
 * Moves a sphere along a path in steps and stops it before the first mesh it touches. Fill must
 * run first: it gathers the mesh parts of the objects in contact with the given one, and Sweep
 * then tests only those. Each step narrows down from the object's volume to the mesh's cells and
 * then to single triangles. The cache keeps plain pointers to parts and follows them only after
 * the object's token has been checked again.
 */
#include "collision/queries/MeshSweepCache.h"

#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectAccess.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/VolumePlacement.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;

constexpr std::uint32_t SweptParts = 8;
// Either bit is enough to leave a part out.
constexpr std::uint8_t UnsweptPartFlags = 0x02 | 0x10;
// Less than the diameter, so the spheres of neighbouring steps overlap and no stretch of the
// path's centre line goes untested.
constexpr float StepOfRadius = 1.5f;
constexpr float NormalFloor = 0.1f;

bool IsSweptMesh(const CollisionPart* part) {
    return part && part->kind == PartKind::Mesh && !(part->flags & UnsweptPartFlags);
}

// The place p more than the radius outside the box on some axis.
bool OutsideBox(const Vec3& p, float radius, const Vec3& min, const Vec3& max) {
    // Compares axis by axis, so near a corner it lets through spheres that do not reach the box;
    // that suits a rejection test.
    return p.x < min.x - radius || p.x > max.x + radius || p.y < min.y - radius || p.y > max.y + radius ||
           p.z < min.z - radius || p.z > max.z + radius;
}

// The object's volume can hold a sphere at p: a box form within the radius on every axis, a sphere form
// nearer than the two radii; a cylinder form always passes.
bool VolumeAdmits(const GameObject& object, const Vec3& p, float radius) {
    const PlacedVolume placed = PlaceVolume(object);
    switch (placed.form) {
    case VolumeForm::Box:
        return !OutsideBox(p, radius, placed.box.min, placed.box.max);
    case VolumeForm::Sphere:
        return Math::Length3(p - placed.centre) < placed.radius + radius;
    case VolumeForm::Cylinder:
        break;
    }
    return true;
}

bool TriangleTouched(const CollisionPart& mesh, std::uint32_t globalIndex, const MeshTriangle& t, const Vec3& p,
                     float radius) {
    const std::vector<Vec3>& v = mesh.vertices;
    // Normals are indexed across the whole mesh but vertices by the triangle itself, so both are
    // checked before use.
    if (globalIndex >= mesh.faceNormals.size() || t.vertices[0] >= v.size() || t.vertices[1] >= v.size() ||
        t.vertices[2] >= v.size())
        return false;
    const Vec3& normal = mesh.faceNormals[globalIndex];
    // Compares the squared length, so a zero normal, which would pass the plane test at distance
    // 0, is skipped.
    if (Math::Dot(normal, normal) < NormalFloor)
        return false;
    // A sphere farther than its radius from the plane cannot touch the triangle, which avoids the
    // costlier test below.
    const float distance = Math::Dot(normal, p - v[t.vertices[0]]);
    if (distance < -radius || distance > radius)
        return false;
    return SphereIntersectsTriangle(p, radius, v[t.vertices[0]], v[t.vertices[1]], v[t.vertices[2]]);
}

// The global index of the group's first triangle.
std::uint32_t FirstTriangleOf(const CollisionPart& mesh, std::size_t g) {
    // Face normals run through all groups in one sequence. With groups of 4, 3 and 5 triangles,
    // group 2 starts at 7, and its triangle 1 uses normal 8.
    std::size_t first = 0;
    for (std::size_t i = 0; i < g; ++i)
        first += mesh.groups[i].triangles.size();
    return static_cast<std::uint32_t>(first);
}

// The sphere (in the mesh's frame) touches a triangle: through the cells near it when the mesh has them,
// else every triangle.
bool MeshTouched(const CollisionPart& mesh, const Vec3& p, float radius) {
    if (mesh.hasGrid && !mesh.cells.empty()) {
        for (const MeshCell& cell : mesh.cells) {
            if (OutsideBox(p, radius, cell.min, cell.max))
                continue;
            for (const CellEntry& entry : cell.entries) {
                if (entry.group >= mesh.groups.size())
                    continue;
                const MeshGroup& group = mesh.groups[entry.group];
                const std::uint32_t first = FirstTriangleOf(mesh, entry.group);
                for (const std::uint16_t j : entry.triangles)
                    if (j < group.triangles.size() && TriangleTouched(mesh, first + j, group.triangles[j], p, radius))
                        return true;
            }
        }
        // With cells present they are the only source: a triangle listed in none of them is never
        // tested.
        return false;
    }
    std::uint32_t global = 0;
    for (const MeshGroup& group : mesh.groups)
        for (const MeshTriangle& triangle : group.triangles)
            if (TriangleTouched(mesh, global++, triangle, p, radius))
                return true;
    return false;
}

} // namespace

void MeshSweepCache::Clear() {
    // Fill appends to an entry's count, so used slots have to go back to their initial state.
    for (std::uint32_t i = 0; i < objectCount_; ++i)
        objects_[i] = Entry{};
    objectCount_ = 0;
    elementTotal_ = 0;
}

std::int32_t MeshSweepCache::Fill(const GameObject& object) {
    Clear();
    // The result is the number of contacts, not of cached objects, and becomes 0 when an object
    // with swept meshes finds no slot. What was cached before that stays usable.
    auto result = static_cast<std::int32_t>(object.contacts.size());
    std::uint32_t total = 0;
    for (const GameObject* partner : object.contacts) {
        if (!partner || !World::Objects::LivePointer(partner) ||
            !(partner->flagWord & vur::ziz::ObjectFlags::TriangleSets) || !IsListed(*partner) ||
            partner->state.hidden || !partner->collisionSet)
            continue;
        const CollisionSet& parts = *partner->collisionSet;
        Entry* entry = nullptr;
        for (std::uint32_t i = 0; i < SweptParts; ++i) {
            const CollisionPart* part = parts.PartAt(i);
            if (!IsSweptMesh(part) || !parts.Enabled(i))
                continue;
            // objectCount_ grows only after an object's parts are done, so this can stop a new
            // object but never one already being filled.
            if (objectCount_ == MaxObjects) {
                result = 0;
                continue;
            }
            if (!entry) {
                entry = &objects_[objectCount_];
                entry->object = partner;
                entry->token = World::Objects::TokenOf(partner);
            }
            entry->elements[entry->count++] = part;
            ++total;
        }
        // An object without a swept mesh takes no slot, so each counted entry holds at least one
        // part.
        if (entry)
            ++objectCount_;
    }
    elementTotal_ = static_cast<std::uint8_t>(total);
    return result;
}

bool MeshSweepCache::Touches(const Entry& entry, const Vec3& p, float radius) const {
    const GameObject* object = World::Objects::LiveFromToken(entry.token);
    // The token is resolved before anything else, because the part pointers in the entry are only
    // good while the same object lives.
    if (!object || object != entry.object || !VolumeAdmits(*object, p, radius))
        return false;
    Math::Transform::Value inverse{};
    Math::Transform::Flags inverseFlags;
    Math::Transform::Invert(object->worldTransform.matrix, object->worldTransform.flags, inverse, inverseFlags);
    Vec3 local;
    // Moving the centre into the object's frame once lets all its meshes be tested with their
    // vertices as stored.
    Math::Transform::TransformPoint(local, inverse, inverseFlags, p);
    for (std::uint32_t i = 0; i < entry.count; ++i)
        if (MeshTouched(*entry.elements[i], local, radius))
            return true;
    return false;
}

bool MeshSweepCache::Sweep(const Vec3& start, float radius, const Vec3& path, Vec3& end) const {
    const float length = Math::Length3(path);
    // There is no direction to follow, so this reports no hit and leaves end unwritten.
    if (length == 0.0f)
        return false;
    const Vec3 unit = path * (1.0f / length);
    const float step = StepOfRadius * radius;
    float travelled = 0.0f;
    Vec3 last = start;
    for (;;) {
        // The last step is cut to land exactly on the path's end. With radius 2 and length 7 the
        // step is 3 and the places tested are 3, 6 and 7; the start itself is not tested.
        travelled = std::min(length, travelled + step);
        const Vec3 p = start + unit * travelled;
        for (std::uint32_t i = 0; i < objectCount_; ++i) {
            if (Touches(objects_[i], p, radius)) {
                // Gives the last place found free, not the point of contact: a touch at 6 in that
                // example ends at 3, and a touch on the first step ends at the start.
                end = last;
                return true;
            }
        }
        if (travelled >= length) {
            end = p;
            return false;
        }
        last = p;
    }
}

MeshSweepCache& SharedMeshSweepCache() {
    // Built on the first call and shared by all callers, so each Fill replaces what the previous
    // one gathered; Fill and its sweeps belong together.
    static MeshSweepCache cache;
    return cache;
}

} // namespace Engine::Collision
