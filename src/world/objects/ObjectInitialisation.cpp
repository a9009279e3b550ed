/*
 * Turns a freshly loaded object into one that can take part in a world. InitializeLoadedObject
 * drives the steps in a fixed order: rebinding, child transforms, collision sets and shapes,
 * animation, joining the world and finally the AI reset. Triangle sets and shape records can be
 * shared between objects, so preparing them raises use counts. Collision data that proves unusable
 * costs the object the matching flag bits instead of stopping the initialisation, so the flag word
 * should be read again after each step.
 */
#include "world/objects/ObjectInitialisation.h"

#include "ai/instances/Instance.h"
#include "animation/objects/AnimationSetUp.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjects.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/spatial/CollisionRecords.h"

#include <cmath>

namespace Engine::Resource {

void NewObjectExtraRecord(std::unique_ptr<Collision::ShapeSet>& out) {
    out = std::make_unique<Collision::ShapeSet>();
}

// MakeListFromVisual passes a pointer to a TriangleSet here, which binds only because that name
// and CollisionPart are the same type.
void NewTriangleSetQuery(std::unique_ptr<Collision::CollisionPart>& out) {
    out = std::make_unique<Collision::CollisionPart>();
}

} // namespace Engine::Resource

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t ShapeFlags = Flags::ShapeInstance | Flags::ShapeInstanceB;
// The limit is inclusive, so indices 0 to 16 are accepted and 17 is refused.
constexpr std::uint32_t HighestShapeIndex = 16;

void UnregisterFromLoader(const void* record) {
    if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        loader->Unregister(record);
}

// One more use of a set (and of its source record when the set had none).
void TakeSetUse(TriangleSet& set) {
    // The source counts sets in use, not their users: two objects taking the same unused set raise
    // its own count to 2 but the source's count by 1.
    if (set.useCount == 0 && set.source)
        ++set.source->useCount;
    ++set.useCount;
}

// The sets of a loaded list: a use of each, neighbours and cells for mesh sets; the object becomes one of
// the list's holders. A missing set makes the whole list unusable: the object drops it, and with it flag
// 0x100. Other objects loaded with the same key hold the same list, so it is only taken out of the
// loader's cache and stays for the world unload.
void PrepareLoadedList(GameObject& object, TriangleSetList& list) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const bool compactLayout = loader && loader->IsStreaming();
    // All slots are checked before any count is raised, so the early return has no uses to undo.
    for (std::size_t i = 0; i < list.partCount; ++i) {
        if (i >= list.parts.size() || !list.parts[i]) {
            object.flagWord &= ~Flags::TriangleSets;
            UnregisterFromLoader(&list);
            object.collisionSet = nullptr;
            return;
        }
    }
    ++list.holders;
    for (std::size_t i = 0; i < list.partCount; ++i) {
        TriangleSet* set = list.parts[i];
        TakeSetUse(*set);
        // Other kinds need only the use taken above; adjacency and subdivision apply to meshes.
        if (set->kind != Collision::PartKind::Mesh)
            continue;
        if (!compactLayout)
            BuildTriangleAdjacency(*set);
        if ((object.flagWord & Flags::TriangleSets) && !list.parts.empty() && list.parts[0] &&
            list.parts[0]->kind == Collision::PartKind::Mesh)
            SubdivideTriangleSet(*list.parts[0]);
    }
}

// Only the root of the graphic tree is looked at, and its type check is what permits the cast.
// Null means there is no usable mesh, including one without positions or elements.
const Resource::MeshRecord* VisualMeshOf(const GameObject& object) {
    if (!(object.flagWord & Flags::Visual) || !object.visual)
        return nullptr;
    const Resource::GraphicObject* tree = object.visual->graphicTree;
    if (!tree || tree->type != Resource::GraphicMesh)
        return nullptr;
    const auto* mesh = static_cast<const Resource::MeshRecord*>(tree);
    if (mesh->vertexCount <= 0 || mesh->positions.empty() || mesh->elements.empty())
        return nullptr;
    return mesh;
}

