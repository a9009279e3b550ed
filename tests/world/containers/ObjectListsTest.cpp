/*
 * Checks how a world files its objects: one list holds what is in the world, another what is
 * listed, and further lists are chosen by flag word bits, modifier flags and drawability. An entry
 * pairs an object pointer with a value and may be empty or tagged, so contents are compared
 * through Valid, which keeps the order, or asked for through ListHolds. Objects come from
 * WorldBuilder; Enter brings them into its world, and tests that must set up modifiers or a visual
 * first leave Enter out and call AddObject themselves. The other tests follow objects out of the
 * lists again and cover sorting, compacting and moving between worlds.
 */
#include "world/containers/ObjectLists.h"

#include "render/MaterialAnimation.h"
#include "render/ObjectVisual.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GraphicTrees.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
using vur::ziz::ObjectList;
using vur::ziz::WorldContainer;
namespace World = Engine::World;

// Walks the list in order and keeps the objects of valid entries, so that order can be compared
// without empty or tagged entries getting in the way.
std::vector<GameObject*> Valid(const ObjectList& list) {
    std::vector<GameObject*> objects;
    for (const vur::ziz::ObjectEntry& e : list)
        if (e.IsValid())
            objects.push_back(e.object);
    return objects;
}

TEST(ObjectLists, AnObjectEntersEachListOnce) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    GameObject& object = builder.Object(0x2000 | 0x20 | 0x4).Enter();
    // Enter has already added and listed the object, so both calls are repeats and must not create
    // a second entry anywhere.
    world.AddObject(&object, true);
    world.ListObject(&object);
    EXPECT_EQ(Valid(world.objects).size(), 1u);
    EXPECT_EQ(Valid(world.listedObjects).size(), 1u);
    EXPECT_EQ(Valid(world.aiList).size(), 1u);
    EXPECT_EQ(Valid(world.dynamicsList).size(), 1u);
    // A new entry in the AI list marks it as unsorted until SortAiList runs.
    EXPECT_EQ(world.aiListUnsorted, 1u);
    EXPECT_EQ(object.headerFlags & 0x04, 0x04);
    EXPECT_EQ(world.aiList[0].value, object.flagWord) << "category entries keep the listed flag word";
}

// Which category lists an object joins follows its flag word bit by bit.
TEST(ObjectLists, CategoryListsFollowTheFlagWord) {
    const struct {
        std::uint32_t flag;
        ObjectList WorldContainer::*list;
    } cases[] = {
        {0x2, &WorldContainer::animatedList},    {0x4, &WorldContainer::dynamicsList},
        {0x20, &WorldContainer::aiList},         {0x100, &WorldContainer::triangleSetList},
        {0x200, &WorldContainer::shapeList},     {0x400, &WorldContainer::shapeListB},
        {0x2000000, &WorldContainer::modelList}, {0x400000, &WorldContainer::attachedList},
    };
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    for (const auto& c : cases) {
        GameObject& object = builder.Object(c.flag).Enter();
        // Each object carries a single flag, so it must be found in that flag's list and be
        // missing from the other seven.
        for (const auto& other : cases)
            EXPECT_EQ(World::ListHolds(world.*other.list, &object), other.flag == c.flag)
                << std::hex << c.flag;
        // Unlisting empties the category list again, so the next round starts without this object.
        world.UnlistObject(&object);
        EXPECT_FALSE(World::ListHolds(world.*c.list, &object));
        EXPECT_FALSE(World::ListHolds(world.listedObjects, &object));
    }
}

TEST(ObjectLists, PartObjectsExcludedAndRemovedObjectsAreNotListed) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    // The flag 0x1 makes this a part object. It still enters the world's object list, but 0x20
    // does not get it listed and 0x4000 with 0x1000 does not get it drawn.
    GameObject& part = builder.Object(0x1 | 0x20 | 0x4000 | 0x1000).Enter();
    EXPECT_TRUE(World::ListHolds(world.objects, &part));
    EXPECT_TRUE(Valid(world.listedObjects).empty());
    EXPECT_TRUE(Valid(world.drawList).empty());
    EXPECT_EQ(part.state.listed, 0);
    // State bits 26 and 22 each keep an object off the lists, although flag 0x20 would otherwise
    // put it in the AI list.
    GameObject& excluded = builder.Object(0x20).State(1u << 26).Enter();
    GameObject& removed = builder.Object(0x20).State(1u << 22).Enter();
    EXPECT_EQ(excluded.state.listed, 0);
    EXPECT_EQ(removed.state.listed, 0);
    EXPECT_TRUE(Valid(world.aiList).empty());
}

