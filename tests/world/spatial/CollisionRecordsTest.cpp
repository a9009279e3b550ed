/*
 * Checks how objects share collision records and when those records are freed. The records are
 * owned by global registries reached through All(); objects and lists hold plain pointers, and use
 * counts on shape-set resources and parts tell how many holders remain. A copy adds a use, a
 * release gives it back, and the record leaves its registry with the last one. Template builds
 * such records by hand for several tests, while the others set up lists of their own. Checks on a
 * registry's size count whatever it holds, so they rely on no other records being present.
 */
#include "world/spatial/CollisionRecords.h"

#include "resources/GameResourceLoader.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectInitialisation.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace World = Engine::World;
namespace Collision = Engine::Collision;

// A template with a shape set on a shared resource and a collision set of three shared parts, the first
// with a source record; each part is used once by the template.
struct Template {
    // These pointers own nothing. Once the registries free the records they dangle and may only be
    // compared, not followed.
    GameObject* object;
    Collision::ShapeSetResource* shapeSet;
    std::vector<Collision::CollisionPart*> sets;
    World::TriangleSource* source;

    explicit Template(WorldBuilder& builder) {
        object = &builder.Object(0x200 | 0x100).Get();
        shapeSet = Collision::ShapeSetResources::All()
                       .emplace_back(std::make_unique<Collision::ShapeSetResource>())
                       .get();
        shapeSet->useCount = 1;
        auto instance = std::make_unique<Collision::ShapeSet>();
        instance->resource = shapeSet;
        instance->entryCount = instance->entryCountCopy = 2;
        instance->entryIndices = {3, 4};
        instance->keepPreviousTransform = 9;
        // Says that this instance is the one counted in the resource's useCount above; at 0 a
        // release leaves the count alone.
        instance->holdsResource = 1;
        object->shapeSet = Collision::ShapeSets::All().emplace_back(std::move(instance)).get();

        source = World::TriangleSources::All().emplace_back(std::make_unique<World::TriangleSource>()).get();
        source->useCount = 1;
        // Has to come before the loop, which fills the list that this call gives the object.
        World::NewTriangleSetList(object);
        for (int i = 0; i < 3; ++i) {
            sets.push_back(
                World::TriangleSets::All().emplace_back(std::make_unique<Collision::CollisionPart>()).get());
            sets.back()->useCount = 1;
            object->collisionSet->parts.push_back(sets.back());
        }
        sets[0]->source = source;
        object->collisionSet->partCount = 3;
        // A copy of a list with no mask set shows 255, so 7 tells a copied mask from a default
        // one.
        object->collisionSet->enableMask = 7;
    }
};

// Looks a record up by address and never reads it, so the question can still be asked after the
// record has been freed.
bool Holds(const auto& list, const auto* record) {
    for (const auto& owned : list)
        if (owned.get() == record)
            return true;
    return false;
}

TEST(CollisionRecords, SpawnedCopiesKeepTheSharedRecordsAfterTheTemplateGoes) {
    WorldBuilder builder(2);
    Template t(builder);
    GameObject& first = builder.Object();
    GameObject& second = builder.Object();
    for (GameObject* copy : {&first, &second}) {
        World::CopyShapeInstance(copy, t.object);
        World::CopyTriangleSetList(copy, t.object);
        EXPECT_EQ(copy->collisionResourceFlag, 1);
        // Each copy gets a ShapeSet of its own that points at the common resource, while the parts
        // in its list are the very same objects as the template's.
        EXPECT_NE(copy->shapeSet, t.object->shapeSet);
        EXPECT_EQ(copy->shapeSet->entryIndices, (std::vector<std::uint32_t>{3, 4}));
        EXPECT_EQ(copy->shapeSet->keepPreviousTransform, 9) << "copied in the third game";
        EXPECT_EQ(copy->collisionSet->enableMask, 7u);
        EXPECT_EQ(copy->collisionSet->parts, t.sets);
    }
    // One use for the template and one for each of the two copies make 3. The source hangs on a
    // part, which is shared and not duplicated, so its count stays at 1.
    EXPECT_EQ(t.shapeSet->useCount, 3);
    EXPECT_EQ(t.sets[2]->useCount, 3);
    EXPECT_EQ(t.source->useCount, 1u) << "source records are not counted by copies";

    // Two of the three holders let go, which leaves 3 - 2 = 1 use, so nothing shared may be freed
    // yet.
    for (GameObject* holder : {t.object, &first}) {
        World::ReleaseShapeInstance(holder);
        World::ReleaseTriangleSetList(holder);
    }
    EXPECT_TRUE(Holds(Collision::ShapeSetResources::All(), t.shapeSet));
    EXPECT_TRUE(Holds(World::TriangleSets::All(), t.sets[0]));
    EXPECT_EQ(t.sets[0]->useCount, 1);

    // The last holder takes everything along, including the source, which goes when the part that
    // refers to it is freed.
    World::ReleaseShapeInstance(&second);
    World::ReleaseTriangleSetList(&second);
    EXPECT_TRUE(Collision::ShapeSetResources::All().empty());
    EXPECT_TRUE(Collision::ShapeSets::All().empty());
    EXPECT_TRUE(World::TriangleSets::All().empty());
    EXPECT_TRUE(World::TriangleSources::All().empty());
    EXPECT_TRUE(World::TriangleSetLists::All().empty());
    EXPECT_EQ(second.shapeSet, nullptr);
    EXPECT_EQ(second.collisionSet, nullptr);
}

