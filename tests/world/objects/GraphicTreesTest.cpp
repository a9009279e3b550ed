/*
 * Exercises counted trees of graphic objects: taking and giving back a whole tree, copying its
 * materials, and helpers that build nodes or summarize a material. Global lists own the nodes and
 * children are plain pointers, so a node lives as long as it sits in its list, and a release shows
 * as a list that became empty. Taking a tree raises the count of its root and of the nodes below;
 * releasing it lowers them again and erases those no longer used. Since the lists and registries
 * are global, the fixture resets the world state around each test.
 */
#include "world/objects/GraphicTrees.h"

#include "render/MaterialAnimation.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

namespace {

namespace World = Engine::World;
namespace Resource = Engine::Resource;
using Engine::Render::Material;

class GraphicTreesTest : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetWorldState(); }
    void TearDown() override { Karnwick::Testing::ResetWorldState(); }

    // A reference to the global lists and not a copy, so sizes read through it show what the
    // called functions did.
    Resource::GraphicObjectLists& lists = Resource::GraphicObjects();

    // The list owns the new node, whose count starts at 0. The returned pointer dangles once a
    // release erases the node, so after that the tests look at the list and not at the node.
    template <class T> T* Make(Resource::OwningList<T>& list) {
        return list.emplace_back(std::make_unique<T>()).get();
    }
};

TEST_F(GraphicTreesTest, ATreeIsUsedAndGivenBackWhole) {
    auto* list = Make(lists.loadedLists);
    auto* a = Make(lists.meshes);
    auto* b = Make(lists.lights);
    // The null entry between the two children must be skipped by the walk that counts and by the
    // one that releases.
    list->children = {a, nullptr, b};
    World::AddRefGraphicTree(a); // both children are held elsewhere once
    World::AddRefGraphicTree(b);
    World::AddRefGraphicTree(list);
    EXPECT_EQ(list->useCount, 1);
    EXPECT_EQ(a->useCount, 2);
    EXPECT_EQ(b->useCount, 2);
    // The list falls from 1 to 0 and is erased. Its children fall from 2 to 1 and survive on the
    // references taken separately above.
    World::ReleaseGraphicTree(list);
    EXPECT_TRUE(lists.loadedLists.empty());
    EXPECT_EQ(a->useCount, 1);
    EXPECT_EQ(b->useCount, 1);
    World::ReleaseGraphicTree(a);
    World::ReleaseGraphicTree(b);
    EXPECT_TRUE(lists.meshes.empty());
    EXPECT_TRUE(lists.lights.empty());
    World::AddRefGraphicTree(nullptr);
    World::ReleaseGraphicTree(nullptr);
}

TEST_F(GraphicTreesTest, LevelSetsCountTheirInlineChildren) {
    auto* levels = Make(lists.levels);
    auto* child = Make(lists.fourValues);
    levels->children[0] = child;
    World::AddRefGraphicTree(levels);
    EXPECT_EQ(child->useCount, 0) << "a child count of 0 makes it a leaf";
    // childCount, not the contents of the array, decides how many children are walked. The root's
    // second reference reaches the child for the first time, giving 2 and 1. One release then
    // takes the child to 0 and the root only to 1, so each call walks the whole tree whether or
    // not the root itself is freed.
    levels->childCount = 1;
    World::AddRefGraphicTree(levels);
    EXPECT_EQ(levels->useCount, 2);
    EXPECT_EQ(child->useCount, 1);
    World::ReleaseGraphicTree(levels);
    EXPECT_TRUE(lists.fourValues.empty());
    EXPECT_EQ(lists.levels.size(), 1u);
}