TEST(ObjectLists, ModifierListsFollowTheModifierFlags) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    // The modifiers are attached before the object joins the world, because AddObject picks the
    // modifier lists from the flags it finds then.
    auto withModifiers = [&](std::vector<std::uint32_t> flags) -> GameObject& {
        GameObject& object = builder.Object(0x2000);
        for (std::uint32_t f : flags) {
            object.modifiers.push_back(new World::Components::Modifier());
            object.modifiers.back()->flags = f;
        }
        return object;
    };
    // With both flags present 0x8000000 decides: the object goes to list B alone and not to list A
    // as well.
    GameObject& both = withModifiers({0x4000000, 0x8000000});
    GameObject& onlyA = withModifiers({0x4000000});
    world.AddObject(&both, true);
    world.AddObject(&onlyA, true);
    EXPECT_EQ(Valid(world.modifierListB), std::vector<GameObject*>{&both});
    EXPECT_EQ(Valid(world.modifierListA), std::vector<GameObject*>{&onlyA});
    // Modifier list entries carry 0, unlike category entries, which carry the flag word.
    EXPECT_EQ(world.modifierListA[0].value, 0u);
}

// Attached objects whose parent chain reaches a part object join the current world's part-attached
// list; a chain that loops ends the walk.
TEST(ObjectLists, ThePartAttachedWalkStopsAtAParentCycle) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    // The part object sits two steps up, attached to middle to owner, so looking at the direct
    // parent alone would miss it.
    GameObject& owner = builder.Object(0x1);
    GameObject& middle = builder.Object(0x400000).Parent(owner);
    GameObject& attached = builder.Object(0x400000).Parent(middle).Enter();
    EXPECT_EQ(Valid(world.partAttachedList), std::vector<GameObject*>{&attached});

    GameObject& a = builder.Object(0x400000);
    GameObject& b = builder.Object(0x400000).Parent(a);
    // Closes the loop a to b to a. It takes a second builder on `a`, since `b` did not exist when
    // `a` was made.
    Karnwick::Testing::ObjectBuilder(world, a).Parent(b);
    GameObject& looped = builder.Object(0x400000).Parent(a).Enter();
    // The loop only ends the search for a part object. The object is still listed and still joins
    // the attached list.
    EXPECT_EQ(looped.state.listed, 1);
    EXPECT_FALSE(World::ListHolds(world.partAttachedList, &looped));
    EXPECT_TRUE(World::ListHolds(world.attachedList, &looped));

    // The shortest loop there is: an object that is its own parent.
    GameObject& self = builder.Object(0x400000);
    Karnwick::Testing::ObjectBuilder(world, self).Parent(self).Enter();
    EXPECT_FALSE(World::ListHolds(world.partAttachedList, &self));
}

