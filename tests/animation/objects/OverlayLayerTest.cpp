/*
 * Follows an overlay from its start on a layer through fading in, playing in full and fading out
 * to being switched off, and checks which layers count for fades and bone masks.
 * StartAnimationOnLayer fills the layer that currentLayer selects from a slot's first entry,
 * AdvanceFades works out weight and phase from a time, and StopOverlayLayer moves the layer to an
 * early fade-out. The tests often set phase, weight or rate by hand to reach one moment of a fade
 * without playing up to it.
 */
#include "animation/LayerFixture.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/tracks/TrackTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using Karnwick::Testing::TimedChannels;

class OverlayLayerTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    void SetUp() override {
        AnimationLayerTest::SetUp();
        Game(1);
        // More than 32 bones, so that the bone mask needs its second word.
        Bones(40);
        // Animation 0 drives the root and bones 3 and 35 for ten seconds; animation 1 is empty.
        ChannelSetWriter writer;
        writer.Channel(0x0001).Key(600, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
        writer.Channel(0x0001, 3).Key(600, 0x0080).Record(Rec().Vectors({{1, 0, 0}}));
        writer.Channel(0x0001, 35).Key(600, 0x0080).Record(Rec().Vectors({{2, 0, 0}}));
        AnimationSet& overlay = Set(255, {&Channels(writer)});
        // The two blend codes differ only in bit 6, so a swap of blend-in and blend-out would be
        // noticed.
        overlay.entries[0].idTable = {{BlendOutId, 0, 0, 0x4E}, {BlendInId, 0, 0, 0x0E}};
        AnimationSet& empty = Set(255, {});
        AnimationSet& main = Set(255, {&Channels(TimedChannels({60}))});
        Play(main);
        // The position in this list is the animation index that the tests pass to
        // StartAnimationOnLayer.
        slots.sets = {&overlay, &empty};
        blend = ObjectBlendState(&object, true);
        ASSERT_NE(blend, nullptr);
    }
    OverlayLayer& Layer(std::size_t i) { return blend->layers[i]; }

    struct ObjectBlendState* blend = nullptr;
};

TEST_F(OverlayLayerTest, StartingBindsTheFirstEntryWithItsBlendCodesAndBoneMask) {
    EXPECT_EQ(ObjectBlendState(&object, true), blend) << "made once";
    // With a blend state but nothing started, the answer is 0xFFFF. The tests below get -1 when
    // the blend state is gone, and in the first game once the overlays are off.
    EXPECT_EQ(CurrentOverlayAnimation(object), 0xFFFF);
    StartAnimationOnLayer(object, *blend, 0, false);
    OverlayLayer& layer = Layer(0);
    EXPECT_EQ(layer.active, 1);
    EXPECT_EQ(layer.animationIndex, 0);
    EXPECT_EQ(layer.blendIn, 0x0E);
    EXPECT_EQ(layer.blendOut, 0x4E);
    // Bone n is bit n % 32 of word n / 32: bone 3 sets bit 3 of word 0, and bone 35 sets bit 35 -
    // 32 = 3 of word 1. The root channel adds no bit.
    EXPECT_EQ(layer.boneMask[0], 1u << 3);
    EXPECT_EQ(layer.boneMask[1], 1u << 3);
    EXPECT_FLOAT_EQ(layer.group.rate, 60.0f);
    ASSERT_NE(layer.group.states[0], nullptr);
    EXPECT_EQ(layer.group.states[0]->set, slots.sets[0]->entries[0].channelSets[0]);
    EXPECT_TRUE(object.animation.playback.layerFlags & LayerFlags::OverlaysActive);
    EXPECT_EQ(CurrentOverlayAnimation(object), 0);

    layer.phase = OverlayPhase::Full;
    StartAnimationOnLayer(object, *blend, 0, false);
    EXPECT_EQ(layer.phase, OverlayPhase::Full) << "the same overlay again without force does nothing";
    // The top bit of the index forces the restart although the last argument is false; the
    // remaining bits still name animation 0.
    StartAnimationOnLayer(object, *blend, 0x80000000u, false);
    EXPECT_EQ(layer.phase, OverlayPhase::Off) << "forced: started again";
    EXPECT_EQ(layer.flags, OverlayFlags::Restarted);

    StartAnimationOnLayer(object, *blend, 5, true); // beyond the slots: nothing
    EXPECT_EQ(layer.animationIndex, 0);
    blend->currentLayer = 1;
    StartAnimationOnLayer(object, *blend, 1, true); // a set without entries on the other layer
    EXPECT_EQ(Layer(1).active, 0);
    EXPECT_TRUE(object.animation.playback.layerFlags & LayerFlags::OverlaysActive) << "layer 0 still plays";
}

