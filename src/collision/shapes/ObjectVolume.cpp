/*
 * Works out an object's six-float working volume, relative to its position. UpdateObjectVolume
 * picks the source from the object's flags: a light's range, child boxes, a visual mesh, a unit
 * node, collision parts or a unit default. Most helpers gather points into running bounds or a
 * growing sphere and write the result back. The form already marked in the array steers the
 * output, so a sphere recomputed from a mesh stays a sphere. Box results are also copied to
 * bounds.loaded, and objects with the local box flag keep a further box in bounds.view, from which
 * the working box can be rebuilt.
 */
#include "collision/shapes/ObjectVolume.h"

#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectAccess.h"
#include "collision/shapes/CollisionSet.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;
namespace Transform = Math::Transform;

constexpr std::uint32_t GroupFlag = 0x2;
constexpr std::uint32_t LightNodeFlag = 0x10;
constexpr std::uint32_t UnitDefaultFlag = 0x80;
constexpr std::uint32_t CollisionPartsFlag = 0x100;
constexpr std::uint32_t VisualFlag = 0x4000;
constexpr std::uint32_t LocalBoxFlag = 0x80000;
constexpr float FlatAxisDrop = 0.01f;
// The largest finite float. Bounds starts inverted with it, so the first point added sets both
// ends.
constexpr float FloatMax = 3.4028235e38f;

// Running bounds of points.
struct Bounds {
    Vec3 min{FloatMax, FloatMax, FloatMax};
    Vec3 max{-FloatMax, -FloatMax, -FloatMax};

