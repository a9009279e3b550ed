#include "animation/objects/AnimationPass.h"
#include "animation/objects/ObjectAnimationState.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/frame/StepParameters.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory_resource>
#include <vector>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;

// Settling an object clears its notification flags: a marker left there shows the object was not settled.
constexpr std::uint32_t NotSettled = Animation::NotificationFlags::ThreeLinkUpdated | 0x100;

class AnimatedObjectPassTest : public ::testing::Test {
protected:
    // An animated object in the world's update, entered into the world's lists.
    GameObject& Animated(std::uint32_t flags = 0) {
        GameObject& o = world.Object(Flags::Animated | flags).Enter();
        o.hierarchyFlag = 1;
        o.animation.playback.notificationFlags = NotSettled;
        return o;
    }
    static void Place(Engine::World::TransformValue& value, float x) {
        value.matrix.SetTranslation({x, 0, 0});
        value.flags.hasTranslation = 1;
    }
    static bool WasSettled(const GameObject& o) {
        return o.animation.playback.notificationFlags != NotSettled;
    }

    WorldBuilder world{1};
    std::pmr::monotonic_buffer_resource memory;
    Engine::World::ActivationGroup group{Engine::World::StepParameters{}, &memory};
};

// A child listed before its parent still has its parent settled first and its world matrix refreshed from
// it; a parent that is not a part object is not climbed to, and the child keeps its matrix.
TEST_F(AnimatedObjectPassTest, ChildIsSettledAfterItsParentWhateverTheListOrder) {
    for (const bool partParent : {true, false}) {
        SCOPED_TRACE(partParent ? "part-object parent" : "plain parent");
        GameObject& child = world.Object(Flags::Animated).Get();
        GameObject& parent = Animated(partParent ? Flags::PartObject : 0);
        Karnwick::Testing::ObjectBuilder(world.World(), child).Parent(parent);
        child.animation.playback.notificationFlags = NotSettled;
        // The child comes first in the animated-object list.
        world.World().animatedList.insert(world.World().animatedList.begin(), {&child, child.flagWord});
        Place(parent.worldTransform, 5);
        Place(child.localTransform, 1);
        Place(child.worldTransform, 0);

        Animation::AnimatedObjectPass pass(memory);
        pass.Run(world.World(), group);
        EXPECT_TRUE(WasSettled(parent));
        EXPECT_TRUE(WasSettled(child));
        EXPECT_TRUE(pass.Settled(&parent));
        EXPECT_FLOAT_EQ(child.worldTransform.matrix.Translation().x, partParent ? 6.0f : 0.0f);
        world.World().animatedList.clear();
    }
}

// Two part objects attached to each other: the climb meets the first again and stops; neither world
// matrix is refreshed through the visit.
TEST_F(AnimatedObjectPassTest, ParentCycleEndsWithoutAHang) {
    GameObject& a = Animated(Flags::PartObject);
    GameObject& b = Animated(Flags::PartObject);
    Karnwick::Testing::ObjectBuilder(world.World(), a).Parent(b);
    Karnwick::Testing::ObjectBuilder(world.World(), b).Parent(a);
    Place(a.localTransform, 1);
    Place(b.localTransform, 2);
    Place(a.worldTransform, 10);
    Place(b.worldTransform, 20);

    Animation::AnimatedObjectPass pass(memory);
    pass.Run(world.World(), group);
    EXPECT_FLOAT_EQ(a.worldTransform.matrix.Translation().x, 10.0f);
    EXPECT_FLOAT_EQ(b.worldTransform.matrix.Translation().x, 20.0f);
    EXPECT_FALSE(pass.Settled(&a));
    EXPECT_FALSE(pass.Settled(&b));
    a.flagWord &= ~Flags::Attached;
    b.flagWord &= ~Flags::Attached;
}

// An object that two worlds of one step list is settled by the first world's pass only, and a world is
// passed once per step.
TEST_F(AnimatedObjectPassTest, ObjectListedInTwoWorldsIsSettledOnce) {
    GameObject& shared = Animated();
    vur::ziz::WorldContainer& other = world.OtherWorld();
    other.animatedList.push_back({&shared, shared.flagWord});

    Animation::AnimatedObjectPass pass(memory);
    pass.Run(world.World(), group);
    EXPECT_TRUE(WasSettled(shared));
    shared.animation.playback.notificationFlags = NotSettled;
    pass.Run(other, group);
    pass.Run(world.World(), group);
    EXPECT_FALSE(WasSettled(shared));

    // The next step's pass settles it again.
    Animation::AnimatedObjectPass next(memory);
    next.Run(other, group);
    EXPECT_TRUE(WasSettled(shared));
    other.animatedList.clear();
}

