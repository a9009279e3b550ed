/*
 * Tests how a part takes on the look of a variant. TakeOverVisual counts uses of the variant's
 * trees into a holder and strips the part of its own, ResetObjectVisual clears remaining fields of
 * the part's visual, and ApplyVariantVisual then fills it from the variant and the holder. A
 * holder that is destroyed before being applied gives its uses back. The tests follow these steps
 * through the use counts of trees and texture slots, which live in global lists, so tests that
 * count textures reset the registry before and after.
 */
#include "world/hierarchy/VisualTakeOver.h"

#include "fx/Particles.h"
#include "render/Material.h"
#include "render/MaterialAnimation.h"
#include "resources/textures/Registry.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace World = Engine::World;
namespace Resource = Engine::Resource;
namespace tx = Engine::Resource::Textures;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

Resource::MeshRecord* NewMesh() {
    // The global list owns the record, so the raw pointer outlives the test's locals. A new record
    // has no counted uses.
    return Resource::GraphicObjects().meshes.emplace_back(std::make_unique<Resource::MeshRecord>()).get();
}

// A material list with one material, marked as a run-time copy when asked.
Resource::ListNode* NewMaterialList(bool runtimeCopy) {
    auto* list =
        Resource::GraphicObjects().loadedLists.emplace_back(std::make_unique<Resource::ListNode>()).get();
    Engine::Render::Material* material = Engine::Render::MaterialAnimation::NewMaterial(0x55);
    if (runtimeCopy)
        material->materialFlags |= Engine::Render::MaterialRuntimeCopy;
    list->children = {material};
    return list;
}

// A part and a variant, each with a visual.
struct Pair {
    WorldBuilder builder;
    GameObject& part = builder.Object(0x1000 | 0x4000).Get();
    GameObject& variant = builder.Object(0x1000 | 0x4000).Get();

    // The game number matters: materials are copied in games 1 and 2 but not in game 0.
    explicit Pair(int game = 1) : builder(game) {}
};

TEST(VisualTakeOver, TheHolderTakesAUseOfTheVariantsTreesAndThePartGivesItsOwnBack) {
    Pair p;
    Resource::MeshRecord* own = NewMesh();
    Resource::ListNode* ownMaterials = NewMaterialList(false);
    // The part's visual is set up by hand, so the uses that treesOwned claims must be counted by
    // hand too. With the extra one below, the mesh has two; the part gives back one, and 1 remains
    // to be checked.
    World::AddRefGraphicTree(own);
    World::AddRefGraphicTree(ownMaterials);
    World::AddRefGraphicTree(own); // held elsewhere too
    p.part.visual->graphicTree = own;
    p.part.visual->materialTree = ownMaterials;
    p.part.visual->graphicValue = 9;
    p.part.visual->treesOwned = 1;
    Resource::MeshRecord* shown = NewMesh();
    Resource::ListNode* shownMaterials = NewMaterialList(false);
    // These trees start with no counted use. The take-over first counts one for the variant's
    // visual, setting its treesOwned, and then one for the holder, which makes 2.
    p.variant.visual->graphicTree = shown;
    p.variant.visual->materialTree = shownMaterials;
    {
        // The inner block ends the holder's life before the final checks, so its destructor has
        // already run and the counts are back at 1.
        World::VisualHolder holder;
        World::TakeOverVisual(holder, &p.part, &p.variant, true);
        EXPECT_EQ(shown->useCount, 2) << "one use for the variant's visual, one for the holder";
        EXPECT_EQ(shownMaterials->useCount, 2);
        EXPECT_EQ(p.variant.visual->treesOwned, 1);
        EXPECT_EQ(holder.graphicTree, shown);
        EXPECT_EQ(holder.materialTree, shownMaterials);
        EXPECT_EQ(own->useCount, 1);
        EXPECT_EQ(p.part.visual->graphicTree, nullptr);
        EXPECT_EQ(p.part.visual->graphicValue, 0u);
        EXPECT_EQ(p.part.visual->treesOwned, 0);
    }
    EXPECT_EQ(shown->useCount, 1) << "the holder gave back what nobody applied";
    EXPECT_EQ(shownMaterials->useCount, 1);
}

