/*
 * Checks what happens to a lit draw besides being drawn: it may receive projected shadows, be
 * recorded in one of two pools for later passes, or wait in a deferred queue until replay. The
 * tests issue draws through the renderer and then look at the pools, the queue, the render mode
 * and the recorded device calls. A shared setup supplies an open scene, a drawn object and a
 * player. Queues have to be replayed and ended in nested order, and recorded state blocks have to
 * be gone before the device is reset.
 */
#include "render/dx9/recorded/LitDrawRecords.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/deferred/DeferredDrawQueue.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/recorded/ColourDiffusion.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/ShadowDrawQueries.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/GameConfigScope.h"
#include "support/LitDrawQuad.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

using Quad = Karnwick::Testing::LitDrawQuad;

// The renderer of the second game with its scene begun, one shadow map, a current object whose model
// receives the projected shadow maps and a reference object (the player) with a shadow controller; game,
// settings, screen-effect switch and the renderer's objects are put back.
struct RecordSetup {
    // Members are built in this order and destroyed in reverse. The config scope comes first, so
    // it is the last to go and outlives whatever the other members change. The world outlives the
    // renderer, which is given pointers to its objects.
    Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::WorldBuilder world{1};
    vur::ziz::GameObject& drawn = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 1}).Get();
    vur::ziz::GameObject& player = world.Object().At(2, 0, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
    Karnwick::Testing::ReceiverVisual receiverVisual{drawn, true, ReceivesProjectedShadowMaps};
    Dx9RendererFixture fixture{Traced()};
    PcRenderContext* context = fixture.Activate();
    // Read before a test can change it, and written back by the destructor.
    std::uint8_t diffusionSwitch = Engine::FX::ScreenEffects::CurrentState().switches[21];
    static Dx9RendererOptions Traced() {
        Dx9RendererOptions options;
        options.trace = true;
        return options;
    }
    // The body runs once the renderer is already active. Game index 1 and shadow quality 2 are the
    // values with which shadows are received and cast in the tests below.
    RecordSetup() {
        Engine::Core::App().gameIndex = 1;
        Engine::Config::CurrentSettings().video.shadowQuality = 2;
        Karnwick::Testing::AddShadowController(player);
        player.state.active = 1;
        drawn.state.active = 1;
        // A frame is rendered when no scene is open yet. The frame's object pointers and map count
        // are set after that, so the tests start from exactly these values.
        if (context && !context->inScene)
            RenderFrame();
        if (context) {
            context->worldFrame.currentObject = &drawn;
            context->worldFrame.shadowMapReference = &player;
            context->shadowMaps.count = 1;
        }
        fixture.Layer().Recorder().ClearTrace();
    }
    // Runs before the members are destroyed, so the pools and the object pointers are cleared
    // while the renderer and the world still exist.
    ~RecordSetup() {
        Engine::FX::ScreenEffects::CurrentState().switches[21] = diffusionSwitch;
        if (context) {
            context->worldFrame.currentObject = nullptr;
            context->worldFrame.shadowMapReference = nullptr;
            context->poolA.Recycle();
            context->poolB.Recycle();
        }
    }
    // Colour diffusion active and the scene captured.
    void CaptureForDiffusion() {
        // Switch 21 is the one whose old value the destructor restores. The profiles are marked
        // valid by hand, so the result does not depend on which programs the device could make.
        Engine::FX::ScreenEffects::CurrentState().switches[21] = 1;
        Engine::FX::ScreenEffects::CurrentState().diffusion.switchOn = 0;
        for (int profile : {1, 2, 15})
            context->pixelShaders.valid[profile] = 1;
        Engine::Config::CurrentSettings().video.colorDiffusionEnabled = true;
        context->screenEffectBytes.sceneCaptured = 1;
    }
    // Counts from the last time the trace was cleared, not from the start of the test.
    std::size_t Count(Method method) { return Only(fixture.Layer().Trace(), {method}).size(); }
};

