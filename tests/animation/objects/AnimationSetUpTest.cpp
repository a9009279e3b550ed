/*
 * These tests set up an object's animation and check what it then owns: bones spawned from
 * skeleton templates, a use of the skeleton source, a part binding, or a track state for a single
 * animation. The kit prepares the object first, with a skeleton, a binding or an animation, and
 * SetUp then acts on what it finds there. Use counts are checked along the way, since sources,
 * bindings and channel sets are shared and a repeated set-up must not take a second use.
 */
#include "animation/objects/AnimationSetUp.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/SkeletonSource.h"
#include "animation/tracks/TrackState.h"
#include "resources/GameResourceLoader.h"
#include "support/AnimatedObjectKit.h"
#include "world/containers/ObjectLists.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectSpawn.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::SkeletonKit;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;
namespace World = Engine::World;

TEST(AnimationSetUp, BonesAreSpawnedFromTheSkeletonsTemplatesWithTheirParents) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(3);
    GameObject& object = kit.Object();
    // The position is given before set-up because set-up takes the reference transform from it;
    // the y of 5 is read back from attachmentOffset below.
    object.worldTransform.matrix.SetTranslation({4, 5, 6});
    kit.UseSkeleton(object, skeleton);
    kit.SetUp(object);

    const ObjectAnimationState& play = object.animation.playback;
    EXPECT_EQ(play.setUpDone, 1);
    EXPECT_EQ(play.skeletonSource, skeleton.source);
    EXPECT_EQ(play.skeletonOwner, &object);
    EXPECT_EQ(skeleton.source->useCount, 1) << "one use per object";
    const auto& bones = object.animation.partList.parts;
    ASSERT_EQ(bones.size(), 3u);
    EXPECT_EQ(object.animation.partList.value, 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(Engine::World::Objects::LivePointer(bones[i]), nullptr);
        // The bones are copies: each differs from its template, and both are in the world's object
        // list. The copies do not keep the SpawnedCopy flag.
        EXPECT_NE(bones[i], skeleton.templates[i]);
        EXPECT_FALSE(bones[i]->flagWord & Flags::SpawnedCopy);
        EXPECT_TRUE(Engine::World::ListHolds(world.World().objects, bones[i]));
        EXPECT_TRUE(Engine::World::ListHolds(world.World().objects, skeleton.templates[i]))
            << "templates are initialised into the world";
    }
    // Together these lines follow the chain from bone 2 to bone 1 to bone 0 to the object. The
    // last one reads parent, the other two attachParent.
    EXPECT_EQ(bones[0]->attachParent, &object) << "bones without a parent hang from the object";
    EXPECT_EQ(bones[1]->attachParent, bones[0]);
    EXPECT_EQ(bones[2]->parent, bones[1]);
    EXPECT_TRUE(object.flagWord & Flags::FollowsOffset);
    EXPECT_EQ(object.attachmentOffset.matrix.Translation().y, 5.0f) << "the reference transform";
    EXPECT_GE(object.childTransformCount, 3u);
}

TEST(AnimationSetUp, SettingUpTwiceChangesNothing) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(2);
    GameObject& object = kit.Object();
    kit.UseSkeleton(object, skeleton);
    kit.SetUp(object);
    // This is a copy of the list, so comparing it later also catches bones that were replaced by
    // the same number of new ones. The count of live objects catches any that were spawned without
    // being listed.
    const auto bones = object.animation.partList.parts;
    const std::size_t objects = Engine::World::Objects::LiveList().size();
    SetUpObjectAnimation(&object, &world.World());
    // With the guard bit cleared, the guard cannot be what turns the next call back, so the set-up
    // must be held off by other state the first one left. The cast brings the complement, which is
    // computed as an int, back to the width of the flag byte.
    object.animation.animationFlags &= static_cast<std::uint8_t>(~AnimationFlags::SetUpGuard);
    EnsureObjectAnimation(&object);
    EXPECT_EQ(object.animation.partList.parts, bones);
    EXPECT_EQ(Engine::World::Objects::LiveList().size(), objects);
    EXPECT_EQ(skeleton.source->useCount, 1);
}

TEST(AnimationSetUp, TheSingleAnimationNeedsAnObjectWithoutSlots) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    // The length of 45 given here is what the track state must report once it is made for this
    // set.
    ChannelSet& channels = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}, 45));

    GameObject& single = kit.Object(Flags::LayeredTracks);
    kit.UseSingleAnimation(single, channels);
    kit.SetUp(single);
    ASSERT_TRUE(single.animation.trackState);
    EXPECT_EQ(single.animation.trackState->set, &channels);
    EXPECT_EQ(single.animation.trackState->length, 45);
    // The object was made with LayeredTracks, and its one track state carries the group mark for
    // that reason.
    EXPECT_TRUE(single.animation.trackState->flags & TrackFlags::GroupOfEight);
    EXPECT_TRUE(single.animation.playback.layerFlags & LayerFlags::MainActive);
    EXPECT_EQ(channels.referenceCount, 1u);

    GameObject& missing = kit.Object();
    missing.animation.loadedValues[0] = 0x0BADBAD0; // nothing cached or stored under it
    kit.SetUp(missing);
    ASSERT_TRUE(missing.animation.trackState) << "a state without a set";
    EXPECT_EQ(missing.animation.trackState->set, nullptr);
    EXPECT_EQ(missing.animation.trackState->length, 0);
    EXPECT_TRUE(missing.animation.playback.layerFlags & LayerFlags::MainActive);

    // This object has both a single animation and slots, and the slots win: no track state is
    // made. It therefore adds no use of its own, and the count is one for the first object plus
    // one for the set.
    GameObject& slotted = kit.Object();
    kit.UseSingleAnimation(slotted, channels);
    kit.Play(slotted, kit.Set({&channels}));
    kit.SetUp(slotted);
    EXPECT_EQ(slotted.animation.trackState, nullptr);
    EXPECT_EQ(channels.referenceCount, 2u) << "the single object's use and the set's";
}