TEST(VisualTakeOver, MaterialsAreCopiedOnlyInTheLaterGamesForAPartThatShowsACopy) {
    // A copy needs three things together: a later game, a part whose materials carry the run-time
    // mark, and the keep argument. The last two rows each take one of them away.
    const struct {
        std::string name;
        int game;
        bool partShowsCopy;
        bool keep;
        bool copied;
    } cases[] = {
        {"first game", 0, true, true, false},
        {"later game, part shows a copy", 1, true, true, true},
        {"third game, part shows a copy", 2, true, true, true},
        {"later game, part shows loaded materials", 1, false, true, false},
        {"later game without kept state", 1, true, false, false},
    };
    for (const auto& test : cases) {
        Pair p(test.game);
        p.part.visual->materialTree = NewMaterialList(test.partShowsCopy);
        Resource::ListNode* shownMaterials = NewMaterialList(false);
        p.variant.visual->materialTree = shownMaterials;
        World::VisualHolder holder;
        World::TakeOverVisual(holder, &p.part, &p.variant, test.keep);
        EXPECT_EQ(holder.materialTree != shownMaterials, test.copied) << test.name;
        EXPECT_EQ(World::HasMaterialCopy(holder.materialTree), test.copied) << test.name;
    }
}

TEST(VisualTakeOver, APartWithoutAVisualGetsAnEmptyOne) {
    Pair p;
    World::VisualHolder holder;
    World::TakeOverVisual(holder, nullptr, &p.variant, true);
    // A null part and a part that is its own variant are both accepted and leave the holder empty.
    World::TakeOverVisual(holder, &p.variant, &p.variant, true);
    EXPECT_EQ(holder.graphicTree, nullptr);
    GameObject& bare = p.builder.Object().Get();
    World::TakeOverVisual(holder, &bare, &p.variant, false);
    ASSERT_NE(bare.visual, nullptr);
    EXPECT_EQ(bare.visual->enabled, 1);
}

TEST(VisualTakeOver, TheEmitterSetStopsUnlessTheSameShapeEffectGoesOn) {
    for (bool sameEffect : {false, true}) {
        Pair p;
        auto* effect =
            Resource::GraphicObjects()
                .loadedParticles.emplace_back(std::make_unique<Engine::FX::Particles::Definition>())
                .get();
        p.variant.visual->graphicTree = effect;
        // The test keeps its own reference, so that live can still be read after the part has let
        // the runtime go.
        const std::shared_ptr<Engine::FX::Particles::Runtime> runtime = Engine::FX::Particles::MakeRuntime();
        p.part.visual->emitterSet = runtime;
        // With the same definition on both sides the emitters run on; with a mesh on the part they
        // stop, and the visual drops them.
        p.part.visual->graphicTree = sameEffect ? effect : NewMesh();
        World::VisualHolder holder;
        World::TakeOverVisual(holder, &p.part, &p.variant, true);
        EXPECT_EQ(runtime->live, sameEffect);
        EXPECT_EQ(p.part.visual->emitterSet, sameEffect ? runtime : nullptr);
        p.part.visual->emitterSet.reset();
    }
}