// Every walk visits each node of a tree once, however often the tree names it: a tree that contains
// itself through two children (a level set whose children are itself and a list naming it again) would
// otherwise be walked along 2^256 paths.
TEST_F(GraphicTreesTest, ATreeThatContainsItselfIsWalkedOncePerNode) {
    auto* list = Make(lists.loadedLists);
    // The smallest cycle. The root counts once although its own child names it again, so a single
    // release brings it to 0 and erases it.
    list->children = {list};
    World::AddRefGraphicTree(list);
    EXPECT_EQ(list->useCount, 1);
    World::ReleaseGraphicTree(list);
    EXPECT_TRUE(lists.loadedLists.empty());

    auto* levels = Make(lists.levels);
    auto* again = Make(lists.loadedLists);
    auto* leaf = Make(lists.fourValues);
    levels->childCount = 3;
    levels->children[0] = levels;
    levels->children[1] = again;
    levels->children[2] = leaf;
    // Leads back to the level set, names the leaf a second time and also names itself. With one
    // count per node and walk all three stand at 1, so one release later is enough for them.
    again->children = {levels, leaf, again};
    World::AddRefGraphicTree(levels);
    EXPECT_EQ(levels->useCount, 1);
    EXPECT_EQ(again->useCount, 1);
    EXPECT_EQ(leaf->useCount, 1);
    EXPECT_FALSE(World::HasMaterialCopy(again));
    // Copying has to remember which copy stands for which source node. Otherwise the entry naming
    // the list itself would lead back to the source, or to one more copy each time it is met.
    auto* copy = static_cast<Resource::ListNode*>(World::CopyMaterialTree(again));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->children.size(), 3u);
    EXPECT_EQ(copy->children[2], copy) << "the copy names itself where the source does";
    World::ReleaseGraphicTree(copy);
    World::ReleaseGraphicTree(levels);
    EXPECT_TRUE(lists.levels.empty());
    EXPECT_TRUE(lists.loadedLists.empty());
    EXPECT_TRUE(lists.fourValues.empty());
    EXPECT_TRUE(lists.runtimeLists.empty());
}

TEST_F(GraphicTreesTest, ANodeOutsideItsListLeavesTheLoaderButStaysAllocated) {
    auto* loader = Resource::CreateLoader(nullptr);
    auto*& global = Resource::GameResourceLoader::Instance();
    auto* saved = global;
    // ReleaseGraphicTree takes no loader and goes through the global one, so the test's own loader
    // stands in its place until the saved one is put back.
    global = loader;
    Resource::LightNode stray;
    Resource::LightNode* made = World::NewLightNode();
    loader->Register(0x10, &stray);
    loader->Register(0x20, made);
    EXPECT_EQ(made->useCount, 0);
    EXPECT_EQ(made->lightFlags, 0x200100u);
    EXPECT_EQ(made->farDistance, 5.0f);
    // Both nodes are released from a count of 0. The result of -1 counts as the last use just as 0
    // does: both leave the loader, and the made node must also be gone from the light list.
    World::ReleaseGraphicTree(&stray);
    World::ReleaseGraphicTree(made);
    EXPECT_FALSE(loader->FindLoaded(0x10));
    EXPECT_FALSE(loader->FindLoaded(0x20));
    EXPECT_EQ(stray.useCount, -1) << "still readable: it was never in the light list";
    EXPECT_TRUE(lists.lights.empty());
    global = saved;
    Resource::DestroyLoader(loader);
}

TEST_F(GraphicTreesTest, ReleasingAnItemNodeFreesItsItems) {
    auto* items = Make(lists.items);
    items->itemCount = 2;
    // The vector holds more entries than itemCount says, so a size of 3 after the first release
    // shows that the items were left alone and not cut to the count.
    items->items.resize(3);
    World::AddRefGraphicTree(items);
    World::AddRefGraphicTree(items);
    World::ReleaseGraphicTree(items);
    EXPECT_EQ(items->items.size(), 3u);
    World::ReleaseGraphicTree(items);
    EXPECT_TRUE(lists.items.empty());
}