// The plan is a decision without drawing: game, shadow quality, object flags, the current object's
// model and the draw's word choose the receiver case, and that case tells whether the base draw
// still happens.
TEST(Dx9LitDrawRecordsTest, OnlyTheSecondGamesMarkedObjectsReceiveProjectedShadows) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    struct Case {
        const char* name;
        int game;
        int quality;
        std::uint32_t objectFlags;
        std::uint32_t word;
        bool descriptor;
        std::uint32_t texcoordMode;
        ReceiverCase expected;
    };
    // Object flag 0x80 or 0x200 marks a receiver, while 0x100 does not. With a descriptor, alpha
    // testing (0x10) or blend kind 1 (0x10000) keeps the base, and kind 4 (0x40000) lets it be
    // replaced. Without a descriptor, a texture coordinate transform rules receiving out.
    const Case cases[] = {
        {"no descriptor", 1, 2, 0x80, 0, false, 0, ReceiverCase::ReplacesBase},
        {"bit 9", 1, 2, 0x200, 0, false, 0, ReceiverCase::ReplacesBase},
        {"first game", 0, 2, 0x80, 0, false, 0, ReceiverCase::None},
        {"third game", 2, 2, 0x80, 0, false, 0, ReceiverCase::None},
        {"shadows off", 1, 0, 0x80, 0, false, 0, ReceiverCase::None},
        {"unmarked object", 1, 2, 0x100, 0, false, 0, ReceiverCase::None},
        {"uv transform without descriptor", 1, 2, 0x80, 0, false, 1, ReceiverCase::None},
        {"uv transform with descriptor", 1, 2, 0x80, 0, true, 1, ReceiverCase::ReplacesDescribed},
        {"alpha tested with descriptor", 1, 2, 0x80, 0x10, true, 0, ReceiverCase::KeepsBase},
        {"alpha blended with descriptor", 1, 2, 0x80, 0x10000, true, 0, ReceiverCase::KeepsBase},
        {"additive with descriptor", 1, 2, 0x80, 0x40000, true, 0, ReceiverCase::ReplacesDescribed},
    };
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        Engine::Config::CurrentSettings().video.shadowQuality = c.quality;
        // A new set of inputs per case, so flags from an earlier case cannot leak into this one.
        LitDrawInputs d;
        d.objectFlags = c.objectFlags;
        d.word = c.word;
        const ShadowReceiverPlan plan = PlanShadowReceiver(setup.context, d, c.descriptor, c.texcoordMode);
        EXPECT_EQ(plan.receiver, c.expected) << c.name;
        // The base is left out in the two replacing cases. Drawing it there as well would put the
        // surface on screen twice.
        EXPECT_EQ(plan.baseDraws, c.expected == ReceiverCase::None || c.expected == ReceiverCase::KeepsBase)
            << c.name;
    }
    // A model without the receiver flag, or no object at all, receives nothing.
    Engine::Core::App().gameIndex = 1;
    Engine::Config::CurrentSettings().video.shadowQuality = 2;
    LitDrawInputs d;
    d.objectFlags = 0x80;
    // The same inputs were accepted in the first case of the table, so the model's flag alone
    // turns the answer to None.
    setup.drawn.visual->visualFlags = 0;
    EXPECT_EQ(PlanShadowReceiver(setup.context, d, false, 0).receiver, ReceiverCase::None);
    setup.drawn.visual->visualFlags = ReceivesProjectedShadowMaps;
    // The plan must cope with a null current object, because the model's flags are read through
    // it.
    setup.context->worldFrame.currentObject = nullptr;
    EXPECT_EQ(PlanShadowReceiver(setup.context, d, false, 0).receiver, ReceiverCase::None);
}