// A new list with one set made from the visual's mesh (an empty set without one).
void MakeListFromVisual(GameObject& object) {
    NewTriangleSetList(&object);
    TriangleSetList& list = *object.collisionSet;
    if (list.parts.size() >= 8)
        return;
    std::unique_ptr<TriangleSet> made;
    Resource::NewTriangleSetQuery(made);
    // The global collection owns the set and the list keeps a raw pointer. Growth of the
    // collection moves the owning pointers, not the set itself.
    TriangleSet* set = TriangleSets::All().emplace_back(std::move(made)).get();
    list.parts.push_back(set);
    if (const Resource::MeshRecord* mesh = VisualMeshOf(object))
        FillTriangleSetFromMesh(*set, object, *mesh);
    BuildTriangleAdjacency(*set);
    // Raised along with the new entry, because loops over a list run to partCount rather than to
    // the size of the vector.
    ++list.partCount;
    ++set->useCount;
}

// The shape set (made from the loaded volume record when the object has none yet) follows its shared
// record's shape count; a slot table that is too short or names an entry beyond 16 takes the object out
// of shape collision.
void PrepareShapeSet(GameObject& object) {
    // Runs before the set is read, since it may be what creates it.
    ShapeInstanceFromVolumes(&object);
    Collision::ShapeSet* set = object.shapeSet;
    Collision::ShapeSetResource* shared = set ? set->resource : nullptr;
    if (!shared) {
        object.flagWord &= ~ShapeFlags;
        return;
    }
    // The previous transform starts equal to the current one, so the set begins without any
    // apparent movement.
    set->previousTransform = object.worldTransform;
    const std::uint8_t count = shared->shapeCount;
    // On a mismatch the slot table is rebuilt as the identity and the alternatives are dropped: a
    // shared count of 3 gives indices 0, 1, 2.
    if (count != set->entryCount) {
        set->entryCount = set->entryCountCopy = count;
        set->thirdByte = 0;
        set->alternatives.clear();
        set->entryIndices.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            set->entryIndices[i] = i;
        set->alternativeMask = 0;
    }
    // Can only hold when the counts already agreed, as the rebuild above sizes the table to the
    // count.
    if (set->entryIndices.size() < count) {
        object.flagWord &= ~ShapeFlags;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t& index = set->entryIndices[i];
        // The masked value is written back through the reference, so 0x105 is stored as 5 and
        // passes, whereas 0x11 is 17 and fails.
        index &= 0xFFu;
        if (index > HighestShapeIndex) {
            object.flagWord &= ~ShapeFlags;
            return;
        }
    }
    // The set remembers that it holds its use, so initialising the object again does not count it
    // twice.
    if (!set->holdsResource) {
        ++shared->useCount;
        set->holdsResource = 1;
    }
}

} // namespace

// The results point into the children themselves. They dangle once a child is freed or its
// childTransforms vector reallocates, so this has to run again after such a change.
void ResolveChildTransforms(GameObject& object) {
    const std::size_t count = object.childTransformCount;
    // The list grows but never shrinks here; entries past the count keep their old values.
    object.resolvedChildren.resize(std::max(object.resolvedChildren.size(), count), nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        object.resolvedChildren[i] = nullptr;
        GameObject* child = i < object.childObjects.size() ? object.childObjects[i] : nullptr;
        if (!child)
            continue;
        // A slot without a bone index counts as 0. The signed cast turns a stored 0xFFFFFFFF into
        // -1, which selects the child's own world transform.
        const auto index =
            static_cast<std::int32_t>(i < object.childBoneIndices.size() ? object.childBoneIndices[i] : 0);
        if (index == -1) {
            object.resolvedChildren[i] = &child->worldTransform;
            continue;
        }
        // A child whose own children are objects keeps no transform list to index, so its slot
        // stays null.
        const bool plainTransforms =
            (child->flagWord & (Flags::Children | Flags::ChildObjects)) == Flags::Children;
        // The index is held against both the declared count and the real vector size: with 4
        // transforms, index 3 resolves and index 4 leaves null.
        if (plainTransforms && index >= 0 && static_cast<std::uint32_t>(index) < child->childTransformCount &&
            static_cast<std::size_t>(index) < child->childTransforms.size())
            object.resolvedChildren[i] = &child->childTransforms[static_cast<std::size_t>(index)];
    }
}

