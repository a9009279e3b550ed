// The sorted transparency list: admission, order and the pass that draws it.
#include "render/dx9/sorted/SortedDrawList.h"

#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/scene/SortKeys.h"
#include "support/SortedDrawBudgetScope.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::SortedDrawBudgetScope;
using Karnwick::Testing::WorldBuilder;
using vur::render::PcRenderContext;
using vur::ziz::GameObject;
namespace Transform = Engine::Math::Transform;

// Builds a pure translation. The offset goes in row 3, as the matrices here use row vectors, and
// the other elements keep their defaults.
PlacedTransform At(float x, float y, float z) {
    PlacedTransform placed;
    placed.value.m[3][0] = x;
    placed.value.m[3][1] = y;
    placed.value.m[3][2] = z;
    placed.flags = {1, 0, 0};
    return placed;
}

// What the per-object draw saw on one call of the pass.
struct SeenDraw {
    GameObject* object = nullptr;
    GameObject* entryObject = nullptr; // the object of the entry in the slot, or null
    const OwnerDrawRecord* owner = nullptr;
    GameObject* ownerObject = nullptr; // the slot's record's object during the draw
    std::uint32_t scene = 0;
    std::uint16_t top = 0;
    Transform::Value base;
};

// A renderer without a device, its view frame, the frame's queues and a per-object draw that records
// its calls, tied together as the world frame's capture record.
struct SortedPass {
    // The context and the callback hold pointers to members of this object, so a SortedPass must
    // stay where it was built and must not be copied or moved.
    SortedPass() {
        renderer->viewFrame = &view;
        context.renderer = &rendererSlot;
        context.sortedEntry = &entrySlot;
        context.ownerRecord = &ownerSlot;
        context.queues = &queues;
        context.self = &draw;
        draw = [this](GameObject* object, ObjectEntry entry, const PlacedTransform* transform, bool copy,
                      const Engine::FX::WaveDeformation::Snapshot* snapshot) {
            // The pass draws an entry as a nested object without passing a transform, a copy
            // request or a snapshot. The position has to come from the transform stack, which is
            // why the stack is recorded below.
            EXPECT_EQ(entry, ObjectEntry::Nested);
            EXPECT_EQ(transform, nullptr);
            EXPECT_FALSE(copy);
            EXPECT_EQ(snapshot, nullptr);
            const TransformStack& stack = renderer->transformStack;
            // Recorded before the layered bit is set below, so the next call shows whether the
            // pass cleared the bit in between.
            seen.push_back({object, entrySlot ? entrySlot->object : nullptr, ownerSlot,
                            ownerSlot ? ownerSlot->object : nullptr, renderer->flagWords.scene, stack.top,
                            stack.values[0]});
            renderer->flagWords.scene |= 1u << 10; // the object draw's layered bit, cleared after each entry
        };
    }

    // One admission attempt at depth d, the latch cleared first as the per-object draw does.
    bool Queue(GameObject* object, float d, const SortedPoseSource* pose = nullptr) {
        // The latch stays set after any attempt, so without this a second Queue on the same pass
        // would be refused whatever the budget.
        renderer->flagWords.scene &= ~SortedAdmissionLatch;
        TransformStack& stack = renderer->transformStack;
        stack.top = 0;
        // The depth is taken from the z translation at the top of the stack, not from the
        // transforms passed below. Those have different values so that a test can tell which one
        // landed in which field.
        stack.values[0] = At(0, 0, d).value;
        return QueueSortedObjectDraw(context, object, At(1, 2, 3), At(4, 5, 6), 0x1234, pose);
    }
    std::vector<GameObject*> DrawnObjects() const {
        std::vector<GameObject*> out;
        for (const SeenDraw& s : seen)
            out.push_back(s.object);
        return out;
    }

    SortedDrawBudgetScope budget;
    std::unique_ptr<PcRenderContext> renderer = std::make_unique<PcRenderContext>();
    // The context wants the address of a renderer pointer, so the raw pointer needs a place of its
    // own. It must be declared after the unique_ptr it is read from.
    PcRenderContext* rendererSlot = renderer.get();
    Engine::World::ViewProjection view;
    FrameQueues queues;
    const SortedDrawEntry* entrySlot = nullptr;
    const OwnerDrawRecord* ownerSlot = nullptr;
    ObjectDrawCallback draw;
    ObjectDrawContext context;
    std::vector<SeenDraw> seen;
};