// Calls the receive pass directly with plans made by hand, so its output is checked apart from the
// decision that normally leads to it.
TEST(Dx9LitDrawRecordsTest, TheReceivePassSetsItsWordProfileConstantsAndFogByCase) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Quad quad;
    LitDrawInputs d = quad.Inputs();
    // The four bytes differ, so a swapped channel would show in the constant read back below.
    d.materialColour = 0x80402010u;
    PcRenderContext::DrawLitPrimitives(setup.context, d); // fills the batch
    struct Case {
        const char* name;
        ReceiverCase receiver;
        std::uint32_t baseWord;
        std::uint32_t drawWord;
        bool perPixelDrew;
        std::uint32_t maps;
        std::uint32_t blendField; // of the renderer's word afterwards
        std::uint32_t profile;
    };
    // After per-pixel passes a replaced draw takes blend field 0xB, without them 0xA. A kept base
    // gives 0xC whether its own field was 1 or 7, and its profile is 28 for one map and 29 for
    // two.
    const Case cases[] = {
        {"replaces a described draw after passes", ReceiverCase::ReplacesDescribed, 0x20008, 0, true, 1, 0xB,
         30},
        {"replaces a described draw", ReceiverCase::ReplacesDescribed, 0x20008, 0, false, 2, 0xA, 32},
        {"keeps an alpha-tested base", ReceiverCase::KeepsBase, 0x10010, 0x10, false, 1, 0xC, 28},
        {"keeps a base with two maps", ReceiverCase::KeepsBase, 0x70010, 0x10, false, 2, 0xC, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup.context->shadowMaps.count = c.maps;
        // Starting from zero, the blend field found later must have been written by this pass.
        setup.context->renderMode.word = 0;
        setup.context->renderMode.fogOn = 1;
        setup.context->renderMode.fogAllowed = 0;
        setup.fixture.Layer().Recorder().ClearTrace();
        ShadowReceiverPlan plan;
        plan.receiver = c.receiver;
        // Word and flags change per case, while the vertices stay those of the batch filled above.
        LitDrawInputs draw = d;
        draw.word = c.drawWord;
        draw.drawFlags = DrawFlag::DepthTest | DrawFlag::FogAllowed;
        // The base word is handed over separately from the draw's own word: in the kept cases
        // 0x10010 and 0x70010 go with a draw word of 0x10.
        DrawShadowReceiver(setup.context, {&draw, plan, c.baseWord, 0, c.perPixelDrew, nullptr,
                                           Engine::Math::Transform::Value::Identity()});
        EXPECT_EQ((setup.context->renderMode.word >> 16) & 0xF, c.blendField);
        EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 1u);
        // A device may lack the profile's program. The check is then skipped and the remaining
        // ones still apply.
        if (setup.context->pixelShaders.created[c.profile])
            EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
                setup.fixture.Layer().Trace(),
                {Call(Method::SetPixelShader, setup.context->pixelShaders.shaders[c.profile])}));
        // The material colour as (byte 2, byte 1, byte 0, byte 3) / 255.
        float c7[4] = {};
        setup.context->device->GetPixelShaderConstantF(7, c7, 1);
        EXPECT_EQ(c7[0], 0x40 / 255.0f);
        EXPECT_EQ(c7[1], 0x20 / 255.0f);
        EXPECT_EQ(c7[2], 0x10 / 255.0f);
        EXPECT_EQ(c7[3], 0x80 / 255.0f);
        // Fog is off for a pass over a kept base and afterwards on only as far as it was allowed before.
        EXPECT_EQ(setup.context->renderMode.fogOn, c.receiver == ReceiverCase::KeepsBase ? 0u : 1u);
    }
}