TEST(CollisionRecords, ASetThatNeverTookItsUseGivesNoneBack) {
    WorldBuilder builder;
    Template t(builder);
    // The template's preparation failed: its set points at the resource without a use of it.
    t.object->shapeSet->holdsResource = 0;
    t.shapeSet->useCount = 0;
    GameObject& copy = builder.Object();
    World::CopyShapeInstance(&copy, t.object);
    EXPECT_EQ(t.shapeSet->useCount, 1);

    // The remaining use belongs to the copy. Taking one off for the template would bring the count
    // to 0 and free the resource while the copy still points at it; holdsResource being 0 is what
    // prevents that.
    World::ReleaseShapeInstance(t.object);
    ASSERT_TRUE(Holds(Collision::ShapeSetResources::All(), t.shapeSet)) << "the copy still uses it";
    EXPECT_EQ(t.shapeSet->useCount, 1);
    EXPECT_EQ(copy.shapeSet->resource, t.shapeSet);
    World::ReleaseShapeInstance(&copy);
    EXPECT_TRUE(Collision::ShapeSetResources::All().empty());
    World::ReleaseTriangleSetList(t.object);
}

TEST(CollisionRecords, OnlyTheCountedSetsOfAListAreReleased) {
    WorldBuilder builder;
    Template t(builder);
    Collision::CollisionPart* extra[2];
    for (auto& set : extra) {
        set = World::TriangleSets::All().emplace_back(std::make_unique<Collision::CollisionPart>()).get();
        set->useCount = 1;
        // The vector grows to five entries while partCount stays at 3. The release goes by
        // partCount, so the two extra parts keep their use.
        t.object->collisionSet->parts.push_back(set);
    }
    World::ReleaseTriangleSetList(t.object);
    EXPECT_EQ(World::TriangleSets::All().size(), 2u);
    EXPECT_EQ(extra[0]->useCount, 1);
    World::ReleaseTriangleSetList(t.object); // a second release finds no list
    EXPECT_EQ(World::TriangleSets::All().size(), 2u);
}

TEST(CollisionRecords, ACopyOfAnEmptyListIsEmpty) {
    WorldBuilder builder(0);
    GameObject& source = builder.Object();
    World::NewTriangleSetList(&source);
    // Four null entries with a partCount of 0: the copy has to go by the count and not by the size
    // of the vector.
    source.collisionSet->parts.resize(4, nullptr);
    GameObject& copy = builder.Object();
    World::CopyTriangleSetList(&copy, &source);
    EXPECT_EQ(copy.collisionSet->partCount, 0);
    EXPECT_EQ(copy.collisionSet->enableMask, 255u);
    EXPECT_TRUE(copy.collisionSet->parts.empty());
    EXPECT_EQ(World::TriangleSetLists::All().size(), 2u);
}