// Two meshes of equal rank: the larger instance count draws first; types order before that.
TEST(ObjectLists, DrawOrderComparesTypesRanksAndInstanceCounts) {
    WorldBuilder builder;
    auto& lists = Engine::Resource::GraphicObjects();
    // The global lists own the record through a unique_ptr, so the raw pointer stays good when
    // more meshes are added.
    auto mesh = [&](std::int32_t vertices) {
        auto* m = lists.meshes.emplace_back(std::make_unique<Engine::Resource::MeshRecord>()).get();
        m->vertexCount = vertices;
        return m;
    };
    Engine::Render::Material* plain = Engine::Render::MaterialAnimation::NewMaterial(0);
    Engine::Render::Material* decal = Engine::Render::MaterialAnimation::NewMaterial(0);
    decal->renderFlags = 0x40; // trait 3
    auto drawable = [&](Engine::Resource::GraphicObject* type,
                        Engine::Resource::GraphicObject* material) -> GameObject& {
        // Not entered yet: the trees must be in place before AddObject sorts the object into the
        // draw list.
        GameObject& o = builder.Object(0x1000 | 0x4000);
        o.visual->graphicTree = type;
        o.visual->materialTree = material;
        return o;
    };
    GameObject& small = drawable(mesh(10), plain);
    GameObject& large = drawable(mesh(20), plain);
    GameObject& decalMesh = drawable(mesh(30), decal);
    auto* levels = lists.levels.emplace_back(std::make_unique<Engine::Resource::LevelNode>()).get();
    GameObject& lod = drawable(levels, nullptr);
    GameObject& noMaterial = drawable(mesh(40), nullptr);
    // Lacks the 0x1000 that the drawable objects have, and so has to sort behind them.
    GameObject& invisible = builder.Object(0x4000);

    // A result of -1 means the first argument is drawn earlier. These two share type and material
    // and differ only in vertex count, 20 against 10, and the higher count goes first.
    EXPECT_EQ(World::CompareDrawOrder(&large, &small), -1);
    EXPECT_EQ(World::CompareDrawOrder(&small, &large), 1);
    EXPECT_EQ(World::CompareDrawOrder(&small, &small), 0);
    EXPECT_EQ(World::CompareDrawOrder(&small, &decalMesh), -1) << "rank 0 before rank 5";
    EXPECT_EQ(World::CompareDrawOrder(&decalMesh, &lod), -1) << "type 1 before type 8";
    // Of two meshes, the one without a material goes last, even with 40 vertices against 10.
    EXPECT_EQ(World::CompareDrawOrder(&noMaterial, &small), 1);
    EXPECT_EQ(World::CompareDrawOrder(&small, &noMaterial), -1);
    EXPECT_EQ(World::CompareDrawOrder(&invisible, &small), 1);
    // Null sorts behind any object here, so an entry without an object would end up at the back.
    EXPECT_EQ(World::CompareDrawOrder(&small, nullptr), -1);

    WorldContainer& world = builder.World();
    // Added out of order on purpose. The level node has the later type and goes last, the decal's
    // rank 5 puts it behind the plain meshes, and 20 vertices come before 10.
    for (GameObject* o : {&small, &lod, &decalMesh, &large})
        world.AddObject(o, true);
    EXPECT_EQ(Valid(world.drawList), (std::vector<GameObject*>{&large, &small, &decalMesh, &lod}));
    // Taking one object out must leave the order of the others as it was.
    world.UnlistFromDrawing(&small);
    EXPECT_EQ(Valid(world.drawList), (std::vector<GameObject*>{&large, &decalMesh, &lod}));
    EXPECT_EQ(small.state.drawn, 0);
}

TEST(ObjectLists, HiddenObjectsStayOutOfTheDrawLists) {
    WorldBuilder builder;
    GameObject& hidden = builder.Object(0x1000 | 0x4000 | 0x10).State(1u << 21);
    // Starts at a value other than 0 to show that AddObject resets the draw state of a hidden
    // object and does not merely leave it alone.
    hidden.bytes.drawState = 3;
    builder.World().AddObject(&hidden, true);
    EXPECT_EQ(hidden.bytes.drawState, 0);
    EXPECT_EQ(hidden.state.drawn, 0);
    EXPECT_TRUE(builder.World().lightList.empty());
}

TEST(ObjectLists, RemovingFromAnotherWorldTouchesOnlyItsObjectList) {
    WorldBuilder builder;
    WorldContainer& other = builder.OtherWorld();
    GameObject& object = builder.Object(0x20 | 0x4000 | 0x1000).Enter();
    // The object is now in the object lists of both worlds, but its category entries belong to the
    // builder's own world.
    other.EnterObject(&object);
    // Only the entry in this world's object list goes. The listed and removed states speak for the
    // other world, where the object is still in use, and must not change.
    other.RemoveObject(&object);
    EXPECT_FALSE(World::ListHolds(other.objects, &object));
    EXPECT_EQ(object.state.listed, 1);
    EXPECT_EQ(object.state.removed, 0);
    EXPECT_TRUE(World::ListHolds(builder.World().aiList, &object));
}

TEST(ObjectLists, AnObjectHeldByTwoWorldsKeepsItsBytesWhenTheSuperWorldLetsGo) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    GameObject& shared = builder.Object(0x20 | 0x4000 | 0x1000).Enter();
    GameObject& single = builder.Object(0x20 | 0x4000 | 0x1000).Enter();
    // Says that a second world holds the object too, so the super world may not clear its listed
    // and drawn states.
    shared.bytes.worldCount = 2;
    for (GameObject* o : {&shared, &single})
        world.RemoveObject(o);
    EXPECT_EQ(shared.state.listed, 1);
    EXPECT_EQ(shared.state.drawn, 1);
    EXPECT_EQ(single.state.listed, 0);
    EXPECT_EQ(single.state.drawn, 0);
    // What both have in common: they are marked removed and hidden and are gone from the lists.
    // For the shared object, a listed state of 1 therefore does not prove that this world still
    // has an entry for it.
    for (GameObject* o : {&shared, &single}) {
        EXPECT_EQ(o->state.removed, 1);
        EXPECT_EQ(o->state.hidden, 1);
        EXPECT_FALSE(World::ListHolds(world.objects, o));
        EXPECT_FALSE(World::ListHolds(world.aiList, o));
        EXPECT_FALSE(World::ListHolds(world.drawList, o));
    }
}