// Follows one draw through DrawLitPrimitives for three games. Pool A takes it in the three of
// them; pool B and the receive pass belong to the second game.
TEST(Dx9LitDrawRecordsTest, ADrawWithoutDescriptorIsRecordedInBothPoolsAndReplacedByTheReceivePass) {
    struct Case {
        const char* name;
        int game;
        bool receiver;
        std::uint64_t poolB;
    };
    const Case cases[] = {
        {"second game", 1, true, 1}, {"first game", 0, false, 0}, {"third game", 2, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSetup setup;
        ASSERT_NE(setup.context, nullptr);
        Engine::Core::App().gameIndex = c.game;
        setup.CaptureForDiffusion();
        Quad quad;
        LitDrawInputs d = quad.Inputs();
        d.word = RenderModeBits::AlphaCapableA;
        d.objectFlags = 0x80;
        // A translation of 4 along x. Row 3, column 0 becomes element 12 in the record's flat
        // matrix, where it is looked for below.
        d.world.m[3][0] = 4.0f;
        PcRenderContext::DrawLitPrimitives(setup.context, d);
        // The receive pass draws instead of the base draw.
        EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 1u);
        // The projected transform flag on stage 1 marks the receive pass. The draw count cannot
        // tell the passes apart, as it is 1 either way.
        EXPECT_EQ(Karnwick::Testing::ContainsInOrder(setup.fixture.Layer().Trace(),
                                                     {Call(Method::SetTextureStageState, 1u,
                                                           D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED)}),
                  c.receiver);
        // Fatal on failure, because the first record is read right after it.
        ASSERT_EQ(setup.context->poolA.inUse, 1u);
        // Pool A's record names no object of its own, while pool B's names the player whose shadow
        // it belongs to. Both keep the drawn object and six vertices, three for each of the two
        // triangles.
        const LightingDrawRecord& a = *setup.context->poolA.records[0];
        EXPECT_EQ(a.object, nullptr);
        EXPECT_EQ(a.currentObject, &setup.drawn);
        EXPECT_EQ(a.triangleCount, 2u);
        EXPECT_EQ(a.vertices.size(), 6u);
        EXPECT_FALSE(a.hasMesh);
        EXPECT_EQ(setup.context->poolB.inUse, c.poolB);
        if (c.poolB) {
            const LightingDrawRecord& b = *setup.context->poolB.records[0];
            EXPECT_EQ(b.object, &setup.player);
            EXPECT_EQ(b.currentObject, &setup.drawn);
            EXPECT_EQ(b.world[12], 4.0f);
            EXPECT_EQ(b.vertices.size(), 6u);
        }
        setup.context->poolA.Recycle();
        setup.context->poolB.Recycle();
    }
}