// Expects a set without groups or normals, because those are appended while the vertices are
// replaced. Only the object's scale is baked into the vertices; rotation and position are left
// out.
void FillTriangleSetFromMesh(TriangleSet& set, const GameObject& object, const Resource::MeshRecord& mesh) {
    set.kind = Collision::PartKind::Mesh;
    const Math::Transform::Value& m = object.worldTransform.matrix;
    const bool scaled = object.worldTransform.flags.hasScale != 0;
    const Math::Vec3 scale = scaled ? m.Scale() : Math::Vec3{1.0f, 1.0f, 1.0f};
    // The smaller of the declared count and the stored data wins: 10 declared vertices with 27
    // floats give 9.
    const std::size_t vertexCount =
        std::min(static_cast<std::size_t>(mesh.vertexCount), mesh.positions.size() / 3);
    set.vertices.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v)
        set.vertices[v] = {mesh.positions[3 * v] * scale.x, mesh.positions[3 * v + 1] * scale.y,
                           mesh.positions[3 * v + 2] * scale.z};

    // An upper bound used for reserving; groups cut short by the index array add fewer normals.
    std::size_t triangleCount = 0;
    for (const Resource::MeshElement& element : mesh.elements)
        triangleCount += element.indexCount / 3;
    set.faceNormals.reserve(triangleCount);
    set.groups.reserve(mesh.elements.size());

    const std::vector<std::uint16_t>& indices = mesh.positionIndices;
    for (std::size_t g = 0; g < mesh.elements.size(); ++g) {
        const Resource::MeshElement& element = mesh.elements[g];
        Collision::MeshGroup& group = set.groups.emplace_back();
        group.index = static_cast<std::uint16_t>(g);
        group.surfaceKey = element.material;
        const std::size_t triangles = element.indexCount / 3;
        group.triangles.reserve(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::size_t at = element.firstIndex + 3 * t;
            if (at + 3 > indices.size())
                break; // a range beyond the index array ends its group
            Collision::MeshTriangle& triangle = group.triangles.emplace_back();
            for (int k = 0; k < 3; ++k)
                triangle.vertices[k] = indices[at + static_cast<std::size_t>(k)];
            Math::Vec3 corners[3];
            // A corner whose index lies beyond the vertices is taken as the origin when the normal
            // is computed.
            for (int k = 0; k < 3; ++k)
                corners[k] =
                    triangle.vertices[k] < vertexCount ? set.vertices[triangle.vertices[k]] : Math::Vec3{};
            Math::Vec3 n = Math::Cross(corners[1] - corners[0], corners[2] - corners[0]);
            // A triangle without area has a zero cross product, and dividing by its length would
            // give NaN. Its zero normal is still appended, which keeps one normal per triangle in
            // group order.
            if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) {
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                n = {n.x / length, n.y / length, n.z / length};
            }
            set.faceNormals.push_back(n);
        }
    }
}

void InitializeLoadedObject(vur::ziz::WorldContainer* world, GameObject* object, std::int32_t resetAi,
                            std::int32_t addToWorld) {
    if (!object)
        return;
    GameObject& o = *object;
    // Comes before every other step, as they all follow the object's pointers.
    o.RebindAfterLoad();

    // Both bits are needed: plain child transforms are stored in the object itself and have
    // nothing to resolve.
    if ((o.flagWord & (Flags::Children | Flags::ChildObjects)) == (Flags::Children | Flags::ChildObjects))
        ResolveChildTransforms(o);

    if (o.flagWord & (Flags::TriangleSets | ShapeFlags)) {
        if (o.flagWord & Flags::TriangleSets) {
            // A missing or empty list is replaced by one built from the visual's mesh.
            if (o.collisionSet && o.collisionSet->partCount != 0)
                PrepareLoadedList(o, *o.collisionSet);
            else
                MakeListFromVisual(o);
        }
        if (o.flagWord & ShapeFlags)
            PrepareShapeSet(o);
    }

    if (o.flagWord & Flags::Animated)
        Animation::EnsureObjectAnimation(&o);
    // The object joins the world only after its collision flags are settled, so AddObject sees the
    // final outcome of the checks above.
    if (addToWorld != 0 && world)
        world->AddObject(&o, true);
    // Last, so that it acts on an object whose animation has been ensured and which is already in
    // the world if that was asked for.
    if (resetAi != 0)
        AI::ResetObjectAIAndAnimation(&o);
}

} // namespace Engine::World