TEST(CollisionRecords, FreedRecordsLeaveTheLoadersCache) {
    WorldBuilder builder;
    auto* loader = Engine::Resource::CreateLoader(nullptr);
    // Instance() yields a reference to the global pointer, so assigning through it replaces the
    // loader for all code that asks for it.
    auto*& global = Engine::Resource::GameResourceLoader::Instance();
    auto* saved = global;
    global = loader;
    Template t(builder);
    loader->Register(0x100, t.shapeSet);
    loader->Register(0x200, t.sets[1]);
    loader->Register(0x300, t.object->collisionSet);
    World::ReleaseShapeInstance(t.object);
    World::ReleaseTriangleSetList(t.object);
    // Each record had a single use, so the releases free it. A cache entry left behind would hand
    // out a dead pointer at the next request for its key.
    EXPECT_FALSE(loader->FindLoaded(0x100));
    EXPECT_FALSE(loader->FindLoaded(0x200));
    EXPECT_FALSE(loader->FindLoaded(0x300));
    // The global is put back before the loader is destroyed, so that it never points at a dead
    // one. An ASSERT failing above would return early and skip both steps, whereas an EXPECT goes
    // on.
    global = saved;
    Engine::Resource::DestroyLoader(loader);
}

// Objects loaded with the same list key share the loader's one list: each counts its uses when it is
// prepared, and the list goes with the last of them, not the first.
TEST(CollisionRecords, AListSharedByLoadedObjectsGoesWithItsLastHolder) {
    WorldBuilder builder;
    Collision::CollisionSet* list =
        World::TriangleSetLists::All().emplace_back(std::make_unique<Collision::CollisionSet>()).get();
    Collision::CollisionPart* part =
        World::TriangleSets::All().emplace_back(std::make_unique<Collision::CollisionPart>()).get();
    part->kind = 1;
    list->partCount = 1;
    list->parts = {part};
    GameObject* holders[2];
    for (GameObject*& o : holders) {
        o = &builder.Object(0x100 | vur::ziz::ObjectFlags::Behaviour).Get();
        o->collisionSet = list; // what the loader's cache hands every request for the key
        // Preparing an object takes one use of the shared part, which makes 2 after both, and must
        // leave the common list in place instead of giving each object its own.
        World::InitializeLoadedObject(&builder.World(), o, 0, 1);
        ASSERT_EQ(o->collisionSet, list);
    }
    EXPECT_EQ(part->useCount, 2);

    // The object leaves the world before it is destroyed. Only its own use goes, 2 - 1 = 1, and
    // the other holder's pointer stays valid.
    builder.World().RemoveObject(holders[0]);
    World::DestroyObject(holders[0], 0);
    ASSERT_TRUE(Holds(World::TriangleSetLists::All(), list)) << "the second object still holds it";
    EXPECT_EQ(part->useCount, 1);
    EXPECT_EQ(holders[1]->collisionSet, list);

    builder.World().RemoveObject(holders[1]);
    World::DestroyObject(holders[1], 0);
    EXPECT_FALSE(Holds(World::TriangleSetLists::All(), list));
    EXPECT_TRUE(World::TriangleSets::All().empty());
}

// A loaded list whose part is missing is unusable for every object that names it: each drops it, and
// it stays for the world unload instead of being freed under the others.
TEST(CollisionRecords, AnUnusableLoadedListIsDroppedByEachHolder) {
    WorldBuilder builder;
    Collision::CollisionSet* list =
        World::TriangleSetLists::All().emplace_back(std::make_unique<Collision::CollisionSet>()).get();
    list->partCount = 1;
    // The count promises one part but the entry is null, which is what makes the list unusable.
    list->parts = {nullptr};
    for (int i = 0; i < 2; ++i) {
        GameObject& o = builder.Object(0x100).Get();
        o.collisionSet = list;
        World::InitializeLoadedObject(&builder.World(), &o, 0, 1);
        EXPECT_EQ(o.collisionSet, nullptr);
        EXPECT_EQ(o.flagWord & 0x100u, 0u);
        // This has to be an ASSERT: the next pass hands the same list to another object, which
        // would read freed memory if the list were gone.
        ASSERT_TRUE(Holds(World::TriangleSetLists::All(), list));
    }
}

} // namespace