// The first case meets the conditions for a record and the others each take one away, so a case
// that still records points to the condition that is not checked.
TEST(Dx9LitDrawRecordsTest, PoolBKeepsOnlyTheDrawsThatCastIntoThePlayersShadow) {
    struct Case {
        const char* name;
        // Takes the setup by reference, since a case may alter objects, settings or the renderer
        // itself.
        void (*change)(RecordSetup&);
        std::uint64_t poolB;
    };
    const Case cases[] = {
        {"a casting draw", [](RecordSetup&) {}, 1},
        {"an inactive player", [](RecordSetup& s) { s.player.state.active = 0; }, 0},
        {"an excluded drawn object", [](RecordSetup& s) { s.drawn.playerShadowExcluded = 1; }, 0},
        {"no reference object", [](RecordSetup& s) { s.context->worldFrame.shadowMapReference = nullptr; },
         0},
        {"shadows off", [](RecordSetup&) { Engine::Config::CurrentSettings().video.shadowQuality = 0; }, 0},
        {"a particle draw", [](RecordSetup& s) { s.context->screenEffectBytes.shadowMapPerObject = 0; }, 0},
        {"the maps being drawn", [](RecordSetup& s) { s.context->poolB.disabled = true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew per case, so an inactive player or an excluded object does not carry over to
        // the next one.
        RecordSetup setup;
        ASSERT_NE(setup.context, nullptr);
        c.change(setup);
        Quad quad;
        PcRenderContext::DrawLitPrimitives(setup.context, quad.Inputs());
        EXPECT_EQ(setup.context->poolB.inUse, c.poolB);
        // The setup's destructor does not restore these two, so they are put back by hand.
        setup.context->screenEffectBytes.shadowMapPerObject = 1;
        setup.context->poolB.disabled = false;
    }
}

// Starts from a draw that pool A would take with the capture in place, then withdraws the capture
// and switches deferral off.
TEST(Dx9LitDrawRecordsTest, NothingIsRecordedWithoutCaptureOrWhileDeferralIsOff) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.CaptureForDiffusion();
    setup.context->screenEffectBytes.sceneCaptured = 0;
    // Pool B accepts casting draws without a capture, as the test before this one shows, so for
    // that pool this switch is what counts.
    setup.context->screenEffectBytes.deferralEnabled = 0;
    Quad quad;
    LitDrawInputs d = quad.Inputs();
    d.word = RenderModeBits::AlphaCapableA;
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    // Switched on again before the checks, so a failing one cannot leave deferral off.
    setup.context->screenEffectBytes.deferralEnabled = 1;
    EXPECT_EQ(setup.context->poolA.inUse, 0u);
    EXPECT_EQ(setup.context->poolB.inUse, 0u);
}

// With a queue open the draw is held back, and the replay issues it between two state block
// applications: one for the recorded state, one to put the device back.
TEST(Dx9LitDrawRecordsTest, AnEmissiveDrawInAQueueIsDrawnAtTheReplay) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Engine::Core::App().gameIndex = 0;
    Quad quad;
    LitDrawInputs d = quad.Inputs();
    // Additive, without depth writes.
    d.word = 0x40000 | RenderModeBits::AlphaCapableA | RenderModeBits::NoDepthWrite;
    // From here until End the draws that qualify go into this queue.
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(setup.context);
    PcRenderContext::BindPixelShaderProfile(setup.context, 0); // fixed-function pixels
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    // The draw was accepted but has not reached the device yet.
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 0u);
    EXPECT_TRUE(DeferredDrawQueue::Replay(queue));
    EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
        setup.fixture.Layer().Trace(),
        {Call(Method::Apply), Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 36u),
         Call(Method::Apply)}));
    DeferredDrawQueue::End(queue);
    // Without a queue, or when the state cannot be captured, the same draw is made at once.
    setup.fixture.Layer().Recorder().ClearTrace();
    // The previous queue has ended, so the very same inputs now draw at once.
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 1u);
    queue = DeferredDrawQueue::Begin(setup.context);
    // Capture refreshes an existing state block and CreateStateBlock makes a new one. Both have to
    // fail, because a block left by the first replay could otherwise be reused.
    setup.fixture.Layer().Recorder().FailCall(Method::Capture, 0, D3DERR_INVALIDCALL);
    setup.fixture.Layer().Recorder().FailCall(Method::CreateStateBlock, 0, D3DERR_INVALIDCALL);
    setup.fixture.Layer().Recorder().ClearTrace();
    PcRenderContext::DrawLitPrimitives(setup.context, d);
    // Disarmed before the checks, so ending the queue and destroying the renderer work with normal
    // calls again.
    setup.fixture.Layer().Recorder().DisarmAll();
    EXPECT_EQ(setup.Count(Method::DrawPrimitiveUP), 1u);
    EXPECT_TRUE(queue->entries.empty());
    // A failed capture must return its record to the pool, or the record would stay occupied
    // without a queue entry to release it.
    for (const auto& record : StateBlockPool::Records())
        EXPECT_FALSE(record->inUse);
    DeferredDrawQueue::End(queue);
}

