/*
 * These tests check what is left of an object's animation after it is released, reset, or has its
 * flags switched: playback fields, spawned bones, the shared skeleton source, track states and
 * heap layers. Each one builds a world, puts a kit on it and takes its objects from the kit, then
 * looks at both the object's fields and the registries behind them. Those registries are reached
 * through free functions rather than through the test's world, so the tests look for their own
 * pointers in them or compare counts with a value noted beforehand.
 */
#include "animation/objects/AnimationRelease.h"
#include "animation/objects/AnimationSetUp.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/SkeletonSource.h"
#include "animation/tracks/TrackState.h"
#include "support/AnimatedObjectKit.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::SkeletonKit;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;
namespace Objects = Engine::World::Objects;

// The source is compared by address and never read through, so the question can still be asked
// once the last user's release has destroyed it.
bool SourceListed(const SkeletonSource* source) {
    const auto& sources = LoadedSkeletonSources();
    return std::any_of(sources.begin(), sources.end(),
                       [source](const auto& owned) { return owned.get() == source; });
}

TEST(AnimationRelease, ReleaseAndResetPutTheFieldsBackAndDifferInTheCurrentEntry) {
    struct Case {
        const char* name;
        bool release;
        std::uint8_t entry;
    };
    // Both routes must give the same resting fields except for currentEntry, where a release
    // leaves 0 and a reset leaves 255.
    for (const Case c : {Case{"release", true, 0}, Case{"reset", false, 255}}) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        AnimatedObjectKit kit(world);
        GameObject& object = kit.Object();
        ObjectAnimationState& play = object.animation.playback;
        play.currentAnimation = 3;
        play.transition = 0x01020003;
        play.currentEntry = 2;
        // This field rests at 1, so 0 is the value that shows whether it was put back; the others
        // are likewise set to something other than their resting value.
        play.requestVariant = 0;
        play.started = 1;
        play.mainLayer.rate = 30.0f;
        play.rootVelocity = {1, 2, 3};
        object.animation.animationFlags = 0x05;
        if (c.release)
            ReleaseObjectAnimation(&object, false);
        else
            ResetObjectAnimationFields(&object);
        EXPECT_EQ(play.currentAnimation, 0xFFFF);
        // The whole 32-bit word is compared: the high half, 0x0102 before, has to become zero
        // while the low half becomes 0xFFFF.
        EXPECT_EQ(play.transition, 0xFFFFu);
        EXPECT_EQ(play.currentEntry, c.entry);
        EXPECT_EQ(play.requestVariant, 1);
        EXPECT_EQ(play.started, 0);
        EXPECT_EQ(play.mainLayer.rate, 0.0f);
        EXPECT_EQ(play.rootVelocity.z, 0.0f);
        EXPECT_EQ(object.animation.animationFlags, 0);
        EXPECT_EQ(play.setUpDone, 0);
    }
}

TEST(AnimationRelease, ASharedSkeletonSourceGoesWithItsLastUser) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(2);
    GameObject& first = kit.Object();
    GameObject& second = kit.Object();
    for (GameObject* object : {&first, &second}) {
        kit.UseSkeleton(*object, skeleton);
        kit.SetUp(*object);
    }
    // The list is copied because the release empties the object's own one, and the old pointers
    // are needed afterwards to ask what became of the bones.
    const std::vector<GameObject*> firstBones = first.animation.partList.parts;
    ASSERT_EQ(skeleton.source->useCount, 2);

    ReleaseObjectAnimation(&first, false);
    // LivePointer gives null for an object that is gone, so the stale pointers are looked up here
    // and not dereferenced by the test.
    for (GameObject* bone : firstBones)
        EXPECT_EQ(Objects::LivePointer(bone), nullptr) << "its bones go";
    EXPECT_TRUE(SourceListed(skeleton.source));
    EXPECT_EQ(skeleton.source->useCount, 1);
    for (GameObject* t : skeleton.templates)
        EXPECT_NE(Objects::LivePointer(t), nullptr) << "the templates stay for the other user";
    EXPECT_EQ(first.animation.playback.skeletonSource, nullptr);
    EXPECT_TRUE(first.animation.partList.parts.empty());

    // This takes the use count from 1 to 0, so the source leaves the list and takes its templates
    // with it. From here on skeleton.source is good for comparing addresses only.
    ReleaseObjectAnimation(&second, false);
    EXPECT_FALSE(SourceListed(skeleton.source));
    for (GameObject* t : skeleton.templates)
        EXPECT_EQ(Objects::LivePointer(t), nullptr);
}

