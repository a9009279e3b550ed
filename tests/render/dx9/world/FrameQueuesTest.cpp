/*
 * Fills the shared frame queues by hand, runs the functions that drain or gather them, and checks
 * the steps that were drawn and the state left behind. Journal collects the names of the steps
 * that the renderer reports while it is alive. The queue functions receive just the context and
 * find their entries through WorldFrameQueues, so tests begin a new frame before they push
 * anything. Other tests call the object callbacks and the trail drawing directly. A common thread
 * is that flags, lighting and the current instance return to their earlier values.
 */
#include "render/dx9/world/FrameQueues.h"
#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/FrameCallbacks.h"
#include "support/RenderWorldKit.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::RenderWorldKit;
using vur::render::PcRenderContext;

// Registers its own vector as the process-wide step journal and unregisters it on destruction. One
// may live at a time, because the destructor clears the registration rather than putting back an
// earlier one, and it must not move while registered.
struct Journal {
    std::vector<std::string> steps;
    Journal() { vur::render::SetStepJournal(&steps); }
    ~Journal() { vur::render::SetStepJournal(nullptr); }
    // Compares whole names, so counting "layered geometry" does not include "layered geometry pass
    // 1".
    long Count(const char* name) const { return std::count(steps.begin(), steps.end(), name); }
};

TEST(Dx9FrameQueuesTest, EffectGeometrySubmitsItsSetsAndRestoresTheRenderFlags) {
    RenderWorldKit kit;
    vur::ziz::GameObject& object = kit.DrawnObject(0, 0, 0);
    struct Case {
        const char* name;
        std::uint32_t renderFlags;
        bool secondSet;
        long first, second;
    };
    // The first set is drawn even when the second is empty, and flag 0x2000000 suppresses both.
    const Case cases[] = {
        {"both sets", 0, true, 1, 1},
        {"an empty second set", 0, false, 1, 0},
        {"flag 0x2000000 draws nothing", 0x2000000u, true, 0, 0},
    };
    for (const Case& c : cases) {
        auto context = std::make_unique<PcRenderContext>();
        context->flagWords.render = c.renderFlags;
        // Starts away from zero so that the reset made by a draw can be seen.
        context->renderMode.depthBias = 2.0f;
        FrameQueues& queues = WorldFrameQueues();
        // The queues are one shared object that outlives the test, so each case starts from a new
        // frame.
        queues.BeginFrame();
        EffectGeometryQueueEntry entry;
        entry.object = &object;
        // One value in one of the set's arrays is enough for it to count as not empty.
        if (c.secondSet)
            entry.second.third = {1.0f};
        queues.effectGeometry.push_back(std::move(entry));
        EffectGeometryQueueEntry orphan; // no object: skipped
        queues.effectGeometry.push_back(std::move(orphan));
        Journal journal;
        DrawEffectGeometryQueue(context.get());
        EXPECT_EQ(journal.Count("layered geometry"), c.first) << c.name;
        EXPECT_EQ(journal.Count("layered geometry pass 1"), c.second) << c.name;
        EXPECT_EQ(context->flagWords.render, c.renderFlags) << c.name;
        // The bias ends at zero after a draw and keeps its 2 when the flag stopped the drawing.
        EXPECT_EQ(context->renderMode.depthBias, c.first ? 0.0f : 2.0f) << c.name;
        // The queue is emptied even if nothing was drawn; otherwise the entries would turn up in
        // the next pass.
        EXPECT_TRUE(queues.effectGeometry.empty()) << c.name;
        // Still the real object: the orphan, which came later, was passed over without replacing
        // it by null.
        EXPECT_EQ(context->worldFrame.currentObject, &object) << c.name;
    }
}

TEST(Dx9FrameQueuesTest, OptimizedMeshesAndLinkedGeometryDrainTheirQueues) {
    RenderWorldKit kit;
    vur::ziz::GameObject& object = kit.DrawnObject(0, 0, 0);
    vur::ziz::GameObject& plain = kit.Builder().Object(0).Get();
    auto context = std::make_unique<PcRenderContext>();
    FrameQueues& queues = WorldFrameQueues();
    queues.BeginFrame();
    PlacedTransform moved;
    // A translation that can be recognised in the shader transforms after the draw.
    moved.value.m[3][0] = 9.0f;
    moved.flags = {1, 0, 0};
    queues.optimizedMeshes.push_back({&object, moved});
    queues.optimizedMeshes.push_back({&plain, moved});
    queues.linkedGeometry.emplace_back();
    queues.linkedGeometry.back().object = &object;
    context->flagWords.render = 0x1u;
    Journal journal;
    DrawOptimizedMeshQueue(context.get());
    // Two entries were queued but one step is reported, so being in the queue is not enough for an
    // object to be drawn as a receiver.
    EXPECT_EQ(journal.Count("projected-texture receiver"), 1);
    // The transform comes from the queue entry.
    EXPECT_EQ(context->shaderTransforms.a.m[3][0], 9.0f);
    DrawLinkedGeometryQueue(context.get());
    // The journal has been running since before the first queue, so this count covers both calls.
    EXPECT_EQ(journal.Count("layered geometry"), 1);
    EXPECT_EQ(context->flagWords.render, 0x1u);
    EXPECT_TRUE(queues.optimizedMeshes.empty());
    EXPECT_TRUE(queues.linkedGeometry.empty());
}