TEST_F(OverlayLayerTest, FadeInFollowsTheBlendInCodeAndItsEasing) {
    StartAnimationOnLayer(object, *blend, 0, false);
    // Code 0x0E is 14 and stands for 15 frames, or 0.25 s, so x = 0.125 is half-way in. With bit 6
    // set, that half becomes 0.5 * 0.5 = 0.25. The fade-out takes the last 0.25 s of the ten
    // seconds, from 9.75 on: 9.7 is still full and 9.875 is at half. Times before the start or
    // past the end give weight 0.
    const struct {
        std::uint8_t code;
        float x;
        float weight;
        std::uint8_t phase;
    } cases[] = {
        {0x0E, 0.125f, 0.5f, OverlayPhase::FadingIn},  // 15 frames: half-way
        {0x4E, 0.125f, 0.25f, OverlayPhase::FadingIn}, // bit 6 alone eases in
        {0x0E, 0.5f, 1.0f, OverlayPhase::Full},
        {0x0E, 9.7f, 1.0f, OverlayPhase::Full},                      // the fade-out is 15 frames
        {0x0E, 10.0f - 0.25f * 0.5f, 0.5f, OverlayPhase::FadingOut}, // (blend-out code 0x0E)
        {0x0E, 10.5f, 0.0f, OverlayPhase::Off},
        {0x0E, -1.0f, 0.0f, OverlayPhase::Off},
    };
    for (const auto& c : cases) {
        // AdvanceFades changes the layer, so codes, flags and phase are set again for each row;
        // otherwise the end of one row would be the start of the next.
        Layer(0).blendIn = c.code;
        Layer(0).blendOut = 0x0E;
        Layer(0).flags = 0;
        Layer(0).phase = OverlayPhase::FadingIn;
        ObjectBlendState::AdvanceFades(*blend, c.x);
        EXPECT_FLOAT_EQ(Layer(0).weight, c.weight) << int(c.code) << " " << c.x;
        EXPECT_EQ(Layer(0).phase, c.phase) << int(c.code) << " " << c.x;
        // Fading means a weight strictly between 0 and 1; a full or an absent layer does not
        // count.
        EXPECT_EQ(ObjectBlendState::IsFading(*blend), c.weight > 0.0f && c.weight < 1.0f);
    }
}

