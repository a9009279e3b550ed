// The object's modifiers around its Direct3D 9 draw: render parameters gathered, vision effects begun and
// ended by game and phase, switched-off modifiers ignored, the first game's effect modifiers sorted.
#include "render/dx9/modifiers/ModifierLateWork.h"

#include "fx/EffectShape.h"
#include "fx/geometry/Strands.h"
#include "fx/screen/HeatShimmer.h"
#include "render/Material.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/WorldPasses.h"
#include "support/LayeredGeometryLog.h"
#include "support/MeshObjectKit.h"
#include "support/ModifierRecords.h"
#include "support/RenderEffectSections.h"
#include "support/ScreenEffectsScope.h"
#include "support/StrandKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace C = Engine::World::Components;
using namespace Engine::Render::DX9;
using Karnwick::Testing::AttachRecord;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;

// Selector 6 with its value in the first slot is what the vision test below attaches. The late
// work there is given the same value, 90, in the capture.
std::shared_ptr<C::FxController> VisionSelector(std::uint32_t value) {
    auto fx = std::make_shared<C::FxController>();
    fx->a = std::make_unique<C::FxSelectorA>();
    fx->a->selector = 6;
    fx->a->values[0] = value;
    return fx;
}

// The game number counts from zero, so 1 is the second game. It applies the selector in either
// phase state given here as 0, the third game needs the late phase, and the first game does not
// apply it. The bit 0x4000000 on the modifier switches it off where it would otherwise count.
TEST(Dx9ModifierLateWorkTest, AVisionSelectorCountsByGameAndPhaseAndNotWhenSwitchedOff) {
    struct Case {
        const char* name;
        int game;
        std::uint32_t flags;
        std::uint8_t latePhase;
        bool applies;
    } cases[] = {
        {"second game", 1, 0, 0, true},
        {"first game", 0, 0, 0, false},
        {"third game before the late phase", 2, 0, 0, false},
        {"third game in the late phase", 2, 0, 1, true},
        {"switched off", 1, 0x4000000, 0, false},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        vur::ziz::GameObject& object = kit.Object();
        object.flagWord |= 0x2000;
        AttachRecord(object, 28, c.flags, VisionSelector(90));
        ModifierCapture& capture = *setup.frame->Context().modifierPass;
        auto& frame = setup.context->worldFrame;
        // The late phase is read from this element, and it has to be set before the object is
        // noted.
        frame.visionState[3] = c.latePhase;
        RenderParameterSet set;
        // A selector that counts prepares the vision mask and starts the effect; gathering goes on.
        EXPECT_TRUE(NoteModifierObject(capture, &object, set)) << c.name;
        // The return value is true in each case, so it does not tell whether the selector counted;
        // these two fields do.
        EXPECT_EQ(frame.visionState[2], c.applies ? 1 : 0) << c.name;
        EXPECT_EQ(frame.visionDraw[0], c.applies ? 1 : 0) << c.name;

        // The late work ends a vision effect that counts.
        frame.visionState[2] = 1;
        // The effect is marked as running by hand, whatever the gathering did. In the cases that
        // do not apply the fields would otherwise be zero already, and leaving them alone could
        // not be told from ending the effect.
        frame.visionDraw[0] = frame.visionDraw[1] = frame.visionDraw[2] = 1;
        *setup.frame->Context().visionEffect = 1;
        // The value equals the one in the selector, so the late work meets the effect that this
        // modifier stands for.
        capture.visionValue = 90;
        capture.visionAlpha = 90;
        QueueObjectLateWork(capture, &object, set, {}, {}, nullptr, nullptr);
        // The expectations turn round here: a selector that counts brings the fields back to 0,
        // and one that does not leaves them at the values set above.
        EXPECT_EQ(frame.visionState[2], c.applies ? 0 : 1) << c.name;
        EXPECT_EQ(frame.visionDraw[1], c.applies ? 0 : 1) << c.name;
        EXPECT_EQ(*setup.frame->Context().visionEffect, c.applies ? 0 : 1) << c.name;
        EXPECT_EQ(capture.visionValue, c.applies ? 0 : 90) << c.name;
        // The phase and the running marks are put back to zero so that no case leaves them for the
        // next.
        frame.visionState[3] = 0;
        frame.visionState[2] = 0;
        *setup.frame->Context().visionEffect = 0;
    }
}