TEST(AnimationSetUp, ThePartBindingSetsTheFirstSixtyFourBonesStates) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    // Two bones more than the binding has states, so that indices 64 and 65 lie past its end.
    SkeletonKit& skeleton = kit.Skeleton(66);
    GameObject& object = kit.Object();
    // A state of 255 leaves a bone visible and 253 hides it. Index 63 is the last one the binding
    // reaches, so the cases below test both sides of that border.
    std::vector<std::uint8_t> states(64, 255);
    states[1] = 253; // hidden
    states[63] = 253;
    kit.UseSkeleton(object, skeleton, kit.Binding(states));
    kit.SetUp(object);
    const auto& bones = object.animation.partList.parts;
    ASSERT_EQ(bones.size(), 66u);
    ASSERT_TRUE(object.animation.playback.currentPartBinding);
    EXPECT_EQ(object.animation.playback.currentPartBinding->referenceCount, 1);
    struct Case {
        std::size_t bone;
        bool hidden;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{63, true}, Case{64, false}, Case{65, false}}) {
        SCOPED_TRACE(c.bone);
        EXPECT_EQ(bones[c.bone]->state.hidden != 0, c.hidden);
    }
    // Bones past the binding keep what they are given.
    bones[64]->state.hidden = 1;
    // Bone 64 was hidden by hand just before. If binding again reached past index 63, it would
    // overwrite that value; it has to stay 1.
    RebindObjectParts(&object);
    EXPECT_EQ(bones[64]->state.hidden, 1);
}

TEST(AnimationSetUp, BonesAreFoundByTheSlotBytesOfThePartBinding) {
    WorldBuilder world(1);
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(3);
    GameObject& object = kit.Object();
    // The second list gives one slot byte per bone in bone order, so 7 finds bone 1 and 9 finds
    // bone 2. No bone has 8, and the search for it gives null.
    kit.UseSkeleton(object, skeleton, kit.Binding({}, {0x20, 7, 9}));
    kit.SetUp(object);
    const auto& bones = object.animation.partList.parts;
    ASSERT_EQ(bones.size(), 3u);
    EXPECT_EQ(object.FindChildBySlot(7), bones[1]);
    EXPECT_EQ(object.FindChildBySlot(9), bones[2]);
    EXPECT_EQ(object.FindChildBySlot(8), nullptr);
}

TEST(AnimationSetUp, ASpawnedCopyOfASetUpObjectGetsBonesOfItsOwn) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(2);
    GameObject& object = kit.Object();
    kit.UseSkeleton(object, skeleton);
    kit.SetUp(object);
    // The template is already set up and has bones, so the copy must not end up sharing them. It
    // gets two new ones, names itself as skeletonOwner and raises the source's use count from 1 to
    // 2.
    GameObject& copy =
        *Engine::World::SpawnObjectFromTemplate(kit.Loader(), world.World(), object, 0, 0, nullptr);
    const auto& bones = copy.animation.partList.parts;
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_NE(bones[0], object.animation.partList.parts[0]);
    EXPECT_EQ(copy.animation.playback.skeletonOwner, &copy);
    EXPECT_EQ(skeleton.source->useCount, 2);
    EnsureObjectAnimation(&copy);
    EXPECT_EQ(copy.animation.partList.parts.size(), 2u) << "initialising the copy spawns no more bones";
    EXPECT_EQ(skeleton.source->useCount, 2);
    // The copy came from the spawn and not from kit.Object(), so the test gives back its bones and
    // its use of the skeleton itself.
    ReleaseObjectAnimation(&copy, false);
}

TEST(AnimationSetUp, WithoutALoaderNothingIsLoadedOrSpawned) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    SkeletonKit& skeleton = kit.Skeleton(2);
    GameObject& object = kit.Object();
    kit.UseSkeleton(object, skeleton);
    // This is a reference to the global pointer itself, so the exchange takes the loader away from
    // all code that asks for the instance. It is put back straight after the set-up, before any
    // check and before the kit and the world are torn down.
    Engine::Resource::GameResourceLoader*& loader = Engine::Resource::GameResourceLoader::Instance();
    Engine::Resource::GameResourceLoader* saved = std::exchange(loader, nullptr);
    kit.SetUp(object);
    loader = saved;
    // Set-up counts as done even though nothing could be loaded, and the offset flag is set as
    // well, since neither depends on the loader.
    EXPECT_EQ(object.animation.playback.setUpDone, 1);
    EXPECT_EQ(object.animation.playback.skeletonSource, nullptr);
    EXPECT_TRUE(object.animation.partList.parts.empty());
    EXPECT_TRUE(object.flagWord & Flags::FollowsOffset);
}

} // namespace