// A draw callback that notes, at the moment it is called, which instance is current and whether
// lighting is allowed. Looking at the state after the call would be too late, since the callbacks
// put it back.
struct DrawRecorder {
    ObjectDrawState* state = nullptr;
    std::vector<std::int32_t> slots;
    std::vector<bool> lighting;
    // The lambda captures nothing and gets the recorder back through the user pointer. The result
    // therefore refers to this object, which has to outlive it and stay in place.
    ObjectDraw AsDraw() {
        return {[](void* user, vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*) {
                    auto* self = static_cast<DrawRecorder*>(user);
                    // -1 stands for no current instance, so a draw outside an instance can be told
                    // from the slots 1 and 2 used below.
                    self->slots.push_back(
                        self->state->currentInstance ? self->state->currentInstance->modelSlot : -1);
                    self->lighting.push_back(self->state->lightingAllowed);
                },
                this};
    }
};

TEST(Dx9FrameQueuesTest, CallbacksRestoreWhatTheyChange) {
    ObjectDrawState state;
    DrawRecorder recorder;
    recorder.state = &state;
    const ObjectDraw draw = recorder.AsDraw();
    Engine::World::ModelInstances::Identity outer;
    outer.modelSlot = 1;
    Engine::World::ModelInstances::Identity inner;
    inner.modelSlot = 2;
    // An instance drawn inside an instance: the outer identity is back afterwards, then none.
    struct Nesting {
        ObjectDrawState* state;
        const ObjectDraw* draw;
        // The callback passes on a single user pointer, so what the nested draw needs is bundled
        // in this struct.
        const Engine::World::ModelInstances::Identity* inner;
    } nesting{&state, &draw, &inner};
    const ObjectDraw outerDraw{[](void* user, vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*) {
                                   auto* n = static_cast<Nesting*>(user);
                                   // Runs while the outer instance is current. It draws the inner
                                   // one, which records slot 2, and the plain draw after it
                                   // records slot 1 if the outer identity was put back.
                                   DrawModelInstance(&n->state->currentInstance, *n->draw, nullptr, {},
                                                     *n->inner);
                                   (*n->draw)(nullptr, ObjectEntry::Nested, nullptr);
                               },
                               &nesting};
    DrawModelInstance(&state.currentInstance, outerDraw, nullptr, {}, outer);
    EXPECT_EQ(recorder.slots, (std::vector<std::int32_t>{2, 1}));
    // Nothing was current before the outermost call, so nothing may be current after it.
    EXPECT_FALSE(state.currentInstance.has_value());

    // A node phase whose scene flags have bit 2 draws without lighting; both flags come back.
    for (const std::uint32_t sceneFlags : {0x0u, 0x4u}) {
        recorder.lighting.clear();
        DrawNodeObject(state, draw, sceneFlags, nullptr);
        // The one-element vector also demands exactly one draw. Flags 0x0 record lighting as
        // allowed, 0x4 as not allowed.
        EXPECT_EQ(recorder.lighting, (std::vector<bool>{sceneFlags == 0}));
        EXPECT_TRUE(state.lightingAllowed);
        EXPECT_FALSE(state.nodePhase);
    }

    // A draw that throws leaves both callbacks' state as it was.
    const ObjectDraw throwing{[](void*, vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*) {
                                  throw std::runtime_error("draw failed");
                              },
                              nullptr};
    // Set to the unusual value first, so the check after the exception proves that the saved value
    // returns and not a fixed true.
    state.lightingAllowed = false;
    EXPECT_THROW(DrawNodeObject(state, throwing, 0x0u, nullptr), std::runtime_error);
    EXPECT_FALSE(state.lightingAllowed);
    EXPECT_FALSE(state.nodePhase);
    state.currentInstance = outer;
    // The same idea for instances: slot 1 is current, the throwing draw runs under slot 2, and
    // slot 1 must be back afterwards.
    EXPECT_THROW(DrawModelInstance(&state.currentInstance, throwing, nullptr, {}, inner), std::runtime_error);
    ASSERT_TRUE(state.currentInstance.has_value());
    EXPECT_EQ(state.currentInstance->modelSlot, 1);
}

} // namespace