// The guard ties a queue to a scope. Leaving that scope by an exception has to end the queue, or
// later draws would collect in one that nobody replays.
TEST(Dx9LitDrawRecordsTest, TheFramesQueuesNestAndEndWhenTheFrameThrows) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    try {
        DeferredDrawsGuard frame(setup.context);
        EXPECT_NE(DeferredDrawQueue::Current(), nullptr);
        throw std::runtime_error("a draw failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(DeferredDrawQueue::Current(), nullptr);

    DeferredDrawsGuard outer(setup.context);
    DeferredDrawQueue* outerQueue = DeferredDrawQueue::Current();
    {
        DeferredDrawsGuard inner(setup.context);
        EXPECT_NE(DeferredDrawQueue::Current(), outerQueue);
        // The replay also closes the inner queue, so the outer one is current again before the
        // inner guard leaves its scope.
        EXPECT_TRUE(ReplayDeferredDraws(setup.context));
        EXPECT_EQ(DeferredDrawQueue::Current(), outerQueue);
    }
    // The inner guard's destructor ran after its queue was already closed. It must not close the
    // outer one in its place.
    EXPECT_EQ(DeferredDrawQueue::Current(), outerQueue);
    EXPECT_TRUE(ReplayDeferredDraws(setup.context));
    EXPECT_EQ(DeferredDrawQueue::Current(), nullptr);
    // The outer queue is already gone through the replay, so both calls and the destructor that
    // follows must do nothing.
    outer.End();
    outer.End(); // ends once
}

// The flush draws pool A's records into the mask. A record too short for one triangle is passed
// over but still removed.
TEST(Dx9LitDrawRecordsTest, TheMaskReplaySkipsShortRecordsAndEmptiesThePool) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    DrawRecordPool& pool = setup.context->poolA;
    // An empty pool: only the flag and the count.
    FlushDeferredDrawQueue(setup.context);
    // An empty pool causes no device call at all, not even a state change.
    EXPECT_TRUE(setup.fixture.Layer().Trace().empty());
    EXPECT_FALSE(pool.disabled);
    // Two vertices give 2 / 3 = 0 triangles and six give 2, so one record is to be skipped and the
    // other drawn.
    for (std::size_t size : {std::size_t{2}, std::size_t{6}}) {
        // Acquire hands out the record to fill, and Append makes it count. Filling it has to
        // happen between the two.
        LightingDrawRecord* record = pool.Acquire();
        record->vertices.resize(size);
        record->triangleCount = static_cast<std::uint32_t>(size / 3);
        record->renderState.word = 0x1000Au;
        pool.Append();
    }
    FlushDeferredDrawQueue(setup.context);
    EXPECT_TRUE(
        Karnwick::Testing::EqualsCalls(Only(setup.fixture.Layer().Trace(), {Method::DrawPrimitiveUP}),
                                       {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 36u)}));
    // Drawn into the mask: no blending kind, no depth write, colour writes off.
    EXPECT_EQ(setup.context->renderMode.word, 0x0024Au);
    EXPECT_EQ(pool.inUse, 0u);
    EXPECT_FALSE(pool.disabled);
    // The vertices are gone but their storage is kept, so the next frame can fill the records
    // without allocating again.
    for (const auto& record : pool.records) {
        EXPECT_TRUE(record->vertices.empty());
        EXPECT_GE(record->vertices.capacity(), 2u);
    }
}

TEST(Dx9LitDrawRecordsTest, TheColourDiffusionPassDrawsTheViewportQuadAndLeavesAlphaWritesOff) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    // Both starting values are tried, since the pass should end with alpha writes off and not with
    // whatever was set before.
    for (const bool alphaWrite : {false, true}) {
        SCOPED_TRACE(alphaWrite);
        RenderModeState& mode = setup.context->renderMode;
        // Recognisable values for word, reference and colour. The pass sets material state of its
        // own, and these must be back afterwards.
        PcRenderContext::SetMaterialState(setup.context, 0x1008u, 7, 3, 0x11223344u);
        mode.alphaWriteAllowed = alphaWrite;
        setup.fixture.Layer().Recorder().ClearTrace();
        EXPECT_EQ(RunColourDiffusionPass(setup.context), setup.context);
        EXPECT_FALSE(mode.alphaWriteAllowed);
        EXPECT_EQ(mode.word, 0x1008u);
        EXPECT_EQ(mode.alphaReference, 7u);
        EXPECT_EQ(mode.colour, 0x11223344u);
        const auto draws = Only(setup.fixture.Layer().Trace(), {Method::DrawIndexedPrimitive});
        ASSERT_EQ(draws.size(), 1u);
        // Four vertices and two triangles make the quad. The base vertex is left open, because it
        // depends on where the dynamic buffer had room.
        EXPECT_TRUE(Karnwick::Testing::Matches(
            draws[0], Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, AnyArg, 0u, 4u, 0u, 2u)));
        // The constant can be checked only if the program for profile 11 exists. Green is then 1
        // and the other three add up to 0.
        if (setup.context->pixelShaders.created[11]) {
            float c7[4] = {};
            setup.context->device->GetPixelShaderConstantF(7, c7, 1);
            EXPECT_EQ(c7[1], 1.0f);
            EXPECT_EQ(c7[0] + c7[2] + c7[3], 0.0f);
        }
    }
}