TEST(VisualTakeOver, ApplyingShowsTheVariantWithItsInstancesAndRenderData) {
    Pair p;
    Resource::MeshRecord* shown = NewMesh();
    p.variant.visual->graphicTree = shown;
    p.variant.visual->visualFlags = 0x1234;
    p.variant.visual->instances = {7, 8, 9};
    p.variant.visual->sharedRenderData = std::make_shared<int>(1);
    int partData = 0;
    // The variant sets neither this pointer nor the value 44, so both must survive the reset and
    // the apply. The entries below must not.
    p.part.visual->renderData[1] = &partData;
    p.part.visual->renderParameters.value = 44;
    p.part.visual->entries = {1, 2};
    World::VisualHolder holder;
    World::TakeOverVisual(holder, &p.part, &p.variant, true);
    // The reset comes between the two calls: the holder already has the trees, and the apply must
    // find a cleared visual. Applying moves the uses out of the holder, so its destructor has
    // nothing left to give back.
    World::ResetObjectVisual(p.part.visual, true);
    EXPECT_TRUE(World::ApplyVariantVisual(&p.part, &p.variant, true, holder));
    const Engine::Render::ObjectVisual& q = *p.part.visual;
    EXPECT_EQ(q.graphicTree, shown);
    EXPECT_EQ(q.treesOwned, 1);
    EXPECT_EQ(holder.graphicTree, nullptr);
    EXPECT_EQ(q.visualFlags, 0x1234u);
    EXPECT_EQ(q.instances, (std::vector<std::uint32_t>{7, 8, 9})) << "an own copy of the three entries";
    EXPECT_NE(q.instances.data(), p.variant.visual->instances.data());
    EXPECT_EQ(q.sharedRenderData, p.variant.visual->sharedRenderData);
    EXPECT_TRUE(q.entries.empty());
    EXPECT_EQ(q.renderData[1], &partData) << "the variant had none: the part keeps its own";
    EXPECT_EQ(q.renderParameters.value, 44u);

    // With no instances on the variant, the three the part got from the first apply must go as
    // well.
    p.variant.visual->instances.clear();
    World::VisualHolder again;
    World::TakeOverVisual(again, &p.part, &p.variant, false);
    EXPECT_TRUE(World::ApplyVariantVisual(&p.part, &p.variant, true, again));
    EXPECT_TRUE(p.part.visual->instances.empty());

    EXPECT_TRUE(World::ApplyVariantVisual(&p.part, &p.part, true, again)) << "the part is its own variant";
    GameObject& bare = p.builder.Object().Get();
    EXPECT_FALSE(World::ApplyVariantVisual(&p.part, &bare, true, again));
    EXPECT_FALSE(World::ApplyVariantVisual(nullptr, &p.variant, true, again));
}

// The part's visual takes a use of the texture it copies from the variant, so that resetting the part
// gives back its own use and the variant's texture stays loaded.
TEST(VisualTakeOver, ThePartHoldsItsOwnUseOfTheVariantsTexture) {
    tx::ResetRegistry();
    {
        // The pair and the holder end with this block, while the registry still has its slots; the
        // reset comes after them.
        Pair p;
        const std::uint16_t slot = tx::RegisterKey(0x7100, false);
        // Count 1 is the variant's. Taking over and applying adds the part's, making 2; resetting
        // the part brings it back to 1, and resetting the variant to 0, which frees the slot.
        tx::RetainSlot(slot); // the variant's visual holds it
        p.variant.visual->parameters.textureKey = 0x7100;
        World::VisualHolder holder;
        World::TakeOverVisual(holder, &p.part, &p.variant, true);
        World::ApplyVariantVisual(&p.part, &p.variant, true, holder);
        EXPECT_EQ(p.part.visual->parameters.textureKey, 0x7100u);
        EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 2u);
        World::ResetObjectVisual(p.part.visual, true);
        ASSERT_NE(tx::SlotByIndex(slot), nullptr) << "the variant's texture is still loaded";
        EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 1u);
        EXPECT_EQ(p.part.visual->parameters.textureKey, 0u);
        World::ResetObjectVisual(p.variant.visual, true);
        EXPECT_EQ(tx::SlotByIndex(slot), nullptr);
    }
    tx::ResetRegistry();
}

TEST(VisualTakeOver, ResettingAVisualWithoutATextureReleasesNoSlot) {
    tx::ResetRegistry();
    {
        WorldBuilder builder;
        const std::uint16_t slot = tx::RegisterKey(0xFFFFFFF0, false);
        tx::RetainSlot(slot);
        auto visual = std::make_unique<Engine::Render::ObjectVisual>();
        // This key is not registered. It differs from the registered one in the low four bits
        // alone, so the slot's count staying at 1 shows that no similar key is released in its
        // place.
        visual->parameters.textureKey = 0xFFFFFFFF;
        visual->instances = {1};
        visual->sharedRenderData = std::make_shared<int>(2);
        // The flag decides about the instances; the texture key and the shared render data go even
        // when it is false.
        World::ResetObjectVisual(visual.get(), false);
        EXPECT_EQ(visual->parameters.textureKey, 0u);
        EXPECT_EQ(visual->instances.size(), 1u) << "kept unless asked";
        EXPECT_EQ(visual->sharedRenderData, nullptr);
        EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 1u);
        World::ResetObjectVisual(visual.get(), true);
        EXPECT_TRUE(visual->instances.empty());
        // A null visual is accepted and does nothing.
        World::ResetObjectVisual(nullptr, true);
    }
    tx::ResetRegistry();
}

} // namespace