namespace {

// Gathers water from three queued objects, two of which share a surface while the third lies
// behind the eye, so one entry is expected. This is repeated with the water effects on and off,
// because the setting decides which geometry the entry refers to.
TEST(Dx9FrameQueuesTest, WaterIsGatheredOncePerSurfaceAndCulledByTheView) {
    RenderWorldKit kit;
    auto context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    context->viewFrame = &view;
    // The size and the view have to be in the context before ApplyCamera runs, because culling
    // relies on the view it sets up.
    context->width = 64;
    context->height = 48;
    ApplyCamera(context.get(), Engine::Math::Transform::Value::Identity(), 1.5f); // looking along -y
    // With the eye at the origin looking along -y, these objects are 10 and 20 ahead and the third
    // is 10 behind.
    vur::ziz::GameObject& first = kit.Builder().Object(0).At(0, -10, 0).Get();
    vur::ziz::GameObject& second = kit.Builder().Object(0).At(0, -20, 0).Get();
    vur::ziz::GameObject& behind = kit.Builder().Object(0).At(0, 10, 0).Get();
    // The returned surface is handed to the second object, which makes the two count as one.
    const auto shared = kit.WaterSurface(first, true);
    kit.WaterSurface(second, true, shared);
    kit.WaterSurface(behind, false);
    const bool effectsWere = Engine::Config::CurrentSettings().video.waterEffectsEnabled;
    for (const bool effects : {true, false}) {
        Engine::Config::CurrentSettings().video.waterEffectsEnabled = effects;
        FrameQueues& queues = WorldFrameQueues();
        // Drops the entries of the previous round, which is why index 0 below is the first object
        // both times.
        queues.BeginFrame();
        for (vur::ziz::GameObject* object : {&first, &second, &behind}) {
            ModifierObjectQueueEntry entry;
            entry.object = object;
            entry.objectTransform.value.SetTranslation(object->worldTransform.matrix.Translation());
            entry.objectTransform.flags = {1, 0, 0};
            entry.drawTransform = entry.objectTransform;
            queues.modifierObjects.push_back(entry);
        }
        Journal journal;
        GatherWater(context.get());
        EXPECT_EQ(journal.Count("water"), 1);
        ASSERT_EQ(queues.water.size(), 1u) << effects;
        const WaterDrawEntry& water = queues.water[0];
        // The first object that carries the surface supplies the entry. Source and transform are
        // pointers into modifierObjects, so that queue is filled before gathering and its elements
        // must stay in place while the water entries are in use.
        EXPECT_EQ(water.source, &queues.modifierObjects[0]);
        EXPECT_EQ(water.drawTransform, &queues.modifierObjects[0].drawTransform.value);
        // The quad has 4 vertices and 6 indices, two triangles; the full mesh has 5 and 9, three
        // triangles.
        EXPECT_EQ(water.vertexCount, effects ? 4u : 5u) << "a flat mesh is its quad while the effects are on";
        EXPECT_EQ(water.indexCount, effects ? 6u : 9u);
        // The third array is missing exactly when the quad is used, so code that reads water
        // entries has to accept a null there.
        EXPECT_EQ(water.third == nullptr, effects);
        EXPECT_EQ(water.colour[0], 1.0f);
    }
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = effectsWere;
}

} // namespace

namespace {

TEST(Dx9FrameQueuesTest, ATrailPieceDrawsToAlphaAndPutsTheMaterialFlagsBack) {
    auto context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    context->viewFrame = &view;
    struct Case {
        std::uint32_t loaded;
        std::uint8_t mask;
    };
    // Zero and non-zero flag words are tried with both masks, so resetting the word to a fixed
    // value would fail in at least one case.
    for (const Case c : {Case{0x0, 0}, Case{0x0, 1}, Case{0x8, 0}, Case{0x60, 1}}) {
        Engine::Render::Material material;
        // A single layer is the least that gets a piece drawn; the material without layers below
        // shows the other side.
        material.layers.resize(1);
        material.renderFlags = c.loaded;
        Engine::World::Components::TrailGeometry piece;
        piece.graphicObject = &material;
        piece.style = c.mask;
        Journal journal;
        DrawTrailPiece(context.get(), piece, false);
        EXPECT_EQ(journal.Count("layered geometry"), 1);
        EXPECT_EQ(material.renderFlags, c.loaded) << "the loaded flag word is back";
        // Alpha writing stays off after the piece. Unlike the material's flags, it is not put
        // back.
        EXPECT_FALSE(context->renderMode.alphaWriteAllowed);
    }
    // No layers, or not a material: nothing drawn.
    Engine::Render::Material bare;
    Engine::World::Components::TrailGeometry piece;
    piece.graphicObject = &bare;
    Journal journal;
    DrawTrailPiece(context.get(), piece, false);
    piece.graphicObject = nullptr;
    DrawTrailPiece(context.get(), piece, false);
    // Covers both calls above, one with a material without layers and one with no graphic object.
    EXPECT_EQ(journal.Count("layered geometry"), 0);
}

} // namespace