TEST_F(AnimatedObjectPassTest, ObjectsOutOfThePassAreLeftAlone) {
    GameObject& hidden = Animated();
    hidden.state.hidden = 1; // state bit 21
    GameObject& outOfUpdate = Animated();
    outOfUpdate.hierarchyFlag = 0;
    GameObject& plain = Animated();
    plain.flagWord &= ~Flags::Animated;

    Animation::AnimatedObjectPass pass(memory);
    pass.Run(world.World(), group);
    EXPECT_FALSE(WasSettled(hidden));
    EXPECT_FALSE(WasSettled(outOfUpdate));
    EXPECT_FALSE(WasSettled(plain));
}

// Settling works out what depends on the owner once for all its bones; every bone still ends exactly where
// placing it alone on its owner puts it, also the bones after a part-list entry that is the owner itself,
// which moves the owner on the way. Two like scenes: one settled, one placed bone by bone.
TEST_F(AnimatedObjectPassTest, BonesEndWhereEachPlacedAloneEnds) {
    struct Scene {
        GameObject* owner = nullptr;
        std::vector<GameObject*> bones;
    };
    const auto build = [&] {
        Scene scene;
        const float c = 0.8f, s = 0.6f;
        GameObject& owner = world.Object(Flags::Animated)
                                .At(3.25f, -1.5f, 0.75f)
                                .Rotation({{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}})
                                .Scale(1.5f, 0.7f, 2.25f)
                                .Get();
        owner.hierarchyFlag = 1;
        owner.animation.playback.skeletonOwner = &owner;
        scene.owner = &owner;
        for (int b = 0; b < 6; ++b) {
            GameObject& bone = world.Object(0x1000)
                                   .At(0.3f * static_cast<float>(b), 1.1f, -0.45f * static_cast<float>(b))
                                   .Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}})
                                   .Get();
            scene.bones.push_back(&bone);
        }
        scene.bones[2] = &owner; // the owner in its own part list
        Karnwick::Testing::ObjectBuilder(world.World(), *scene.bones[4]).Parent(owner); // attached to it
        scene.bones[4]->localTransform.matrix.SetTranslation({0.5f, 0.25f, 0.125f});
        scene.bones[5]->state.ownTransform = 1;
        owner.animation.partList.parts = scene.bones;
        owner.childTransforms.assign(scene.bones.size(), Engine::World::TransformValue::Identity());
        return scene;
    };
    const Scene settled = build();
    const Scene alone = build();

    Animation::SettleObjectAnimation(*settled.owner, group);
    for (std::size_t i = 0; i < alone.bones.size(); ++i)
        ASSERT_TRUE(alone.bones[i]->ComputeChildTransform(alone.owner, alone.owner->childTransforms[i]));

    const auto same = [](const Engine::World::TransformValue& a, const Engine::World::TransformValue& b) {
        return std::memcmp(a.matrix.m, b.matrix.m, sizeof a.matrix.m) == 0 && a.flags == b.flags;
    };
    EXPECT_TRUE(same(settled.owner->worldTransform, alone.owner->worldTransform));
    for (std::size_t i = 0; i < settled.bones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(settled.owner->childTransforms[i], alone.owner->childTransforms[i]));
        EXPECT_TRUE(same(settled.bones[i]->worldTransform, alone.bones[i]->worldTransform));
        EXPECT_TRUE(same(settled.bones[i]->follow.transform, alone.bones[i]->follow.transform));
        EXPECT_EQ(settled.bones[i]->follow.token == Engine::World::Objects::TokenOf(settled.owner),
                  alone.bones[i]->follow.token == Engine::World::Objects::TokenOf(alone.owner));
    }
    EXPECT_FALSE(same(settled.owner->worldTransform, settled.bones[0]->follow.transform))
        << "the owner moved on the way, so the bones after it see another owner transform";
}

// A third-game animated owner's segment chain is stepped by the pass, once per step, before the owner
// settles: a segment swung out to the side falls under the chain's gravity over a few steps.
TEST(AnimatedObjectPassChains, TheSegmentChainOfAnAnimatedOwnerStepsInThePass) {
    namespace kt = Karnwick::Testing;
    WorldBuilder world(2);
    kt::CurrentChainScope scope;
    kt::SegmentChainSection section;
    section.entries = kt::SegmentEntries(4);
    kt::SegmentChainKit kit(world, section);
    kit.Chain().mode = Engine::World::SegmentChain::ModeFree;
    GameObject& owner = kit.Owner();
    owner.flagWord |= Flags::Animated;
    owner.hierarchyFlag = 1;
    world.World().animatedList.push_back({&owner, owner.flagWord});
    kit.Place(3, {4, 0, 10});
    const float before = kit.Position(3).z;

    std::pmr::monotonic_buffer_resource memory;
    Engine::World::StepParameters step;
    step.delta = kt::SegmentStepSeconds;
    Engine::World::ActivationGroup group{step, &memory};
    for (int i = 0; i < 5; ++i) {
        Animation::AnimatedObjectPass pass(memory);
        pass.Run(world.World(), group);
        pass.Run(world.World(), group); // a second run in the same step leaves the world alone
    }
    EXPECT_LT(kit.Position(3).z, before - 0.01f) << "the pass steps the owner's chain";
}

} // namespace