TEST(AnimationRelease, BoneListsStopAtTheFirstObjectThatIsNoPartObject) {
    WorldBuilder world;
    GameObject& plain = world.Object(Flags::Hierarchy).Enter();
    GameObject& part = world.Object(Flags::Hierarchy | Flags::PartObject).Enter();
    // An odd address, which no aligned object can have. Nothing lives there, so the walk has to
    // recognise the entry by its value and must not read through it.
    GameObject* const tagged = reinterpret_cast<GameObject*>(std::uintptr_t{0x1001});
    struct Case {
        const char* name;
        std::vector<GameObject*> list;
        bool partGoes;
    };
    // Both cases use the same two objects, so their order matters: the first must leave the part
    // object alive for the second to destroy. In the first, the walk meets the plain object at
    // index 0 and stops before the part. In the second it skips two entries, destroys the part at
    // index 2 and stops at index 3.
    const Case cases[] = {
        {"a plain object first destroys nothing", {&plain, &part}, false},
        {"null and tagged entries are passed over", {nullptr, tagged, &part, &plain}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call empties the list it is given, even when it destroys nothing, so it works on a
        // copy of the constant case.
        std::vector<GameObject*> list = c.list;
        DestroyBoneObjects(list, false);
        EXPECT_TRUE(list.empty());
        EXPECT_NE(Objects::LivePointer(&plain), nullptr);
        EXPECT_EQ(Objects::LivePointer(&part) == nullptr, c.partGoes);
    }
}

TEST(AnimationRelease, ReleasingASlottedObjectDestroysItsStatesAndLayers) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    // Both counts are taken before the object plays anything, and the release must bring them back
    // to exactly these values.
    const std::size_t states = RegisteredTrackStateCount();
    const std::size_t layers = HeapLayerCount();
    GameObject& object = kit.Object(Flags::LayeredTracks);
    ChannelSet& channels = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}));
    AnimationSet& set = kit.Set({&channels});
    set.entries[0].channelSets[1] = &channels;
    kit.Play(object, set);
    ObjectAnimationState& play = object.animation.playback;
    // The cross-fade layer is put in by hand, so the release has a heap layer with a state of its
    // own to free besides the main layer.
    play.crossFadeLayer = CreateHeapLayer();
    play.crossFadeLayer->states[0] = CreateTrackStateForSet(&channels);
    // Without this check the equality after the release would also hold if playing had never
    // registered a state.
    EXPECT_GT(RegisteredTrackStateCount(), states);
    ReleaseObjectAnimation(&object, false);
    EXPECT_EQ(RegisteredTrackStateCount(), states);
    EXPECT_EQ(HeapLayerCount(), layers);
    EXPECT_EQ(play.slots, nullptr);
    EXPECT_EQ(play.mainLayer.states[0], nullptr);
    EXPECT_EQ(play.crossFadeLayer, nullptr);
}

TEST(AnimationRelease, SwitchingTheGroupFlagOffReducesTheLayersToTheirFirstState) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    GameObject& object = kit.Object(Flags::LayeredTracks);
    ChannelSet& channels = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}));
    AnimationSet& set = kit.Set({&channels});
    set.entries[0].channelSets[1] = &channels;
    kit.Play(object, set);
    ObjectAnimationState& play = object.animation.playback;
    ASSERT_TRUE(play.mainLayer.IsGroup());
    play.crossFadeLayer = CreateHeapLayer();
    for (std::size_t i = 0; i < 2; ++i)
        play.crossFadeLayer->states[i] = CreateTrackStateForSet(&channels);
    // The mark goes on the first state, the one that remains when the layer is reduced, so the
    // switch has to clear it there as well as drop the second state.
    play.crossFadeLayer->states[0]->flags |= TrackFlags::GroupOfEight;

    // The first argument is the complete new flag word and the second a mask of all bits, so the
    // other flags are passed in as they already are.
    object.ApplyFlagChange(object.flagWord & ~Flags::LayeredTracks, 0xFFFFFFFF);
    for (TrackGroup* layer : {&play.mainLayer, play.crossFadeLayer}) {
        ASSERT_TRUE(layer->states[0]);
        EXPECT_FALSE(layer->IsGroup());
        EXPECT_EQ(layer->states[1], nullptr);
    }
    EXPECT_EQ(channels.referenceCount, 2u) << "slotted layers keep the sets, which the slots hold";

    // Both layers come to this switch with a single state, and that is enough for them to be
    // marked as groups again.
    object.ApplyFlagChange(object.flagWord | Flags::LayeredTracks, 0xFFFFFFFF);
    EXPECT_TRUE(play.mainLayer.IsGroup());
    EXPECT_TRUE(play.crossFadeLayer->IsGroup());
}

TEST(AnimationRelease, SwitchingTheAnimatedFlagReleasesAndResets) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(1);
    GameObject& object = kit.Object();
    kit.UseSkeleton(object, skeleton);
    kit.SetUp(object);
    GameObject* bone = object.animation.partList.parts.at(0);
    object.ApplyFlagChange(object.flagWord & ~Flags::Animated, 0xFFFFFFFF);
    EXPECT_EQ(Objects::LivePointer(bone), nullptr);
    EXPECT_FALSE(SourceListed(skeleton.source));
    // The entry tells the two routes apart: 0 is what a release leaves and 255 what a reset
    // leaves, so clearing the flag releases the animation and setting it again resets the fields.
    EXPECT_EQ(object.animation.playback.currentEntry, 0);
    object.ApplyFlagChange(object.flagWord | Flags::Animated, 0xFFFFFFFF);
    EXPECT_EQ(object.animation.playback.currentEntry, 255);
}

} // namespace