// Records are first gathered into sets of their own, where slots 0 and 9 are taken and 10 is
// ignored. A shared set then collects them for the second half, in which a modifier of kind 37
// empties it.
TEST(Dx9ModifierLateWorkTest, RenderParameterRecordsFillTheirSlotAndAResetModifierEmptiesTheSet) {
    RenderParameterSet set;
    struct Case {
        std::uint32_t slot;
        bool kept;
    } cases[] = {{0, true}, {9, true}, {10, false}};
    for (const Case& c : cases) {
        RenderParameterRecord record;
        record.slot = c.slot;
        // Only the u offset and the alpha are marked as set. The v offset is not, so its slot has
        // to stay at zero.
        record.u = 0.5f;
        record.uSet = 1;
        record.alpha = 77;
        record.alphaSet = 1;
        record.offsetsPresent = 1;
        RenderParameterSet one;
        AccumulateRenderParameters(record, one);
        EXPECT_EQ(one.offsetsPresent, c.kept ? 1 : 0) << c.slot;
        if (c.kept) {
            EXPECT_EQ(one.uOffsets[c.slot], 0.5f);
            EXPECT_EQ(one.vOffsets[c.slot], 0.0f) << "the v offset was not set";
            EXPECT_EQ(one.alphas[c.slot].value, 77);
        }
        // This fills slots 0 and 9 of the shared set, so that the reset below has something to
        // clear.
        AccumulateRenderParameters(record, set);
    }

    ObjectDrawSetup setup;
    MeshObjectKit kit(setup.world, {0, 10, 0});
    vur::ziz::GameObject& object = kit.Object();
    object.flagWord |= 0x2000;
    AttachRecord(object, 37, 0, nullptr);
    QueueObjectLateWork(*setup.frame->Context().modifierPass, &object, set, {}, {}, nullptr, nullptr);
    EXPECT_EQ(set.offsetsPresent, 0);
    EXPECT_EQ(set.uOffsets[0], 0.0f);
    EXPECT_EQ(set.alphas[0].set, 0);
    // The reset clears the set mark and leaves the number behind, so code that reads an alpha must
    // look at the mark first. Slot 0 still holds 77 with its mark at 0.
    EXPECT_EQ(set.alphas[0].value, 77) << "the alpha values stay";
}

// The object, the effect record and the kept vertices are the same for both games, so the game
// number alone decides whether the effect is sorted.
TEST(Dx9ModifierLateWorkTest, TheFirstGamesFadedEffectGoesToTheSortedListAndNoOtherGamesDoes) {
    for (const int game : {0, 1}) {
        ObjectDrawSetup setup(game);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        vur::ziz::GameObject& object = kit.Object();
        object.flagWord |= 0x2000;
        object.bytes.particleDraw = 64; // full fade level
        auto effect = std::make_shared<Engine::FX::EffectShape::Parameters>();
        effect->mode = 1;
        AttachRecord(object, 11, 0, effect);
        // The late work is handed the address of this vector, so it is declared before the call
        // and lives to the end of the loop pass.
        const std::vector<float> kept(12, 0.0f);
        setup.context->flagWords.scene = 0;
        RenderParameterSet set;
        QueueObjectLateWork(*setup.frame->Context().modifierPass, &object, set, {}, {&kit.Mesh(), &kept},
                            nullptr, nullptr);
        // The first pass leaves one entry in a list that is not reached through the setup, and the
        // second expects none. The check therefore needs the list to be empty when a game's pass
        // begins.
        EXPECT_EQ(WorldFrameQueues().sorted.size(), game == 0 ? 1u : 0u) << game;
    }
}

// A heat-shimmer visual (kind 28, record A of sub-kind 2) queues its source at the object's world position
// plus its offset outside the first game, scaled by the top of the renderer's transform stack.
TEST(Dx9ModifierLateWorkTest, AHeatShimmerVisualQueuesItsSourceWithTheStacksTopOutsideTheFirstGame) {
    // The first game must queue nothing, and the third stands for the games that do.
    for (const int game : {0, 2}) {
        ObjectDrawSetup setup(game);
        ASSERT_NE(setup.context, nullptr);
        Karnwick::Testing::ScreenEffectsScope effects(game);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        vur::ziz::GameObject& object = kit.Object();
        object.flagWord |= 0x2000;
        AttachRecord(
            object, 28, 0,
            Karnwick::Testing::HeatShimmerPayload(
                {.offset = {0, 0, 1.5f}, .width = 2, .height = 1, .range = 30, .scaleByTransform = true}));
        TransformStack& stack = setup.context->transformStack;
        stack.top = 1;
        stack.values[1] = Engine::Math::Transform::Value::Identity();
        // Row 2 has y = -3 and the height is 1, so the source comes out 3 high. The negative
        // number shows that the size of the entry is used and not its sign.
        stack.values[1].m[2][1] = -3.0f;
        stack.flags[1] = {0, 1, 0};
        RenderParameterSet set;
        QueueObjectLateWork(*setup.frame->Context().modifierPass, &object, set, {}, {}, nullptr, nullptr);
        // The stack is put back before the assertion below, which leaves the test at once when it
        // fails.
        stack.top = 0;
        ASSERT_EQ(Engine::FX::ScreenEffects::HeatTiming().queued, game == 0 ? 0u : 1u) << game;
        if (game == 0)
            continue;
        const Engine::FX::ScreenEffects::HeatSource& source =
            Engine::FX::ScreenEffects::QueuedHeatSources()[0];
        // The object stands at y = 10 and the offset has no y part, so the height of the object
        // comes through unchanged. Only z gets the offset of 1.5.
        EXPECT_EQ(source.position.y, 10.0f);
        EXPECT_EQ(source.position.z, object.worldTransform.matrix.m[3][2] + 1.5f);
        // The width keeps its 2 while the height is scaled, so the -3 of row 2 does not reach both
        // sizes.
        EXPECT_EQ(source.width, 2.0f);
        EXPECT_EQ(source.height, 3.0f) << "1 x |row 2, y| of the stack's top";
        EXPECT_EQ(source.range, 30.0f);
    }
}

} // namespace