TEST(ObjectLists, RemovingAParentDetachesItsChildren) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    GameObject& parent = builder.Object(0x2000).Enter();
    GameObject& child = builder.Object(0x400000).Parent(parent).Enter();
    // The parent carries this bit while it has an attached child.
    EXPECT_TRUE(parent.stateWord & 0x40);
    // The child outlives its parent's removal, so the attached flag, both parent pointers and the
    // attached list entry must all go, or it would keep following an object that has left the
    // world.
    world.RemoveObject(&parent);
    EXPECT_EQ(child.flagWord & 0x400000, 0u);
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.attachParent, nullptr);
    EXPECT_FALSE(World::ListHolds(world.attachedList, &child));
    EXPECT_EQ(child.localTransform.matrix.m[0][0], 1.0f);
}

// The sort places entries by their priority byte; the entries it moves keep the mark until the next sort.
TEST(ObjectLists, TheAiListSortsByPriorityAndMarksWhatItMoves) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    std::vector<GameObject*> objects;
    for (std::uint8_t priority : {5, 1, 5, 0, 3})
        objects.push_back(&builder.Object(0x20).Priority(priority).Enter().Get());
    // An empty entry among five valid ones is more than a tenth, so the sort drops it before it
    // places anything.
    world.aiList.insert(world.aiList.begin() + 2, vur::ziz::ObjectEntry{});
    // Compacted, the priorities read 5, 1, 5, 0, 3 and must become 0, 1, 3, 5, 5. Only the 1 at
    // index 1 already stands where it belongs.
    world.SortAiList();
    ASSERT_EQ(world.aiList.size(), 5u) << "compacted first";
    std::vector<int> priorities;
    for (const auto& e : world.aiList)
        priorities.push_back(e.object->behaviour.priority);
    EXPECT_EQ(priorities, (std::vector<int>{0, 1, 3, 5, 5}));
    // Only the entry that already stood in its bucket's place stayed unmarked.
    for (const auto& e : world.aiList)
        EXPECT_EQ((e.value & World::SortedMark) != 0, e.object->behaviour.priority != 1);

    // A newcomer with the lowest priority goes first; the marked entries are carried along.
    GameObject& early = builder.Object(0x20).Priority(0).Enter();
    world.SortAiList();
    EXPECT_EQ(world.aiList.size(), 6u);
    // Two entries have priority 0 now, so this checks the priority at the front and not which of
    // the two objects got there.
    EXPECT_EQ(world.aiList[0].object->behaviour.priority, 0);
    EXPECT_TRUE(World::ListHolds(world.aiList, &early));
}

// Every sort places every entry by its priority now: marks of an earlier sort, or flag 0x40000000 in the
// word an object was listed with (the same bit), do not make an entry count as placed.
TEST(ObjectLists, ASecondSortOrdersByTheChangedPriorities) {
    const auto order = [](const WorldContainer& world) {
        std::vector<const GameObject*> objects;
        for (const auto& e : world.aiList)
            objects.push_back(e.object);
        return objects;
    };
    {
        WorldBuilder builder;
        WorldContainer& world = builder.World();
        GameObject& a = builder.Object(0x20).Priority(2).Enter();
        GameObject& b = builder.Object(0x20).Priority(1).Enter();
        // Both entries change places here, so both carry the mark when the next sort runs. That
        // sort must still move them once `b` goes from 1 to 3.
        world.SortAiList();
        ASSERT_EQ(order(world), (std::vector<const GameObject*>{&b, &a}));
        b.behaviour.priority = 3;
        world.SortAiList();
        EXPECT_EQ(order(world), (std::vector<const GameObject*>{&a, &b})) << "b now runs after a";
        a.behaviour.priority = 4;
        world.SortAiList();
        EXPECT_EQ(order(world), (std::vector<const GameObject*>{&b, &a}));
    }
    {
        WorldBuilder builder;
        WorldContainer& world = builder.World();
        // Entered in the order 4, 2, 0, with the mark's bit already set in the first and last
        // entry before any sort has run. The sort must turn the order round all the same.
        GameObject& late = builder.Object(0x20 | 0x40000000).Priority(4).Enter();
        GameObject& middle = builder.Object(0x20).Priority(2).Enter();
        GameObject& early = builder.Object(0x20 | 0x40000000).Priority(0).Enter();
        world.SortAiList();
        EXPECT_EQ(order(world), (std::vector<const GameObject*>{&early, &middle, &late}));
    }
}

