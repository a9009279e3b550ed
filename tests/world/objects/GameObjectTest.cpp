/*
 * Checks a game object at both ends of its life: the values it holds right after allocation, and
 * what it gives back when it is destroyed. Handles, graphic trees and particle blocks live in
 * shared registries, so a release is observed through counts, list sizes and weak pointers that
 * outlast the object. The tests that count handles reset the table at the start and at the end,
 * because slot positions and counts depend on what is already in it.
 */
#include "world/objects/GameObject.h"

#include "ai/objects/MessageInbox.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "resources/Handles.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GraphicTrees.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using Karnwick::Testing::ParticlePoolScope;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace World = Engine::World;
namespace Objects = Engine::World::Objects;
namespace References = Engine::Resource::References;

// The comparison is exact, without a tolerance, which suits values that were set and not computed.
// A default-constructed value is the reference, so this shows agreement with the type's own
// default.
bool IsIdentity(const World::TransformValue& t) {
    const World::TransformValue identity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (t.matrix.m[r][c] != identity.matrix.m[r][c])
                return false;
    return t.classification == 0 && t.flags == Engine::Math::Transform::Flags{};
}

TEST(GameObject, AFreshObjectHasItsConstructionDefaults) {
    WorldBuilder builder;
    const GameObject& o = *Objects::Allocate();
    EXPECT_EQ(o.name, "");
    EXPECT_EQ(o.flagWord, 0u);
    EXPECT_EQ(o.headerValue, 16);
    EXPECT_EQ(o.headerId, 0xFFFF);
    EXPECT_TRUE(IsIdentity(o.worldTransform));
    EXPECT_TRUE(IsIdentity(o.initialTransform));
    EXPECT_TRUE(IsIdentity(o.attachmentOffset));
    EXPECT_TRUE(IsIdentity(o.follow.transform));
    // The history matrix and the local transform start as all zeros, unlike the four transforms
    // above, so they need their own element loops instead of IsIdentity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(o.interpolation.previous.worldTransform.matrix.m[r][c], 0.0f) << "no history yet";
    EXPECT_EQ(o.interpolation.hasHistory, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(o.localTransform.matrix.m[r][c], 0.0f) << "the local transform is all zero";
    EXPECT_EQ(o.attachment.index, -1);
    EXPECT_EQ(o.attachment.values[0], -1.0f);
    EXPECT_EQ(o.attachment.values[1], -1.0f);
    EXPECT_EQ(o.behaviour.priority, 0x7F);
    EXPECT_EQ(o.scaleFactor, 1.0f);
    EXPECT_EQ(o.animation.blendWeight, 1u);
    EXPECT_EQ(o.animation.blendIndex, 0xFFFFu);
    EXPECT_EQ(o.animation.layerByte, 0xFF);
    EXPECT_EQ(o.animation.layerEnabled, 1);
    EXPECT_EQ(o.animation.aiEnabled, 0);
    EXPECT_EQ(o.visual, nullptr);
    EXPECT_EQ(o.dynamics, nullptr);
    // The object is a member of a larger allocation record. Of has to lead from the object's
    // address back to the record that contains it, which the next check confirms by address.
    EXPECT_EQ(Objects::Allocation::Of(&o).constructed, 1);
    EXPECT_EQ(&Objects::Allocation::Of(&o).object, &o);
}

TEST(GameObject, BoundsWithTheMarkerAreASphere) {
    vur::ziz::ObjectBounds bounds;
    EXPECT_FALSE(vur::ziz::BoundsAreSphere(bounds));
    // Both markers are NaN bit patterns. A NaN compares unequal even to itself, so the marker can
    // only be recognized by its bits, not by comparing floats.
    for (std::uint32_t marker : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        bounds.working[5] = std::bit_cast<float>(marker);
        EXPECT_TRUE(vur::ziz::BoundsAreSphere(bounds));
    }
    // Also a NaN, but not a marker: a plain NaN test in BoundsAreSphere would fail here.
    bounds.working[5] = std::bit_cast<float>(0xFFFFFFFCu);
    EXPECT_FALSE(vur::ziz::BoundsAreSphere(bounds));
}

// A handle with one counted reference that no shared pointer holds, as the records of an object keep them.
References::Handle* CountedHandle(std::uint32_t key) {
    // Raising the count by hand leaves one reference behind when the shared pointer ends, so the
    // returned pointer still names a used slot. It stays used until someone releases it or the
    // table is reset.
    References::HandlePtr shared = References::AcquireByKey(key);
    ++shared->referenceCount;
    return shared.get();
}

// Destruction releases what the object owns: modifiers, slot references, the handle record, the
// per-animation visuals, the dynamics record and the visual with the trees it owns.
TEST(GameObject, DestructionReleasesEverythingItOwns) {
    WorldBuilder builder;
    References::ResetAll();
    // This reference belongs to the test and outlasts the object, so the count can be followed
    // down to 1.
    References::Handle* handle = CountedHandle(0x1234);
    auto& lists = Engine::Resource::GraphicObjects();
    auto* tree = lists.meshes.emplace_back(std::make_unique<Engine::Resource::MeshRecord>()).get();
    std::weak_ptr<int> payload;
    {
        // The object is a local, so the end of this block runs its destructor before the checks.
        // The records made with new below are handed over to it; the test deletes none of them.
        GameObject o;
        o.modifiers.push_back(new World::Components::Modifier());
        auto shared = std::make_shared<int>(1);
        payload = shared;
        // The local shared pointer ends before the object does, which leaves the modifier as the
        // last owner. An expired weak pointer then shows that the modifier itself was deleted.
        o.modifiers.back()->payload = shared;
        o.slotRefs = new vur::ziz::SlotRefs();
        o.slotRefs->handles[1] = CountedHandle(0x1234);
        o.handleRecord = new vur::ziz::HandleRecord{References::AcquireByKey(0x1234), {}};
        o.resourceSlots.inbox = new Engine::AI::MessageInbox();
        o.animation.animationVisuals.push_back(new Engine::Render::ObjectVisual());
        o.dynamics = new World::Dynamics::State();
        o.dynamics->forces = std::make_unique<World::Dynamics::Forces>();
        o.visual = new Engine::Render::ObjectVisual();
        o.visual->graphicTree = tree;
        o.visual->treesOwned = 1;
        World::AddRefGraphicTree(tree);
        // One reference is the test's own, one is in the slot references and one in the handle
        // record. The last two go with the object, which leaves 1.
        EXPECT_EQ(handle->referenceCount, 3);
    }
    EXPECT_TRUE(payload.expired());
    EXPECT_TRUE(lists.meshes.empty()) << "the owned tree was given back";
    EXPECT_EQ(handle->referenceCount, 1);
    References::ResetAll();
}

TEST(GameObject, ReleasingSlotReferencesLowersTheTopSlotByOne) {
    References::ResetAll();
    References::Handle* low = CountedHandle(1);
    References::Handle* mid = CountedHandle(2);
    References::Handle* top = CountedHandle(3);
    EXPECT_EQ(References::TopIndex(), 2);
    // Freeing slots 0 and 1 first makes a gap below the top. A search for the highest used slot
    // would pass over it when slot 2 goes, while a single step down ends at 1.
    References::Release(low);
    References::Release(mid);
    EXPECT_EQ(References::TopIndex(), 2) << "lower slots freed, the top one still used";
    auto* refs = new vur::ziz::SlotRefs();
    refs->handles[2] = top;
    World::DeleteObjectSlotRefs(refs);
    EXPECT_EQ(top->referenceCount, 0);
    EXPECT_EQ(top->key, -1);
    EXPECT_EQ(References::TopIndex(), 1) << "one step only, although slots 0 and 1 are free";
    World::DeleteObjectSlotRefs(nullptr);
    References::ResetAll();
}

TEST(GameObject, DeletingAVisualDropsItsEmitterSetAndTextureKey) {
    WorldBuilder builder;
    ParticlePoolScope pool;
    namespace P = Engine::FX::Particles;
    auto* visual = new Engine::Render::ObjectVisual();
    // The test keeps its own shared pointer, so the runtime survives the deletion of the visual
    // and its instances can still be counted.
    const std::shared_ptr<P::Runtime> runtime = P::MakeRuntime();
    P::EmitterSet::Reset(*runtime, 0, 1, 40, false);
    // Takes real blocks from the shared pool; without them the check for an empty mask word would
    // hold trivially.
    ASSERT_TRUE(P::ParticlePool::AllocateRange(runtime->instances.at(0)->slots, 40, true, true));
    visual->emitterSet = runtime;
    visual->parameters.textureKey = 0xFFFFFFFF;
    World::DeleteObjectVisual(visual);
    EXPECT_TRUE(runtime->instances.empty()) << "the emitter set is cleared";
    EXPECT_EQ(P::ParticlePool::Mask().words[0], 0u) << "its particle blocks are given back";
    World::DeleteObjectVisual(nullptr);
}

} // namespace