namespace {

// An effect controller of layout 0 to 5 on an object with a visual builds its strands and caps from the
// view frame's camera and queues them once with the modifier's material for the effect-geometry step,
// which draws both sets; its built flag is cleared. Layout 6 or a failed build queues nothing.
TEST(Dx9ModifierLateWorkTest, AnEffectControllerQueuesItsStrandsForTheEffectGeometryStep) {
    // One layout is built and queued. The other two rows end with an empty queue for different
    // reasons: layout 6 is not taken, and the skinned layout fails because there is no skin.
    struct Case {
        const char* name;
        std::uint32_t layout;
        bool caps;
        std::size_t queued;
    } cases[] = {
        {"wandering with caps", Engine::FX::EffectGeometry::WanderingLayout, true, 1},
        {"layout 6", 6, true, 0},
        {"skinned layout without a skin", Engine::FX::EffectGeometry::SkinnedLayout, false, 0},
    };
    for (const Case& c : cases) {
        // Declared before the setup and the kit, the material is destroyed after them. Both the
        // modifier and the queued record hold its address.
        Engine::Render::Material material;
        material.layers.emplace_back();
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        Karnwick::Testing::ShapeAsPrism(kit.Mesh());
        vur::ziz::GameObject& object = kit.Object();
        object.flagWord |= 0x2000;
        auto strands = Karnwick::Testing::WanderingStrands(3, c.caps);
        // The layout is written over strands made for the wandering one, so the rows differ in
        // this parameter and in the caps, not in how the strands were made.
        strands->parameters[0] = c.layout;
        // The flag starts at 1, so the zero checked after the queueing must come from the late
        // work.
        strands->strands.discRebuild = 1;
        C::Modifier& m = Karnwick::Testing::AttachStrands(object, strands, &material);
        RenderParameterSet set;
        const PlacedTransform objectMatrix{object.worldTransform.matrix, object.worldTransform.flags};
        QueueObjectLateWork(*setup.frame->Context().modifierPass, &object, set, objectMatrix, {}, nullptr,
                            nullptr);
        auto& queue = WorldFrameQueues().effectGeometry;
        ASSERT_EQ(queue.size(), c.queued) << c.name;
        if (c.queued) {
            EXPECT_EQ(queue[0].object, &object) << c.name;
            EXPECT_EQ(queue[0].material, &material) << c.name;
            // A quad is two triangles of three indices, so three strands give 3 x 6 = 18, and
            // three caps give the same number in the second set.
            EXPECT_EQ(queue[0].first.indices.size(), 18u) << c.name << ": three strand quads";
            EXPECT_EQ(queue[0].second.indices.size(), 18u) << c.name << ": a cap on each";
            // Four corners for each of the three quads make 12 colours.
            EXPECT_EQ(queue[0].first.third.size(), 12u) << c.name << ": a colour for every vertex";
            EXPECT_EQ(strands->strands.discRebuild, 0) << c.name << ": the built flag is cleared";
            // The log has to exist before the queue is drawn, as it collects the draws made from
            // then on. The strands and the caps arrive as two separate draws.
            Karnwick::Testing::LayeredGeometryLog log;
            DrawEffectGeometryQueue(setup.context);
            EXPECT_EQ(log.draws.size(), 2u) << c.name << ": both sets";
            EXPECT_TRUE(queue.empty()) << c.name;
        }
        // The material belongs to this loop pass, so the modifier gives up its pointer to it
        // before the kit goes.
        m.graphicSlot = nullptr;
    }
}

// A value animator's outputs are its object's render parameters: output A the u offset, output B the v
// offset, the frame index the alpha, each only with its valid byte, on the slot its value names.
TEST(Dx9ModifierLateWorkTest, AValueAnimatorGivesItsSlotsRenderParameters) {
    // The valid bytes are varied apart from the slot. The first row has output A alone, so v and
    // alpha must stay untouched; the second has the lot on slot 9, the last one taken. The last
    // two rows have valid outputs and still give nothing, because of the slot number or the flag.
    struct Case {
        const char* name;
        std::uint32_t slot;
        std::uint32_t flags;
        std::uint8_t aValid, bValid, frameValid;
        bool kept;
    } cases[] = {
        {"output A on slot 2", 2, 0, 1, 0, 0, true},
        {"both outputs and the frame on slot 9", 9, 0, 1, 1, 1, true},
        {"slot 10 is ignored", 10, 0, 1, 1, 1, false},
        {"switched off (0x2000000)", 2, 0x2000000, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup;
        MeshObjectKit kit(setup.world, {0, 10, 0});
        vur::ziz::GameObject& object = kit.Object();
        object.flagWord |= 0x2000;
        Karnwick::Testing::AttachValueAnimator(object, c.flags,
                                               {c.slot, c.aValid != 0, c.bValid != 0, c.frameValid != 0});
        RenderParameterSet set;
        EXPECT_TRUE(NoteModifierObject(*setup.frame->Context().modifierPass, &object, set)) << c.name;
        EXPECT_EQ(set.offsetsPresent, c.kept ? 1 : 0) << c.name;
        // The loop goes over the whole set, so an output written to a neighbouring slot is found
        // too. For slot 9 in the second row it expects u 0.25, v -0.5 and alpha 128, and zeros
        // with no alpha mark in the others.
        for (std::uint32_t slot = 0; slot < RenderParameterSet::Slots; ++slot) {
            const bool mine = c.kept && slot == c.slot;
            EXPECT_EQ(set.uOffsets[slot], mine && c.aValid ? 0.25f : 0.0f) << c.name << " slot " << slot;
            EXPECT_EQ(set.vOffsets[slot], mine && c.bValid ? -0.5f : 0.0f) << c.name << " slot " << slot;
            EXPECT_EQ(set.alphas[slot].set, mine && c.frameValid ? 1 : 0) << c.name << " slot " << slot;
            // The number is compared only where the mark is set, since without it the alpha has no
            // meaning.
            if (mine && c.frameValid)
                EXPECT_EQ(set.alphas[slot].value, 128) << c.name;
        }
    }
}

// The object's draw moves the animated layer by the animator's output and takes its alpha; the layers
// of other slots draw as they are.
TEST(Dx9ModifierLateWorkTest, AValueAnimatorMovesItsLayerInTheObjectsDraw) {
    // Three layers get the same alpha and texture transform, and the animator names slot 2. Layers
    // 0 and 1 serve as the comparison, so a difference in the third can only come from the
    // animator.
    ObjectDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    kit.Material().layers.resize(3);
    for (Engine::Render::MaterialLayer& layer : kit.Material().layers) {
        layer.alpha = 200;
        layer.uv.scaleU = 2.0f; // an active texture transform: u scaled by 2
        layer.uv.scaleV = 1.0f;
        layer.uv.scrollU = layer.uv.scrollV = 1;
    }
    vur::ziz::GameObject& object = kit.Object();
    object.flagWord |= 0x2000;
    // Output A and the frame are valid and output B is not, so the u offset and the alpha change
    // while v stays at zero.
    Karnwick::Testing::AttachValueAnimator(object, 0, {2, true, false, true});
    std::vector<ObjectDrawRecord> journal;
    // The journal is a local vector, so the one used before is put back right after the draw and
    // ahead of the assertions, which may leave the test early.
    std::vector<ObjectDrawRecord>* previous = SetObjectDrawJournal(&journal);
    setup.frame->Draw(&object, ObjectEntry::Listed);
    SetObjectDrawJournal(previous);
    ASSERT_EQ(journal.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(journal[i].uvMatrixHanded) << i;
        // The first four numbers are the scale part and the last two the u and v offsets. Layer 2
        // expects 0.25 for u, so the scale of 2 is not applied to the animator's output.
        const std::array<float, 6> expected{2.0f, 0.0f, 0.0f, 1.0f, i == 2 ? 0.25f : 0.0f, 0.0f};
        EXPECT_EQ(journal[i].uvMatrix, expected) << "layer " << i;
        // The animator's 128 replaces the layer's 200; the two are not multiplied.
        EXPECT_EQ(journal[i].alpha, i == 2 ? 128 : 200) << "layer " << i;
    }
}

} // namespace