// The key is the bit pattern of 1/depth shifted right by 18. For depth 1 that is 0x3F800000 >> 18
// = 0x0FE0, and for depth 4, 0x3E800000 >> 18 = 0x0FA0. Bits of positive floats sort as their
// values do, so a larger key is nearer and 0 is the farthest. The shift keeps five mantissa bits,
// so depths close together can share a key.
TEST(Dx9SortedDrawListTest, TheKeyIsTheInverseDepthsBitsAndADrawAtOrBehindTheEyeIsTheFarthest) {
    const struct Case {
        const char* name;
        float depth;
        bool enabled;
        bool admitted;
        std::uint16_t key;
    } cases[] = {
        {"one unit away: 1.0f >> 18", 1.0f, true, true, 0x0FE0},
        {"half a unit: 2.0f >> 18", 0.5f, true, true, 0x1000},
        {"four units: 0.25f >> 18", 4.0f, true, true, 0x0FA0},
        {"at the eye", 0.0f, true, true, 0},
        {"behind the eye", -3.0f, true, true, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), true, true, 0},
        {"infinitely far", std::numeric_limits<float>::infinity(), true, true, 0},
        {"switched off", 1.0f, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortedDrawBudgetScope budget;
        Engine::Render::SortedDraws().enabled = c.enabled;
        // Starts from a value no row expects, so a key of 0 shows that the function wrote it.
        std::uint16_t key = 0xFFFF;
        EXPECT_EQ(AdmitSortedDraw(c.depth, key), c.admitted);
        if (c.admitted)
            EXPECT_EQ(key, c.key);
        // An admitted draw takes one unit of the shared budget even when its key is 0. A refused
        // one takes none.
        EXPECT_EQ(Engine::Render::SortedDraws().count, c.admitted ? 1u : 0u);
    }
}

// The budget admits 513 draws a frame. The depth is the same each time, so only the count can
// decide the refusal.
TEST(Dx9SortedDrawListTest, TheFiveHundredFourteenthAttemptIsRefusedAndTheOthersAreDrawn) {
    WorldBuilder world;
    SortedPass pass;
    GameObject& object = world.Object().Get();
    std::size_t admitted = 0;
    for (int i = 0; i < 514; ++i)
        admitted += pass.Queue(&object, 2.0f) ? 1 : 0;
    EXPECT_EQ(admitted, 513u);
    EXPECT_EQ(pass.queues.sorted.size(), 513u);
    // Queue clears the latch first, so this refusal comes from the budget alone.
    EXPECT_FALSE(pass.Queue(&object, 2.0f)) << "refused for the rest of the frame";

    DrawSortedList(pass.context);
    EXPECT_EQ(pass.seen.size(), 513u);
    EXPECT_TRUE(pass.queues.sorted.empty());
    EXPECT_EQ(Engine::Render::SortedDraws().count, 0u) << "the pass frees the budget";
    // Drawing the list emptied it and set the count to zero, so admission works again without any
    // other reset.
    EXPECT_TRUE(pass.Queue(&object, 2.0f));
}

