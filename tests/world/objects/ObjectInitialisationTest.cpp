/*
 * Drives InitializeLoadedObject over objects put into the state a loader leaves them in, then
 * reads back what it filled in, counted or dropped. Each test sets up its own WorldBuilder, writes
 * raw fields on the object, makes the call and checks the object together with the shared records
 * it points at. Those records belong to global lists such as TriangleSets and TriangleSetLists,
 * while objects hold plain pointers and use counts. A list or shape set that fails its check costs
 * the object its flag and takes no uses.
 */
#include "world/objects/ObjectInitialisation.h"

#include "resources/GraphicObjects.h"
#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/spatial/CollisionRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Engine::Collision::CollisionPart;
using Engine::Collision::Vec3;
using Karnwick::Testing::MeshBuilder;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace World = Engine::World;
namespace Flags = vur::ziz::ObjectFlags;

// Both bits are tested as one mask, so a comparison with the whole value fails when just one of
// them is set.
constexpr std::uint32_t ChildFlags = Flags::Children | Flags::ChildObjects;

// Compares addresses and never reads through the record, so a list can still be looked up after
// the object has let go of it.
bool OwnedBy(const auto& list, const auto* record) {
    return std::any_of(list.begin(), list.end(), [&](const auto& owned) { return owned.get() == record; });
}