TEST_F(OverlayLayerTest, LayerThatDoesNotAdvanceKeepsItsWeightAndPhase) {
    StartAnimationOnLayer(object, *blend, 0, false);
    Layer(0).weight = 0.5f;
    Layer(0).phase = OverlayPhase::FadingIn;
    // None of these rates can turn frames into a usable time, so the fade has to leave the layer
    // alone and not store a weight that is infinite or not a number.
    for (float rate : {0.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        Layer(0).group.states[0]->rate = rate;
        ObjectBlendState::AdvanceFades(*blend, 0.1f);
        EXPECT_EQ(Layer(0).weight, 0.5f) << rate;
        EXPECT_EQ(Layer(0).phase, OverlayPhase::FadingIn) << rate;
        StopOverlayLayer(object, *blend, 4);
        EXPECT_EQ(Layer(0).stopOffset, 0.0f) << rate;
        // The stop has changed the phase, so it is put back for the next rate.
        Layer(0).phase = OverlayPhase::FadingIn;
    }
}

TEST_F(OverlayLayerTest, StopDuringTheFadeInFadesOutOverTheStopFrames) {
    StartAnimationOnLayer(object, *blend, 0, false);
    Layer(0).phase = OverlayPhase::FadingIn;
    StopOverlayLayer(object, *blend, 0x104); // the low byte: 4
    EXPECT_EQ(Layer(0).phase, OverlayPhase::Stopping);
    EXPECT_EQ(Layer(0).blendOut, 4);
    // The stop places the layer 4 before the end of its ten-second clip, so that the remaining
    // stretch is the fade-out.
    EXPECT_FLOAT_EQ(Layer(0).stopOffset, 10.0f - 4.0f);
    ObjectBlendState::AdvanceFades(*blend, 0.0f);
    EXPECT_FLOAT_EQ(Layer(0).weight, 1.0f);
    EXPECT_EQ(Layer(0).phase, OverlayPhase::Stopping);
    // With the offset of 6 this is 7 of 10, which leaves 3 of the last 4: 3 / 4 = 0.75. At 4 the
    // end is reached and the weight is 0.
    ObjectBlendState::AdvanceFades(*blend, 1.0f);
    EXPECT_FLOAT_EQ(Layer(0).weight, 0.75f);
    EXPECT_EQ(Layer(0).phase, OverlayPhase::Stopping);
    ObjectBlendState::AdvanceFades(*blend, 4.0f);
    EXPECT_EQ(Layer(0).weight, 0.0f);
    EXPECT_EQ(Layer(0).active, 0) << "faded out: switched off";
    EXPECT_EQ(Layer(0).boneMask[0], 0u);

    StopOverlayLayer(object, *blend, 4); // an inactive layer is switched off at once
    EXPECT_FALSE(object.animation.playback.layerFlags & LayerFlags::OverlaysActive);
}

TEST_F(OverlayLayerTest, ExclusiveLimitsFadesAndMasksToTheCurrentLayer) {
    StartAnimationOnLayer(object, *blend, 0, false);
    // Selects the layer for the next start, so the same animation now plays on layers 0 and 1.
    blend->currentLayer = 1;
    StartAnimationOnLayer(object, *blend, 0, false);
    Layer(0).weight = 1.0f;
    Layer(1).weight = 0.5f;
    Layer(1).flags = 0;
    Layer(1).boneMask = {0x8, 0};
    // Only layers at full weight contribute: layer 0 gives bones 3 and 35, and layer 1 at half
    // weight adds nothing.
    const std::uint32_t* mask = ObjectBlendState::FullBoneMask(*blend);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[0], 1u << 3);
    EXPECT_EQ(mask[1], 1u << 3);
    blend->exclusive = 1;
    EXPECT_EQ(ObjectBlendState::FullBoneMask(*blend), nullptr) << "only layer 1, which is fading";
    EXPECT_TRUE(ObjectBlendState::IsFading(*blend));
    // Layer 0 is at full weight, so nothing counts as fading although layer 1 still stands at 0.5.
    blend->currentLayer = 0;
    EXPECT_FALSE(ObjectBlendState::IsFading(*blend));
    ObjectBlendState::AdvanceFades(*blend, 0.125f);
    EXPECT_FLOAT_EQ(Layer(1).weight, 0.5f) << "the other layer does not fade";
    // Nothing was started on this layer, so there is no full mask to return.
    blend->currentLayer = 2;
    EXPECT_EQ(ObjectBlendState::FullBoneMask(*blend), nullptr);
    blend->exclusive = 0;
}

TEST_F(OverlayLayerTest, FirstGameHasOneLayerAndReportsItOnlyWhileOverlaysPlay) {
    Game(0);
    blend->currentLayer = 1;
    StartAnimationOnLayer(object, *blend, 0, false);
    EXPECT_EQ(Layer(0).active, 1) << "the first game always starts on layer 0";
    EXPECT_EQ(Layer(1).active, 0);
    EXPECT_EQ(CurrentOverlayAnimation(object), 0);
    // The overlay is gone at once, without a call to AdvanceFades in between.
    StopOverlayLayer(object, *blend, 0);
    EXPECT_EQ(CurrentOverlayAnimation(object), -1);
}

TEST_F(OverlayLayerTest, DestroyingTheBlendStateReleasesItsStates) {
    StartAnimationOnLayer(object, *blend, 0, false);
    // Destroying nulls the object's pointer, so the address is kept for the registry lookup. It
    // must not be dereferenced afterwards.
    struct ObjectBlendState* kept = blend;
    DestroyObjectBlendState(object.animation.blendState);
    EXPECT_EQ(object.animation.blendState, nullptr);
    EXPECT_FALSE(IsRegisteredBlendState(kept));
    EXPECT_EQ(CurrentOverlayAnimation(object), -1);
}

} // namespace