// A queued mesh draw must not depend on buffers that may change before the replay, so the record
// carries its own copies. The refusals come first, then one accepted draw is replayed.
TEST(Dx9LitDrawRecordsTest, AnEmissiveMeshRangeIsQueuedWithCopiesOfItsStreamsAndIndices) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    PcRenderContext* context = setup.context;
    IDirect3DDevice9* device = context->device;
    // Four positions of 12 bytes each, 48 bytes in all, which is exactly the size of the data
    // below.
    StaticVertexBuffer* vertices = PcRenderContext::CreateStaticVertexBuffer(context, 4, 12);
    const float data[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    vertices->SetData(data, sizeof data);
    const std::uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    IndexGroup* group = PcRenderContext::CreateIndexGroup(context, 2, triangles);
    group->indexBuffer->Upload();
    // The renderer's note of its bound stream and the device's actual stream are set to the same
    // buffer. Recording relies on their agreement, and the refusal further down breaks it on
    // purpose.
    context->renderMode.binding.stream0 = vertices;
    context->renderMode.binding.dynamic = nullptr;
    context->renderMode.binding.stream1 = nullptr;
    DeviceState::SetStreamSourceLocked(device, 0, vertices->buffer, 0, 12);
    DeviceState::SetStreamSourceLocked(device, 1, nullptr, 0, 0);
    PcRenderContext::SetMaterialState(
        context, 0x40000 | RenderModeBits::AlphaCapableA | RenderModeBits::NoDepthWrite, 0, -1, 0xFFFFFFFFu);
    PcRenderContext::ApplyTextureStages(context, DrawFlag::DepthTest);
    PcRenderContext::BindPixelShaderProfile(context, 0);
    DeviceState::SetFVF(device, D3DFVF_XYZ); // positions only, as the stream holds

    // Without a queue, and with a stream the renderer did not bind, nothing is recorded.
    EXPECT_FALSE(PcRenderContext::RecordMeshDraw(context, *group, 0, 4));
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(context);
    IDirect3DVertexBuffer9* stranger = nullptr;
    // The same 48 bytes and, when bound, the same stride as the real stream, so the buffers differ
    // only in identity.
    device->CreateVertexBuffer(48, 0, 0, D3DPOOL_MANAGED, &stranger, nullptr);
    DeviceState::SetStreamSourceLocked(device, 0, stranger, 0, 12);
    EXPECT_FALSE(PcRenderContext::RecordMeshDraw(context, *group, 0, 4));
    DeviceState::SetStreamSourceLocked(device, 0, vertices->buffer, 0, 12);
    // A vertex range past the stream's data is refused too.
    EXPECT_FALSE(PcRenderContext::RecordMeshDraw(context, *group, 1, 4));
    // None of the refused attempts may leave a state block marked as in use.
    for (const auto& record : StateBlockPool::Records())
        EXPECT_FALSE(record->inUse);

    ASSERT_TRUE(PcRenderContext::RecordMeshDraw(context, *group, 0, 4));
    // Refers to the queue's own record, so it is read before End is called.
    const DeferredDrawRecord& record = *queue->entries.back().record;
    EXPECT_TRUE(record.streamValid[0]);
    EXPECT_FALSE(record.streamValid[1]);
    EXPECT_EQ(record.streamStride[0], 12u);
    // Six 16-bit indices take 12 bytes.
    EXPECT_EQ(record.indexCapacity, 12u);
    setup.fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(DeferredDrawQueue::Replay(queue));
    // Stream and indices are expected from the record's own buffers, which shows that the replay
    // uses the copies. The draw covers vertices 0 to 3 and two triangles.
    EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
        setup.fixture.Layer().Trace(),
        {Call(Method::SetStreamSource, 0u, record.vertexBuffers[0], 0u, 12u),
         Call(Method::SetIndices, record.indexBuffer),
         Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 0, 0u, 4u, 0u, 2u)}));
    DeferredDrawQueue::End(queue);

    // The device and the renderer let go of the buffers before these are released, so neither
    // keeps a pointer to a destroyed one.
    DeviceState::SetStreamSourceLocked(device, 0, nullptr, 0, 0);
    DeviceState::SetIndices(device, nullptr);
    context->renderMode.binding.stream0 = nullptr;
    stranger->Release();
    PcRenderContext::FreeIndexGroup(context, group);
    ReleaseStaticVertexBuffer(vertices);
}