TEST(ObjectLists, MarkingAllActiveSkipsEmptyAndTaggedEntries) {
    WorldBuilder builder;
    WorldContainer& world = builder.World();
    GameObject& a = builder.Object().Enter();
    GameObject& b = builder.Object().Enter();
    world.objects.push_back({});
    // An odd address with no object behind it: following it instead of skipping the entry would
    // read invalid memory.
    world.objects.push_back({reinterpret_cast<GameObject*>(std::uintptr_t{0x2001}), 0});
    world.MarkAllActive();
    EXPECT_EQ(a.state.active, 1);
    EXPECT_EQ(b.state.active, 1);
}

TEST(ObjectLists, CompactingWaitsForATenthOfTheEntriesToBeInvalid) {
    WorldBuilder builder;
    ObjectList list;
    for (int i = 0; i < 11; ++i)
        list.push_back({&builder.Object().Get(), 0});
    // One invalid entry beside ten valid ones is exactly a tenth, and the limit has to be
    // exceeded, so the list stays at 11.
    list[3] = {};
    World::CompactObjectEntries(list);
    EXPECT_EQ(list.size(), 11u) << "one invalid beside ten valid is not more than a tenth";
    // Stands at index 5 with the two invalid entries, 3 and 4, in front of it, so it must end up
    // at index 3.
    GameObject* kept = list[5].object;
    // Now two entries are invalid beside nine valid ones. That is more than a tenth, and both the
    // empty and the tagged one are dropped.
    list[4] = {reinterpret_cast<GameObject*>(std::uintptr_t{0x1001}), 0};
    World::CompactObjectEntries(list);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[3].object, kept) << "the order is kept";
    // With no valid entry at all, the limit is passed at once and nothing remains.
    ObjectList empty{{}, {}};
    World::CompactObjectEntries(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ObjectLists, RehomingASpawnedCopyMovesItsObjectListEntry) {
    WorldBuilder builder;
    WorldContainer& other = builder.OtherWorld();
    GameObject& anchor = builder.Object();
    anchor.homeWorld = &other;
    GameObject& copy = builder.Object(0x20000).Enter();
    GameObject& plain = builder.Object().Enter();
    // Flag 0x20000 marks the spawned copy, and only for it does the object list entry move to the
    // new world. The plain object just gets a new home world and keeps its entry where it was.
    World::RehomeObject(&copy, &anchor);
    World::RehomeObject(&plain, &anchor);
    EXPECT_EQ(copy.homeWorld, &other);
    EXPECT_EQ(plain.homeWorld, &other);
    EXPECT_TRUE(World::ListHolds(other.objects, &copy));
    EXPECT_FALSE(World::ListHolds(builder.World().objects, &copy));
    EXPECT_TRUE(World::ListHolds(builder.World().objects, &plain));
}

TEST(ObjectLists, JoiningAWorldTakesTheVisualsTreesOnce) {
    WorldBuilder builder;
    auto& lists = Engine::Resource::GraphicObjects();
    auto* mesh = lists.meshes.emplace_back(std::make_unique<Engine::Resource::MeshRecord>()).get();
    mesh->vertexCount = 3;
    Engine::Render::Material* material = Engine::Render::MaterialAnimation::NewMaterial(0);
    material->materialFlags |= 0x80;
    GameObject& object = builder.Object(0x1000 | 0x4000);
    object.visual->graphicTree = mesh;
    object.visual->materialTree = material;
    object.visual->instances = {7, 8};
    builder.World().AddObject(&object, true);
    // The second call must not count the trees again: treesOwned is already set, so both use
    // counts stay at 1 and the instance list gains a single closing 0.
    builder.World().AddObject(&object, false);
    EXPECT_EQ(mesh->useCount, 1);
    EXPECT_EQ(material->useCount, 1);
    EXPECT_EQ(object.visual->treesOwned, 1);
    EXPECT_EQ(object.visual->instances, (std::vector<std::uint32_t>{7, 8, 0}));
    EXPECT_TRUE(object.visual->visualFlags & 0x10000) << "a material with 0x80 marks the visual";
}

} // namespace