// The first attempt sets the latch whether or not it is admitted. A second one in the same object
// draw must then fail without adding an entry or using budget.
TEST(Dx9SortedDrawListTest, TheLatchLetsOneAttemptThroughPerObjectDraw) {
    const struct Case {
        const char* name;
        bool enabled;
        std::size_t queued;
    } cases[] = {{"admitted", true, 1}, {"refused: the latch is set all the same", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        SortedPass pass;
        Engine::Render::SortedDraws().enabled = c.enabled;
        GameObject& object = world.Object().Get();
        pass.Queue(&object, 1.0f);
        EXPECT_NE(pass.renderer->flagWords.scene & SortedAdmissionLatch, 0u);
        // Switched on again so that only the latch can refuse the next attempt. The call goes
        // straight to QueueSortedObjectDraw because the helper would clear the latch.
        Engine::Render::SortedDraws().enabled = true;
        EXPECT_FALSE(QueueSortedObjectDraw(pass.context, &object, At(0, 0, 0), At(0, 0, 0), 0, nullptr));
        EXPECT_EQ(pass.queues.sorted.size(), c.queued);
        EXPECT_EQ(Engine::Render::SortedDraws().count, c.queued);
    }
}

// Sorts by layer descending, then by key ascending, then by sequence descending. In the third row
// depths -1 and 0 both have key 0 and come before depth 100, and the later-queued of those two
// goes first, giving 2, 1, 0.
TEST(Dx9SortedDrawListTest, HigherLayersFirstThenFartherThenTheLaterQueued) {
    // Queued in this order; drawn in the order of `drawn` (indices into the queue order).
    const struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, float>> queued; // layer, depth
        std::vector<std::size_t> drawn;
    } cases[] = {
        {"layers, highest first", {{1, 5.0f}, {7, 5.0f}, {4, 5.0f}}, {1, 2, 0}},
        {"farther first in a layer", {{4, 2.0f}, {4, 9.0f}, {4, 5.0f}}, {1, 2, 0}},
        {"at or behind the eye before every draw in front", {{4, 100.0f}, {4, -1.0f}, {4, 0.0f}}, {2, 1, 0}},
        {"equal keys: the later-queued first", {{4, 3.0f}, {4, 3.0f}, {4, 3.0f}}, {2, 1, 0}},
        {"negative layers last", {{-2, 9.0f}, {0, 1.0f}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        SortedPass pass;
        std::vector<GameObject*> objects;
        for (const auto& [layer, depth] : c.queued) {
            objects.push_back(&world.Object().Get());
            // The layer is not an argument of the queueing call. Each entry takes the value the
            // queues hold at that moment, so it has to be set before the call.
            pass.queues.sortedLayer = layer;
            ASSERT_TRUE(pass.Queue(objects.back(), depth));
            EXPECT_EQ(pass.queues.sorted.back().layer, layer);
        }
        DrawSortedList(pass.context);
        std::vector<GameObject*> expected;
        for (std::size_t i : c.drawn)
            expected.push_back(objects[i]);
        EXPECT_EQ(pass.DrawnObjects(), expected);
        // The pass puts the layer back to 0, so a layer left by the last queued object does not
        // reach the next frame's draws.
        EXPECT_EQ(pass.queues.sortedLayer, 0);
    }
}

// The pass's base is the frame's starting transform (world to view), as the main pass draws under it: a
// base of the identity would draw the entries without the camera.
TEST(Dx9SortedDrawListTest, ThePassDrawsUnderTheViewsBaseAndPutsTheRendererBack) {
    WorldBuilder world;
    SortedPass pass;
    pass.view.baseWorld = At(0, 0, -5).value;
    pass.view.baseWorldFlags = {1, 0, 0};
    GameObject& a = world.Object().Get();
    GameObject& b = world.Object().Get();
    ASSERT_TRUE(pass.Queue(&a, 2.0f));
    ASSERT_TRUE(pass.Queue(&b, 4.0f));
    // Taken as a copy because the pass empties the list.
    const SortedDrawEntry queuedA = pass.queues.sorted[0];
    EXPECT_EQ(queuedA.renderFlags, 0x1234u);
    // Each matrix field is recognised by its own number: 2 is the depth on the stack, 1 the x of
    // the parent transform and 4 the x of the object transform.
    EXPECT_EQ(queuedA.stackMatrix.value.m[3][2], 2.0f);
    EXPECT_EQ(queuedA.parentMatrix.value.m[3][0], 1.0f);
    EXPECT_EQ(queuedA.objectTransform.value.m[3][0], 4.0f);
    EXPECT_EQ(queuedA.sequence, 0u);
    EXPECT_EQ(pass.queues.sorted[1].sequence, 1u);

    PcRenderContext& r = *pass.renderer;
    // Arbitrary state for the pass to save and restore. The scene word includes bit 11 (0x800),
    // which must also appear in the view's frame flags afterwards.
    r.flagWords.render = 0xABCD;
    r.flagWords.scene = 0x800 | 0x20;
    // The live transform is put one level up, so the test can tell whether the pass saves the top
    // of the stack or merely its base.
    r.transformStack.top = 1;
    r.transformStack.values[1] = At(7, 8, 9).value;
    r.transformStack.flags[1] = {1, 0, 0};
    DrawSortedList(pass.context);

    ASSERT_EQ(pass.seen.size(), 2u);
    for (const SeenDraw& s : pass.seen) {
        // Bits 2 and 16 are set for the duration of the pass. They are not in the word set above,
        // so the later comparison shows that they are taken off again.
        EXPECT_EQ(s.scene & 0x10004u, 0x10004u);
        EXPECT_EQ(s.scene & (1u << 10), 0u) << "the previous entry's layered bit is cleared";
        EXPECT_EQ(s.top, 0);
        EXPECT_EQ(s.base.m[3][0], 0.0f);
        EXPECT_EQ(s.base.m[3][2], -5.0f) << "the view's base, not the identity";
        EXPECT_EQ(s.base.m[0][0], 1.0f);
        EXPECT_EQ(s.entryObject, s.object) << "the slot names the entry drawn";
    }
    // b lies at depth 4 and a at depth 2, so b is drawn first although it was queued second.
    EXPECT_EQ(pass.seen[0].object, &b);
    EXPECT_EQ(r.flagWords.render, 0xABCDu);
    EXPECT_EQ(r.flagWords.scene, 0x800u | 0x20u);
    EXPECT_EQ(pass.view.frameFlags[1], 1) << "bit 11 mirrored";
    // The stack is not restored to its old height. It comes back with one level holding the
    // transform that was on top, (7, 8, 9), and the view's current world takes the same value.
    EXPECT_EQ(r.transformStack.top, 0);
    EXPECT_EQ(r.transformStack.values[0].m[3][0], 7.0f) << "the saved top becomes the base";
    EXPECT_EQ(pass.view.currentWorld.m[3][1], 8.0f);
    EXPECT_EQ(pass.entrySlot, nullptr);
}

// An object may be unregistered between queueing and drawing, so the pass has to check each
// entry's object when it reaches it. The dead entry is skipped and the one after it in the queue
// is still drawn.
TEST(Dx9SortedDrawListTest, AnEntryWhoseObjectDiedDrawsNothing) {
    WorldBuilder world;
    SortedPass pass;
    GameObject& kept = world.Object().Get();
    GameObject* dying = &world.Object().Get();
    ASSERT_TRUE(pass.Queue(dying, 1.0f));
    ASSERT_TRUE(pass.Queue(&kept, 1.0f));
    Engine::World::Objects::Unregister(dying);
    DrawSortedList(pass.context);
    EXPECT_EQ(pass.DrawnObjects(), std::vector<GameObject*>{&kept});
}

// An entry queued with a pose carries a copy of the owner record that was in the slot at that
// time. The pass puts the copy in the slot for that entry's draw and then restores what was there.
TEST(Dx9SortedDrawListTest, AnAnimationChildsEntryLendsItsOwnerRecordToItsDrawOnly) {
    WorldBuilder world;
    SortedPass pass;
    GameObject& owner = world.Object().Get();
    GameObject& child = world.Object().Get();
    OwnerDrawRecord record;
    record.object = &owner;
    record.modelInstance = 1;
    const SortedPoseSource source{&child, At(1, 0, 0), At(2, 0, 0)};
    pass.ownerSlot = &record;
    ASSERT_TRUE(pass.Queue(&child, 1.0f, &source));
    // The second entry is queued with the slot empty, so its pose is present but marked as having
    // no owner record.
    pass.ownerSlot = nullptr;
    ASSERT_TRUE(pass.Queue(&owner, 2.0f, &source));
    // Refers into the queue, so it may be used only until the pass empties the list.
    const auto& pose = pass.queues.sorted[0].pose;
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->child.get(), &child);
    EXPECT_EQ(pose->parentTransform.value.m[3][0], 2.0f);
    EXPECT_EQ(pass.queues.sorted[1].pose->ownerRecordPresent, 0);

    // A record already in the slot when the pass starts, which serves to show both that it is left
    // alone and that it is restored.
    const OwnerDrawRecord outer;
    pass.ownerSlot = &outer;
    DrawSortedList(pass.context);
    ASSERT_EQ(pass.seen.size(), 2u);
    // The owner was queued at depth 2 and the child at depth 1, so the owner's entry is the first
    // drawn.
    EXPECT_EQ(pass.seen[0].object, &owner);
    EXPECT_EQ(pass.seen[0].owner, &outer) << "no record in the pose: the slot is left alone";
    ASSERT_NE(pass.seen[1].owner, nullptr);
    EXPECT_NE(pass.seen[1].owner, &record) << "a copy, not the caller's record";
    // The copy has another address but names the same object. The object was read during the draw,
    // since the copy need not outlive it.
    EXPECT_EQ(pass.seen[1].ownerObject, &owner);
    EXPECT_EQ(pass.ownerSlot, &outer);
}

// What the particle-system draw saw.
struct ParticleCall {
    GameObject* object = nullptr;
    const void* current = nullptr;
    std::uint32_t render = 0;
    std::uint16_t top = 0;
    float z = 0.0f;
};
// The particle draw is registered as a plain function with no place for test data, so it reaches
// the list through this pointer. A test must set it before the pass runs.
std::vector<ParticleCall>* particleCalls = nullptr;

void RecordParticleDraw(PcRenderContext* context, const SortedDrawEntry&, GameObject& object) {
    const TransformStack& stack = context->transformStack;
    // Reads the renderer's state as it stands during the draw: the current object, the render
    // flags, the stack height and the depth of the view's current world.
    particleCalls->push_back({&object, context->worldFrame.currentObject, context->flagWords.render,
                              stack.top, context->viewFrame->currentWorld.m[3][2]});
}

// The entry remembers which particle system it was queued for. At draw time the object must still
// be registered and its visual must still hold that same system, otherwise the entry is dropped.
TEST(Dx9SortedDrawListTest, AParticleEntryDrawsOnlyWhileItsObjectShowsTheSameSystem) {
    const struct Case {
        const char* name;
        int change; // 0 none, 1 a new system, 2 the object died
        std::size_t draws;
    } cases[] = {{"unchanged", 0, 1}, {"the visual data was replaced", 1, 0}, {"the object died", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        SortedPass pass;
        // The entry's stack matrix already holds the camera: it is not composed with the view's base.
        pass.view.baseWorld = At(0, 0, 10).value;
        pass.view.baseWorldFlags = {1, 0, 0};
        std::vector<ParticleCall> calls;
        particleCalls = &calls;
        SetSortedParticleDraw(RecordParticleDraw);
        GameObject* object = &world.Object().Get();
        Engine::Render::ObjectVisual visual;
        visual.emitterSet = std::make_shared<Engine::FX::Particles::Runtime>();
        object->visual = &visual;
        // The second transform, at z 6, is the stack matrix, and 0x77 the render flags the draw
        // should see.
        AppendSortedParticleEntry(pass.queues, object, visual.emitterSet, 1, At(0, 0, 0), At(0, 0, 6), 0x77,
                                  3, 100);
        // A new Runtime of the same type is enough to drop the entry, because what counts is the
        // identity of the system and not its contents.
        if (c.change == 1)
            visual.emitterSet = std::make_shared<Engine::FX::Particles::Runtime>();
        if (c.change == 2) {
            // The visual is a local of this loop, so the object lets go of it before being
            // unregistered.
            object->visual = nullptr;
            Engine::World::Objects::Unregister(object);
        }
        DrawSortedList(pass.context);
        // Must stop the case on a mismatch, since calls[0] is read below.
        ASSERT_EQ(calls.size(), c.draws);
        if (c.draws) {
            EXPECT_EQ(calls[0].object, object);
            EXPECT_EQ(calls[0].current, object);
            EXPECT_EQ(calls[0].render, 0x77u);
            // The entry's matrix is one level above the base during the draw. Its z stays 6, where
            // composing it with the view's base at z 10 would have given 16.
            EXPECT_EQ(calls[0].top, 1);
            EXPECT_EQ(calls[0].z, 6.0f);
        }
        EXPECT_EQ(pass.renderer->transformStack.top, 0);
        EXPECT_TRUE(pass.seen.empty()) << "never drawn as an object";
        // The object belongs to the world, which outlives the local visual, so the pointer is
        // cleared before the visual goes. In the third case this was done before the object was
        // unregistered, and the object must not be touched again.
        if (c.change != 2)
            object->visual = nullptr;
        // The list is local to this turn of the loop, so the global pointer must not keep its
        // address.
        particleCalls = nullptr;
    }
}

} // namespace