// Queues a draw first so that the pool really holds a state block, then resets the device.
TEST(Dx9LitDrawRecordsTest, ADeviceResetEmptiesThePoolAndKeepsFollowingTheDevice) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    PcRenderContext* context = setup.context;
    EXPECT_EQ(StateBlockPool::Device(), context->device);
    Quad quad;
    LitDrawInputs d = quad.Inputs();
    d.word = 0x40000 | RenderModeBits::AlphaCapableA | RenderModeBits::NoDepthWrite;
    DeferredDrawQueue* queue = DeferredDrawQueue::Begin(context);
    PcRenderContext::BindPixelShaderProfile(context, 0);
    PcRenderContext::DrawLitPrimitives(context, d);
    EXPECT_TRUE(DeferredDrawQueue::Replay(queue));
    // Ending the queue frees its entries but leaves the state block in the pool for reuse, as the
    // assertion below confirms. That block is what would stand in the way of the reset.
    DeferredDrawQueue::End(queue);
    ASSERT_FALSE(StateBlockPool::Records().empty());
    // A reset is refused while a state block lives: the pool lets them go first.
    context->device->EndScene();
    // The flag is changed by hand along with the device's scene, because the scene is closed and
    // opened here directly on the device.
    context->inScene = false;
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    context->inScene = SUCCEEDED(context->device->BeginScene());
    // Records and saved state are gone, yet the pool still knows its device and can create new
    // blocks after the reset.
    EXPECT_TRUE(StateBlockPool::Records().empty());
    EXPECT_EQ(StateBlockPool::SavedState(), nullptr);
    EXPECT_EQ(StateBlockPool::Device(), context->device);
}

TEST(Dx9LitDrawRecordsTest, TheMaskPassCoversTheViewportWithoutHalfPixelShiftAndWritesOnlyAlpha) {
    RecordSetup setup;
    ASSERT_NE(setup.context, nullptr);
    PcRenderContext* context = setup.context;
    // Without profile 11 the fixed-function stages draw it, which the rasteriser shows.
    const std::uint8_t created = context->pixelShaders.created[11];
    // Pretends that the program is absent, and the real value returns right after the pass so that
    // later draws are not affected.
    context->pixelShaders.created[11] = 0;
    // The target starts opaque, so the alpha of 0 read back later can only come from the pass.
    context->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
    DrawFullViewportPass(context);
    context->pixelShaders.created[11] = created;
    const DynamicVertexBuffer* buffer = context->dynamicBuffers.at(0x44);
    // A vertex takes 20 bytes, or five floats, so lastStart counts vertices and corner i begins at
    // float 5 * i.
    const auto* corners = reinterpret_cast<const float*>(buffer->bytes.data() + 20u * buffer->lastStart);
    const float width = static_cast<float>(context->viewport.Width);
    const float height = static_cast<float>(context->viewport.Height);
    // The corners lie on whole pixels. With a half-pixel shift the first would read (-0.5, -0.5)
    // instead of (0, 0).
    const float expected[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[5 * i], expected[i][0]) << i;
        EXPECT_EQ(corners[5 * i + 1], expected[i][1]) << i;
        // The fourth float is the reciprocal w of a position already in screen space, so 1 means
        // no perspective.
        EXPECT_EQ(corners[5 * i + 3], 1.0f) << i;
    }
    const auto image = Karnwick::Testing::ReadBackBuffer(*context->device);
    image.Write("dx9-alpha-mask-pass");
    // Alpha went from 0xFF to 0 while the colour 0x204060 survived, at two far-apart points and
    // one between them.
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{63u, 47u}, std::pair{32u, 20u}})
        EXPECT_EQ(image.At(x, y), 0x00204060u) << x << "," << y;
    EXPECT_FALSE(context->renderMode.alphaWriteAllowed);
}

} // namespace