// An index of -1 names the child's own world transform, and an index from 0 up names an entry of
// its childTransforms. Anything that can't be resolved must end as null.
TEST(InitializeLoadedObject, ChildObjectsPointAtTheTransformsTheirIndicesName) {
    WorldBuilder builder;
    GameObject& plain = builder.Object().At(3, 0, 0);
    GameObject& withTransforms = builder.Object();
    // Two transforms make index 1 the last valid one and index 2 the first beyond the end, which
    // are the two sides of the range check below.
    withTransforms.SetChildTransformCount(2, false);
    GameObject& withObjects = builder.Object();
    withObjects.SetChildTransformCount(2, true);

    GameObject& owner = builder.Object();
    // Six slots, one for each row of the table below; a new row needs a larger count here.
    owner.SetChildTransformCount(6, true);
    ASSERT_EQ(owner.flagWord & ChildFlags, ChildFlags);
    const struct {
        GameObject* child;
        std::int32_t index;
        const World::TransformValue* expected;
    } cases[] = {
        {&plain, -1, &plain.worldTransform},
        {&withTransforms, 1, &withTransforms.childTransforms[1]},
        {&withTransforms, 2, nullptr}, // beyond the child's transforms
        {&withObjects, 0, nullptr},    // a child that names objects has no transforms to point at
        {&withObjects, -1, &withObjects.worldTransform},
        {nullptr, -1, nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        owner.childObjects[i] = cases[i].child;
        // The field is unsigned, so -1 is stored as 0xFFFFFFFF and has to be recognised in that
        // form.
        owner.childBoneIndices[i] = static_cast<std::uint32_t>(cases[i].index);
        // A valid but wrong pointer is planted so that a null result proves the slot was written
        // and not merely skipped.
        owner.resolvedChildren[i] = &owner.worldTransform; // stale
    }
    World::InitializeLoadedObject(&builder.World(), &owner, 0, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(owner.resolvedChildren[i], cases[i].expected) << "child " << i;
}

// An object whose loaded list holds these sets, as the loader leaves it (no uses taken yet).
GameObject& WithLoadedList(WorldBuilder& builder, std::vector<CollisionPart*> sets) {
    GameObject& object = builder.Object(Flags::TriangleSets);
    // This has to come first, as the two writes below go through the collisionSet it provides.
    World::NewTriangleSetList(&object);
    object.collisionSet->parts = sets;
    // The count is a byte, so the list can describe at most 255 sets. Null entries are counted
    // too, which the test of a missing set relies on.
    object.collisionSet->partCount = static_cast<std::uint8_t>(sets.size());
    return object;
}

TEST(InitializeLoadedObject, LoadedSetsAreUsedLinkedAndTheFirstMeshIsSplitIntoCells) {
    WorldBuilder builder;
    CollisionPart& mesh = MeshBuilder().Terrain({0, 0, 0}, {20, 20, 0}, 8, 1.0f).Build();
    // No expected neighbour is 7, so the 1 and -1 checked later can only come from the
    // initialisation.
    for (auto& t : mesh.groups[0].triangles)
        std::fill(std::begin(t.neighbours), std::end(t.neighbours), std::int16_t{7});
    // With no cells and no uses the mesh looks like a set that no object has taken yet, which is
    // the state that makes the first use build and count.
    mesh.cells.clear();
    mesh.useCount = 0;
    World::TriangleSource& source =
        *World::TriangleSources::All().emplace_back(std::make_unique<World::TriangleSource>());
    // The mesh keeps a plain pointer; the source itself is owned by the global list it was just
    // added to.
    mesh.source = &source;
    CollisionPart& box = Karnwick::Testing::BoxPart({-1, -1, -1}, {1, 1, 1});

    GameObject& first = WithLoadedList(builder, {&mesh, &box});
    World::InitializeLoadedObject(&builder.World(), &first, 0, 0);
    EXPECT_EQ(mesh.useCount, 1);
    EXPECT_EQ(source.useCount, 1u) << "the first use of the set takes a use of its source";
    EXPECT_EQ(box.useCount, 1);
    EXPECT_EQ(mesh.groups[0].triangles[0].neighbours[1], 1) << "neighbours built";
    EXPECT_EQ(mesh.groups[0].triangles[0].neighbours[0], -1) << "an edge on the border";
    EXPECT_FALSE(mesh.cells.empty()) << "128 triangles over 20 units get cells";
    EXPECT_TRUE(mesh.flags & World::CellsBuilt);

    // A second object of the same sets takes further uses; the cells stay.
    const std::size_t cells = mesh.cells.size();
    GameObject& second = WithLoadedList(builder, {&mesh});
    World::InitializeLoadedObject(&builder.World(), &second, 0, 0);
    // The mesh counts objects, 1 and then 2, while its source counts sets in use and so stays at
    // 1.
    EXPECT_EQ(mesh.useCount, 2);
    EXPECT_EQ(source.useCount, 1u);
    EXPECT_EQ(mesh.cells.size(), cells);
}

TEST(InitializeLoadedObject, AListWithAMissingSetIsDropped) {
    WorldBuilder builder;
    CollisionPart& box = Karnwick::Testing::BoxPart({-1, -1, -1}, {1, 1, 1});
    // The good set stands before the missing one, so taking uses while walking the list would
    // already have raised the box's count when the null is met.
    GameObject& object = WithLoadedList(builder, {&box, nullptr});
    // Kept before the call, because the object's own pointer is null afterwards.
    const World::TriangleSetList* list = object.collisionSet;
    World::InitializeLoadedObject(&builder.World(), &object, 0, 0);
    EXPECT_EQ(object.flagWord & Flags::TriangleSets, 0u);
    EXPECT_EQ(object.collisionSet, nullptr);
    EXPECT_TRUE(OwnedBy(World::TriangleSetLists::All(), list))
        << "other objects loaded with its key may hold it: it stays for the world unload";
    EXPECT_TRUE(OwnedBy(World::TriangleSets::All(), &box)) << "the sets stay with their owning list";
    EXPECT_EQ(box.useCount, 0) << "no use is taken of a list the object drops";
}

TEST(InitializeLoadedObject, AnObjectWithoutSetsGetsOneFromItsVisualMesh) {
    WorldBuilder builder;
    GameObject& object = builder.Object(Flags::TriangleSets | Karnwick::Testing::ShownObject).Scale(2, 3, 1);
    // Eleven indices over five vertices: (0, 1, 2) and (2, 1, 3) form a unit square, (4, 4, 4) has
    // no area, and 0, 1 are left over.
    Engine::Resource::MeshRecord& mesh = Karnwick::Testing::GiveVisualMesh(
        object, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}}, {0, 1, 2, 2, 1, 3, 4, 4, 4, 0, 1});
    // Each element gives a key, a first index and an index count. The count of 5 yields 5 / 3 = 1
    // triangle, and the remainder is ignored.
    mesh.elements = {{11, 0, 6}, {12, 6, 5}}; // the second range holds one triangle and two spare indices
    World::InitializeLoadedObject(&builder.World(), &object, 0, 0);

    ASSERT_NE(object.collisionSet, nullptr);
    ASSERT_EQ(object.collisionSet->partCount, 1);
    const CollisionPart& set = *object.collisionSet->parts[0];
    EXPECT_TRUE(OwnedBy(World::TriangleSets::All(), &set));
    EXPECT_EQ(set.useCount, 1);
    EXPECT_EQ(set.kind, Engine::Collision::PartKind::Mesh);
    ASSERT_EQ(set.vertices.size(), 5u);
    // The object's scale is baked into the vertices: (1, 1, 0) times (2, 3, 1) gives (2, 3, 0).
    EXPECT_EQ(set.vertices[3].x, 2.0f);
    EXPECT_EQ(set.vertices[3].y, 3.0f);
    EXPECT_EQ(set.vertices[4].z, 5.0f);
    ASSERT_EQ(set.groups.size(), 2u);
    EXPECT_EQ(set.groups[1].index, 1u);
    EXPECT_EQ(set.groups[1].surfaceKey, 12u);
    EXPECT_EQ(set.groups[0].triangles.size(), 2u);
    EXPECT_EQ(set.groups[1].triangles.size(), 1u);
    // Normals run on across the groups, so 0 and 1 belong to the first group and 2 to the single
    // triangle of the second.
    ASSERT_EQ(set.faceNormals.size(), 3u);
    EXPECT_FLOAT_EQ(set.faceNormals[0].z, 1.0f) << "unit normals";
    EXPECT_FLOAT_EQ(set.faceNormals[1].z, 1.0f);
    // The cross product of (4, 4, 4) has length zero, and dividing by that length would give NaN
    // instead of zeros.
    EXPECT_EQ(set.faceNormals[2].x, 0.0f) << "a degenerate triangle keeps a zero normal";
    EXPECT_EQ(set.faceNormals[2].z, 0.0f);
    EXPECT_FALSE(std::isnan(set.faceNormals[2].y));
    // Triangles (0, 1, 2) and (2, 1, 3) share the edge between vertices 1 and 2.
    EXPECT_EQ(set.groups[0].triangles[0].neighbours[2], 1) << "neighbours built";

    GameObject& bare = builder.Object(Flags::TriangleSets);
    World::InitializeLoadedObject(&builder.World(), &bare, 0, 0);
    ASSERT_NE(bare.collisionSet, nullptr);
    EXPECT_EQ(bare.collisionSet->partCount, 1) << "without a mesh the set stays empty";
    EXPECT_TRUE(bare.collisionSet->parts[0]->vertices.empty());
}