    void Add(const Vec3& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    // An axis without extent gets its minimum 0.01 lower.
    void WidenFlatAxes() {
        // The extent is tested for exact equality, so a thin but non-zero axis stays as it is. A
        // flat x of 5 to 5 becomes 4.99 to 5.
        for (int axis = 0; axis < 3; ++axis)
            if (Component(min, axis) == Component(max, axis))
                Component(min, axis) -= FlatAxisDrop;
    }
};

void WriteBox(float (&six)[6], const Vec3& min, const Vec3& max) {
    six[0] = min.x;
    six[1] = min.y;
    six[2] = min.z;
    six[3] = max.x;
    six[4] = max.y;
    six[5] = max.z;
}

void WriteUniformBox(float (&six)[6], float half) {
    WriteBox(six, {-half, -half, -half}, {half, half, half});
}

// The fifth float is not used by a sphere and keeps its old value. The marker goes into the sixth,
// so a box maximum z held there is lost.
void WriteSphere(float (&volume)[6], const Vec3& centre, float radius) {
    volume[0] = centre.x;
    volume[1] = centre.y;
    volume[2] = centre.z;
    volume[3] = radius;
    volume[5] = std::bit_cast<float>(SphereMarker);
}

// Copies the six floats as they stand, so the new box must be written to the working volume first.
void StoreBox(GameObject& object) {
    std::copy(std::begin(object.bounds.working), std::end(object.bounds.working), object.bounds.loaded);
}

// The sphere around a box: its centre and half its diagonal.
void WriteSphereAround(float (&volume)[6], const float (&box)[6]) {
    const Vec3 min{box[0], box[1], box[2]};
    const Vec3 max{box[3], box[4], box[5]};
    // A box from (0, 0, 0) to (2, 4, 4) has a diagonal of 6, so the sphere gets centre (1, 2, 2)
    // and radius 3.
    const Vec3 centre{(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f};
    WriteSphere(volume, centre, Math::Length3(max - min) / 2.0f);
}

bool HasScale(const GameObject& object) {
    return object.worldTransform.flags.hasScale != 0;
}

Vec3 ScaleOf(const GameObject& object) {
    return object.worldTransform.matrix.Scale();
}

Vec3 Scaled(const Vec3& p, const Vec3* scale) {
    return scale ? Vec3{p.x * scale->x, p.y * scale->y, p.z * scale->z} : p;
}

// Calls f for every point of the object's mesh parts, among the collision set's parts up to its count.
template <class F> void ForEachMeshPartPoint(const GameObject& object, F&& f) {
    const CollisionSet* set = object.collisionSet;
    if (!set)
        return;
    for (std::size_t i = 0; i < set->partCount; ++i) {
        const CollisionPart* part = set->PartAt(i);
        if (!part || part->kind != PartKind::Mesh)
            continue;
        for (const Vec3& p : part->vertices)
            f(p);
    }
}

// The smaller of the stated count and what the position array can supply: a count of 10 with 24
// floats gives 8. A negative count gives 0, before the cast could turn it into a huge number.
std::size_t UsableVertexCount(const Resource::MeshRecord& mesh) {
    if (mesh.vertexCount <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(mesh.vertexCount), mesh.positions.size() / 3);
}

Vec3 MeshVertex(const Resource::MeshRecord& mesh, std::size_t i) {
    return {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
}

// The world transform of an attached object from its local transform and its parent's world transform.
void FollowAttachmentParent(GameObject& child) {
    // The parent's world transform is taken as it stands and not refreshed here, so in a chain of
    // attachments the upper links must be up to date first.
    const GameObject* parent = child.attachParent;
    if (!(child.flagWord & Flags::Attached) || !parent)
        return;
    World::TransformValue& world = child.worldTransform;
    Transform::MultiplyCopies(world.flags, world.matrix, child.localTransform.matrix,
                              child.localTransform.flags, parent->worldTransform.matrix,
                              parent->worldTransform.flags);
}

// A group's volume: the box around its children's boxes. False when there is nothing to extend from.
bool VolumeFromChildren(GameObject& object, bool allowed) {
    float(&volume)[6] = object.bounds.working;
    // Clearing also turns a sphere or cylinder into box form, since zero bits match no marker. The
    // zero box is the seed that the children extend, so the result also takes in the group's own
    // position. When not allowed, the old volume is the seed and can only grow.
    if (allowed)
        std::fill(std::begin(volume), std::end(volume), 0.0f);
    const std::vector<GameObject*>& children = object.animation.partList.parts;
    if (!object.hierarchyFlag || children.empty())
        return false;
    const Vec3 position = PositionOf(object);
    for (GameObject* child : children) {
        // An entry whose two lowest address bits are 01 is skipped before anything is read through
        // it.
        if (!child || (reinterpret_cast<std::uintptr_t>(child) & 3) == 1)
            continue;
        if (child->flagWord & LocalBoxFlag)
            ComputeWorldBoxFromLocalBox(*child);
        FollowAttachmentParent(*child);
        // Boxes alone can be merged by minimum and maximum; the other forms keep a centre and a
        // marker in the same floats.
        if (FormOf(volume) != VolumeForm::Box || FormOf(child->bounds.working) != VolumeForm::Box)
            continue;
        // Child boxes are relative to the child, so they are shifted into the group's frame. With
        // the group at x 10 and a child at 14 spanning -1 to 1, the shifted span is 3 to 5, and a
        // zero seed grows to 0 to 5.
        const Vec3 offset = PositionOf(*child) - position;
        for (int axis = 0; axis < 3; ++axis) {
            const float shift = Component(offset, axis);
            volume[axis] = std::min(volume[axis], child->bounds.working[axis] + shift);
            volume[3 + axis] = std::max(volume[3 + axis], child->bounds.working[3 + axis] + shift);
        }
    }
    StoreBox(object);
    return true;
}

// A sphere stays a sphere, and any other form ends as a box, because the last float written is an
// ordinary number in place of the marker.
void UnitBoxNode(GameObject& object, VolumeForm form) {
    float(&volume)[6] = object.bounds.working;
    volume[3] = 0.5f;
    if (form == VolumeForm::Sphere) {
        WriteSphere(volume, {}, 0.5f);
    } else {
        WriteUniformBox(volume, 0.5f);
        StoreBox(object);
    }
    if (object.flagWord & LocalBoxFlag)
        WriteUniformBox(object.bounds.view, 0.5f);
}

void UnitDefault(GameObject& object) {
    float(&volume)[6] = object.bounds.working;
    // With a local box, just that box is set here; the working volume does not change until
    // ComputeWorldBoxFromLocalBox runs.
    if (object.flagWord & LocalBoxFlag) {
        WriteUniformBox(object.bounds.view, 1.0f);
        return;
    }
    // The form is read afresh because an earlier step of the same update may have changed it, as
    // when a mesh replaces a cylinder with a box.
    const VolumeForm form = FormOf(volume);
    volume[3] = 1.0f;
    if (form == VolumeForm::Box) {
        WriteUniformBox(volume, 1.0f);
        StoreBox(object);
    } else {
        WriteSphere(volume, {}, 1.0f);
    }
}

} // namespace

VolumeForm FormOf(const float (&volume)[6]) {
    // The markers must be compared as bits: read as floats both are NaN, which is unequal even to
    // itself.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(volume[5]);
    if (bits == SphereMarker)
        return VolumeForm::Sphere;
    if (bits == CylinderMarker)
        return VolumeForm::Cylinder;
    return VolumeForm::Box;
}

// An all-zero array is an empty box, since its last float matches no marker. For spheres and
// cylinders the fourth float is the radius.
bool VolumeIsEmpty(const float (&volume)[6]) {
    if (FormOf(volume) == VolumeForm::Box)
        return volume[3] == 0.0f && volume[4] == 0.0f && volume[5] == 0.0f;
    return volume[3] == 0.0f;
}

void UpdateObjectVolume(GameObject* object, int mode) {
    if (!object)
        return;
    float(&volume)[6] = object->bounds.working;
    const VolumeForm form = FormOf(volume);
    if (mode != VolumeMode::FillEmpty && (object->stateWord & StateFlags::VolumeLocked))
        return;
    // Evaluated at each call, not once, so it sees what earlier steps have written. After a mesh
    // has filled an empty volume, a fill-empty mode no longer lets the unit default in, whereas
    // mode 0 does.
    const auto allowed = [&] { return mode == VolumeMode::Always || VolumeIsEmpty(volume); };
    const std::uint32_t flags = object->flagWord;

    // An active light with a graphic node ends here whatever the node's type, so none of the later
    // sources apply to it.
    if (object->state.active && (flags & LightNodeFlag) && object->resourceSlots.graphicTree) {
        const Resource::GraphicObject* node = object->resourceSlots.graphicTree;
        if (allowed() && node->type == Resource::GraphicLight) {
            const auto& light = static_cast<const Resource::LightNode&>(*node);
            // Light flags 4 or 8 leave the volume alone. Flags 1 or 2 give radius 0, which still
            // counts as empty, so a later fill-empty call computes it again. Otherwise the far
            // distance is the radius.
            if (!(light.lightFlags & (4 | 8)))
                WriteSphere(volume, {}, (light.lightFlags & (1 | 2)) ? 0.0f : light.farDistance);
        }
        return;
    }

    // Groups end here too; their volume comes from the children and never from a mesh or the unit
    // default.
    if (flags & GroupFlag) {
        VolumeFromChildren(*object, allowed());
        return;
    }

    if (flags & VisualFlag) {
        const Resource::GraphicObject* node = object->visual ? object->visual->graphicTree : nullptr;
        // Without a graphic node the collision parts stand in, and the return keeps the unit
        // default from being applied.
        if (!node) {
            if ((flags & CollisionPartsFlag) && allowed())
                VolumeFromShapes(*object, form);
            return;
        }
        // The type field decides which record the node is cast to, so it has to be tested before
        // each static_cast.
        if (node->type == Resource::GraphicMesh) {
            if (allowed())
                VolumeFromMesh(*object, static_cast<const Resource::MeshRecord&>(*node), form);
        } else if (node->type == Resource::GraphicFourValues) {
            if (allowed())
                UnitBoxNode(*object, form);
        } else if (node->type == Resource::GraphicLevels) {
            const auto& levels = static_cast<const Resource::LevelNode&>(*node);
            // The first level alone sets the volume, and only if it is a mesh; the other levels
            // are not looked at.
            const Resource::GraphicObject* child = levels.children[0];
            if (allowed() && child && child->type == Resource::GraphicMesh)
                VolumeFromMesh(*object, static_cast<const Resource::MeshRecord&>(*child), form);
        }
    } else if ((flags & CollisionPartsFlag) && allowed()) {
        VolumeFromShapes(*object, form);
    }

    if ((flags & UnitDefaultFlag) && allowed())
        UnitDefault(*object);
}

void VolumeFromMesh(GameObject& object, const Resource::MeshRecord& mesh, VolumeForm form) {
    const std::size_t n = UsableVertexCount(mesh);
    // With no usable vertex the old volume stays; going on would store the inverted starting
    // bounds.
    if (n == 0)
        return;
    const Vec3 scaleValue = ScaleOf(object);
    const Vec3* scale = HasScale(object) ? &scaleValue : nullptr;
    const bool hasParts = (object.flagWord & CollisionPartsFlag) != 0;
    float(&volume)[6] = object.bounds.working;

    if (object.flagWord & LocalBoxFlag) {
        Bounds local;
        for (std::size_t i = 0; i < n; ++i)
            local.Add(Scaled(MeshVertex(mesh, i), scale));
        // Part points go in as they are, without the scale that the mesh vertices took.
        if (hasParts)
            ForEachMeshPartPoint(object, [&](const Vec3& p) { local.Add(p); });
        local.WidenFlatAxes();
        WriteBox(object.bounds.view, local.min, local.max);
        if (form == VolumeForm::Sphere) {
            WriteSphereAround(volume, object.bounds.view);
            return;
        }
        // The local box already contains the scale, so turning its corners is all that is left to
        // do. A cylinder becomes a box here.
        ComputeWorldBoxFromLocalBox(object);
        StoreBox(object);
        return;
    }

    // The sphere is built from the mesh vertices alone, scaled but not turned, so its centre is
    // along the object's own axes. It starts at the first vertex with radius 0 and depends on the
    // vertex order.
    if (form == VolumeForm::Sphere) {
        Sphere sphere{Scaled(MeshVertex(mesh, 0), scale), 0.0f};
        for (std::size_t i = 1; i < n; ++i)
            Sphere::Enclose(sphere, MeshVertex(mesh, i), scale);
        WriteSphere(volume, sphere.centre, sphere.radius);
        return;
    }

    const World::TransformValue& world = object.worldTransform;
    Bounds box;
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 turned;
        Transform::RotateScaleVector(turned, world.matrix, world.flags, MeshVertex(mesh, i));
        box.Add(turned);
    }
    if (hasParts) {
        ForEachMeshPartPoint(object, [&](const Vec3& p) {
            Vec3 turned;
            Transform::RotateVector(turned, world.matrix, world.flags, p);
            box.Add(turned);
        });
    }
    box.WidenFlatAxes();
    WriteBox(volume, box.min, box.max);
    StoreBox(object);
}

void VolumeFromShapes(GameObject& object, VolumeForm form) {
    if (!(object.flagWord & CollisionPartsFlag) || !object.collisionSet)
        return;
    // A first pass looks for any point at all, because empty bounds or a default sphere would
    // otherwise overwrite the volume.
    bool anyPoint = false;
    ForEachMeshPartPoint(object, [&](const Vec3&) { anyPoint = true; });
    if (!anyPoint)
        return;
    const Vec3 scaleValue = ScaleOf(object);
    const Vec3* scale = HasScale(object) ? &scaleValue : nullptr;
    float(&volume)[6] = object.bounds.working;
    const bool localBox = (object.flagWord & LocalBoxFlag) != 0;

    if (localBox) {
        Bounds local;
        ForEachMeshPartPoint(object, [&](const Vec3& p) { local.Add(Scaled(p, scale)); });
        local.WidenFlatAxes();
        WriteBox(object.bounds.view, local.min, local.max);
    }

    if (form == VolumeForm::Sphere) {
        if (localBox) {
            WriteSphereAround(volume, object.bounds.view);
            return;
        }
        // Starting from the first point keeps the object's origin from being drawn into the sphere
        // when no point lies near it.
        Sphere sphere;
        bool first = true;
        ForEachMeshPartPoint(object, [&](const Vec3& p) {
            if (first) {
                sphere = {Scaled(p, scale), 0.0f};
                first = false;
            } else {
                Sphere::Enclose(sphere, p, scale);
            }
        });
        WriteSphere(volume, sphere.centre, sphere.radius);
        return;
    }
    // A cylinder is kept as it is, though its local box, if flagged, has been renewed above.
    if (form == VolumeForm::Cylinder)
        return;

    // The points themselves are turned, even when a local box exists. This fits at least as
    // closely as turning the eight corners of that box.
    const World::TransformValue& world = object.worldTransform;
    Bounds box;
    ForEachMeshPartPoint(object, [&](const Vec3& p) {
        Vec3 turned;
        Transform::RotateScaleVector(turned, world.matrix, world.flags, p);
        box.Add(turned);
    });
    box.WidenFlatAxes();
    WriteBox(volume, box.min, box.max);
    StoreBox(object);
}

void ComputeWorldBoxFromLocalBox(GameObject& object) {
    const float(&local)[6] = object.bounds.view;
    const World::TransformValue& world = object.worldTransform;
    Bounds box;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks minimum or maximum on one axis: corner 5, binary
        // 101, takes maximum x, minimum y and maximum z. A box from -1 to 1 turned 45 degrees
        // about z reaches about 1.414 on x and y.
        const Vec3 p{local[(corner & 1) ? 3 : 0], local[(corner & 2) ? 4 : 1], local[(corner & 4) ? 5 : 2]};
        Vec3 turned;
        Transform::RotateVector(turned, world.matrix, world.flags, p);
        box.Add(turned);
    }
    // Writing a box overwrites any marker. bounds.loaded is not touched, so a caller that wants
    // the stored box renewed calls StoreBox afterwards.
    WriteBox(object.bounds.working, box.min, box.max);
}

void Sphere::Enclose(Sphere& sphere, const Vec3& point, const Vec3* scale) {
    const Vec3 p = Scaled(point, scale);
    const Vec3 towards = p - sphere.centre;
    const float d = Math::Length3(towards);
    // A point inside or on the sphere changes nothing. Passing this test also means d is above 0,
    // as the radius is not negative, so the division is defined. With centre 0, radius 1 and a
    // point at x 3, the factor is 1/3: the centre moves to 1 and the radius becomes 2, spanning -1
    // to 3. The centre must be moved first, because its step uses the old radius.
    if (d > sphere.radius) {
        sphere.centre = sphere.centre + towards * ((1.0f - sphere.radius / d) / 2.0f);
        sphere.radius = (sphere.radius + d) / 2.0f;
    }
}

} // namespace Engine::Collision