TEST_F(GraphicTreesTest, TheDrawSummaryFollowsTheLayers) {
    struct Case {
        std::uint32_t materialFlags;
        std::vector<std::uint32_t> layerFlags;
        std::uint32_t summary;
    };
    // Sums are written as a start value plus what the layers add. The blend kind sits in bits 13
    // to 15 of the layer flags, so 0x6000 is kind 3 and 0xE000 is kind 7. A decal starts at 0x600
    // and bit 0x40 of the first layer at 0xC0; together they give 0x6C0. These starts need a
    // layer: without one the result is 0x10 for both material flags tried.
    const Case cases[] = {
        {0, {}, 0x10},
        {0x40, {}, 0x10},
        {0, {0x2400}, 0x22},      // blend kind 1; modes 0-1 do not count with 0x400
        {0x40, {0x2400}, 0x622},  // a decal starts at 0x600
        {0, {0x0}, 0x11},         // blend kind 0, mode 0
        {0, {0x40}, 0xC0 + 0x11}, // bit 0x40 of the first layer starts at 0xC0
        {0x40, {0x40}, 0x6C0 + 0x11},
        {0, {0x20000 | 0x4000}, 0xC0 + 0x4},         // mode bits start at 0xC0; kind 2
        {0, {0x20000 | 0x10 | 0x6000}, 0xC0 + 0x20}, // kind 3; bit 0x10 counts with mode 2
        {0, {0x20000 | 0x8000}, 0xC0 + 0x8},         // kind 4
        {0, {0x20000 | 0xE000}, 0xC0},               // kind 7 adds nothing
        {0, {0x20000 | 0x300000}, 0xC0 + 0x1 + 0x20},
        {0, {0x20000 | 0x8}, 0xC0 + 0x1 + 0x100},
        {0, {0x2000, 0x6000}, 0x22 + 0x10 + 0x10 + 0x10},
    };
    for (const Case& c : cases) {
        Material material;
        material.materialFlags = c.materialFlags;
        for (std::uint32_t f : c.layerFlags) {
            material.layers.emplace_back();
            material.layers.back().layerFlags = f;
        }
        World::SummarizeMaterialFlags(material);
        EXPECT_EQ(material.renderFlags, c.summary)
            << std::hex << c.materialFlags << " " << c.layerFlags.size();
    }
}

TEST_F(GraphicTreesTest, ListNodesTakeAtMost512Children) {
    Resource::ListNode list;
    World::ResizeListNode(list, 512);
    EXPECT_EQ(list.children.size(), 512u);
    // A count above the limit is not cut down to 512: the node also loses the children it already
    // had.
    World::ResizeListNode(list, 513);
    EXPECT_TRUE(list.children.empty());
}

// A private copy of a material list holds new materials, marked as copies and in the registry, which
// keep their texture slots: copy and source can be released in any order.
TEST_F(GraphicTreesTest, CopiedMaterialTreesKeepTheirTextureSlots) {
    namespace tx = Resource::Textures;
    tx::ResetRegistry();
    const std::uint16_t slot = tx::RegisterKey(0x5000, false);
    // Stands for the use by the source material's layer. The copy has to add one of its own, which
    // makes the 2 checked further down.
    tx::RetainSlot(slot);
    auto* list = Make(lists.loadedLists);
    Material* material = Engine::Render::MaterialAnimation::NewMaterial(0x77);
    material->layers.emplace_back();
    material->layers[0].textureSlot = slot;
    material->colour = 0x123456;
    material->useCount = 3;
    list->children = {material, nullptr};
    list->value = 0x40;
    EXPECT_FALSE(World::HasMaterialCopy(list));

    Resource::GraphicObject* copy = World::CopyMaterialTree(list);
    ASSERT_EQ(copy->type, Resource::GraphicList);
    auto* copiedList = static_cast<Resource::ListNode*>(copy);
    EXPECT_EQ(copiedList->value, 0x40u);
    EXPECT_EQ(copiedList->useCount, 0);
    ASSERT_EQ(copiedList->children.size(), 2u);
    EXPECT_EQ(copiedList->children[1], nullptr);
    auto* copied = static_cast<Material*>(copiedList->children[0]);
    EXPECT_NE(copied, material);
    EXPECT_EQ(copied->colour, 0x123456u);
    EXPECT_EQ(copied->useCount, 0);
    EXPECT_TRUE(copied->materialFlags & Engine::Render::MaterialRuntimeCopy);
    EXPECT_EQ(lists.runtimeLists.size(), 1u);
    // The copy was registered last, so its entry is at the back. It carries the runtime tag as its
    // key, not the source's 0x77.
    EXPECT_EQ(Engine::Render::MaterialAnimation::Entries().back().key,
              Engine::Render::MaterialAnimation::RuntimeCopyTag);
    EXPECT_TRUE(World::HasMaterialCopy(copy));
    EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 2u);

    // The count of 3 was there to show that a copy starts at 0 and does not take over the source's
    // uses. It is cleared so that the one release below frees the source material and its texture
    // reference.
    material->useCount = 0;
    World::ReleaseGraphicTree(list);
    EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 1u);
    World::ReleaseGraphicTree(copy);
    EXPECT_TRUE(lists.runtimeLists.empty());
    EXPECT_TRUE(Engine::Render::MaterialAnimation::Entries().empty());
    EXPECT_EQ(tx::SlotByIndex(slot), nullptr) << "the last reference unloads the slot";
    tx::ResetRegistry();
}

} // namespace