// A table is accepted when it covers all three shapes and the low byte of each entry is at most
// 16. An accepted set takes one more use of its resource, from 1 to 2; a refused one leaves the
// count at 1 and clears the flag.
TEST(InitializeLoadedObject, TheShapeSetFollowsItsSharedShapeCountAndChecksItsSlotTable) {
    WorldBuilder builder;
    using Karnwick::Testing::SphereShape;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> table; // null: the table follows the shape count
        std::uint8_t entryCount;
        std::uint32_t expectedFlags;
        std::uint16_t expectedUses;
    };
    const Case cases[] = {
        {"count changed", {}, 0, Flags::ShapeInstance, 2},
        {"table of low bytes", {0x102, 0x201, 0}, 3, Flags::ShapeInstance, 2},
        {"entry 16", {16, 1, 0}, 3, Flags::ShapeInstance, 2},
        {"entry 17", {0, 17, 0}, 3, 0, 1},
        {"short table", {0, 1}, 3, 0, 1},
    };
    for (const Case& c : cases) {
        GameObject& object = builder.Object(Flags::ShapeInstance).At(4, 5, 6);
        Engine::Collision::ShapeSet& set = Karnwick::Testing::GiveShapes(
            object, {SphereShape({0, 0, 0}, 1), SphereShape({0, 0, 0}, 1), SphereShape({0, 0, 0}, 1)});
        // A count of 0 differs from the three shapes given, which forces a rebuild; a count of 3
        // agrees, so the table is kept and checked.
        set.entryCount = set.entryCountCopy = c.entryCount;
        set.entryIndices = c.table;
        // One alternative is planted to tell the two paths apart: a rebuilt table discards it, a
        // kept table leaves it.
        set.alternatives.resize(1);
        World::InitializeLoadedObject(&builder.World(), &object, 0, 0);
        EXPECT_EQ(object.flagWord & 0x600u, c.expectedFlags) << c.name;
        EXPECT_EQ(object.shapeSet, &set) << c.name << ": the object keeps its set";
        EXPECT_EQ(set.resource->useCount, c.expectedUses) << c.name;
        // Checked for refused tables as well, so the previous transform is taken from the object
        // whatever the outcome.
        EXPECT_EQ(set.previousTransform.matrix.Translation().y, 5.0f) << c.name;
        if (c.table.empty()) {
            EXPECT_EQ(set.entryIndices, (std::vector<std::uint32_t>{0, 1, 2})) << c.name;
            EXPECT_EQ(set.entryCountCopy, 3) << c.name;
            EXPECT_TRUE(set.alternatives.empty()) << c.name;
        } else if (c.expectedFlags) {
            // Entry 0x102 is 258 as stored and passes only once it is cut to its low byte, 2.
            EXPECT_LE(set.entryIndices[0], 16u) << c.name;
            EXPECT_EQ(set.alternatives.size(), 1u) << c.name;
        }
    }

    GameObject& none = builder.Object(Flags::ShapeInstanceB);
    World::InitializeLoadedObject(&builder.World(), &none, 0, 0);
    EXPECT_EQ(none.flagWord & 0x600u, 0u) << "no shape set";
}

// The last argument decides whether the object is listed in the world; the other tests pass 0 and
// look at the object alone.
TEST(InitializeLoadedObject, EntersTheWorldOnlyWhenAsked) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    GameObject& kept = builder.Object(0x2000);
    GameObject& added = builder.Object(0x2000);
    World::InitializeLoadedObject(&world, &kept, 0, 0);
    World::InitializeLoadedObject(&world, &added, 0, 1);
    EXPECT_FALSE(World::ListHolds(world.objects, &kept));
    EXPECT_TRUE(World::ListHolds(world.objects, &added));
    world.AddObject(&kept, false);
    EXPECT_FALSE(World::ListHolds(world.objects, &kept)) << "registration adds without entering";
}

} // namespace
