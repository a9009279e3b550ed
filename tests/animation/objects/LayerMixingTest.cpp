/*
 * Checks how MixObjectLayers combines an object's main, cross-fade and overlay layers into its
 * bones, and how heap layers are destroyed. The fixture puts three bones at x = 0, 1 and 2 and
 * binds a set that holds bone 1 at (9, 9, 9). A layer that reaches the bones therefore shows as a
 * move of bone 1 toward 9, while bones 0 and 2, which no channel drives, must stay. The tests
 * switch layers on in the playback state, set the step time, mix, and read the bones' world
 * transforms.
 */
#include "animation/LayerFixture.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/objects/Pose.h"
#include "animation/sets/SetPlayback.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

class LayerMixingTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    void SetUp() override {
        AnimationLayerTest::SetUp();
        Bones(3);
        for (std::size_t i = 0; i < 3; ++i)
            bones[i]->worldTransform.matrix.SetTranslation({static_cast<float>(i), 1, 2});
        ChannelSetWriter writer;
        writer.Channel(0x0001).Key(60, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
        writer.Channel(0x0001).Key(60, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
        writer.Channel(0x0001, 1).Key(60, 0x0080).Record(Rec().Vectors({{9, 9, 9}}));
        moving = &Channels(writer);
        AnimationSet& set = Set(255, {moving});
        Play(set);
        ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
        State().layerFlags = LayerFlags::MainActive;
    }
    ObjectAnimationState& State() { return object.animation.playback; }
    Engine::Math::Vec3 Bone(std::size_t i) const { return bones[i]->worldTransform.matrix.Translation(); }

    ChannelSet* moving = nullptr;
};

TEST_F(LayerMixingTest, MainLayerAloneWritesBackTheObjectsOwnPose) {
    step = 0.1f;
    MixObjectLayers(&object);
    // The bound set would hold bone 1 at 9, so finding it at 1 shows that the mix starts from the
    // pose the bones already have and does not sample the main layer itself.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Bone(i).x, static_cast<float>(i)) << i;
    // No check follows: a null object only has to be survived.
    MixObjectLayers(nullptr);
}

TEST_F(LayerMixingTest, FrozenCrossFadeLayerIsSkipped) {
    TrackGroup*& fade = State().crossFadeLayer;
    fade = CreateHeapLayer();
    fade->states[0] = CreateTrackStateForSet(moving);
    fade->states[0]->rate = 60.0f;
    fade->states[0]->weight = 1.0f;
    fade->flags = GroupFlags::Frozen;
    State().layerFlags |= LayerFlags::CrossFadeActive;
    step = 0.1f;
    MixObjectLayers(&object);
    EXPECT_EQ(Bone(1).x, 1.0f);

    fade->flags = 0; // a live cross-fade moves the bones toward its pose by its blend factor
    // The first channel state's selector carries the blend factor as raw float bits. At 0.5, bone
    // 1 goes half-way from 1 to the held 9: 1 + 0.5 * (9 - 1) = 5.
    fade->states[0]->channelStates[0].selector = std::bit_cast<std::uint32_t>(0.5f);
    MixObjectLayers(&object);
    EXPECT_FLOAT_EQ(Bone(1).x, 5.0f);
    EXPECT_EQ(Bone(0).x, 0.0f);
}

TEST_F(LayerMixingTest, OverlayAtFullWeightLeavesTheMixedResult) {
    Game(1);
    // The struct keyword is needed because a function of the same name hides the type.
    struct ObjectBlendState* blend = ObjectBlendState(&object, true);
    slots.sets.push_back(State().currentSet);
    StartAnimationOnLayer(object, *blend, 0, false);
    blend->layers[0].weight = 1.0f;
    step = 0.0f;
    MixObjectLayers(&object);
    EXPECT_FLOAT_EQ(Bone(1).x, 9.0f) << "the overlay's own evaluation wrote its pose";
    EXPECT_EQ(Bone(2).x, 2.0f) << "bones outside its mask keep theirs";
    // Were this left set, later fades and masks would be limited to the current layer.
    EXPECT_EQ(blend->exclusive, 0);
}

TEST(HeapLayers, DestroyingNullsThePointerAndFreesOnlyRegisteredLayers) {
    const std::size_t before = HeapLayerCount();
    TrackGroup* layer = CreateHeapLayer();
    layer->states[0] = CreateTrackState();
    EXPECT_TRUE(IsRegisteredHeapLayer(layer));
    DestroyHeapLayer(layer, false);
    EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(HeapLayerCount(), before);

    TrackGroup unregistered;
    // This layer lives on the stack, so freeing it would be an error; only the pointer may be
    // cleared.
    TrackGroup* pointer = &unregistered;
    DestroyHeapLayer(pointer, true);
    EXPECT_EQ(pointer, nullptr);
    // No object lives at this address, so the pointer has to be looked up in the registry before
    // anything is read through it.
    TrackGroup* allOnes = reinterpret_cast<TrackGroup*>(~std::uintptr_t{0});
    DestroyHeapLayer(allOnes, true);
    EXPECT_EQ(allOnes, nullptr);
}

} // namespace
