#include "animation/objects/AnimationRelease.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationSet.h"
#include "support/AnimatedObjectKit.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/ObjectSpawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

bool Listed(const AnimationSlots* table) {
    const auto& lists = Engine::Resource::TypedRecords().animationSetLists;
    return std::any_of(lists.begin(), lists.end(),
                       [table](const auto& owned) { return owned.get() == table; });
}

// A slot table in the loader's list, as the animation-set list loader makes it; taken out again when the
// test ends with it still there (declared before the kit, whose objects may still use it).
class ListedSlots {
public:
    ListedSlots() {
        auto& lists = Engine::Resource::TypedRecords().animationSetLists;
        lists.push_back(std::make_unique<AnimationSlots>());
        table_ = lists.back().get();
    }
    ~ListedSlots() { Engine::Resource::RemoveAnimationSetList(table_); }
    AnimationSlots* operator->() const { return table_; }
    AnimationSlots* get() const { return table_; }

private:
    AnimationSlots* table_;
};

// An object and its spawned copy share one slot table: each takes one use of it and of its sets when it
// joins the world, joining again takes no more, and the table goes with its last user.
TEST(AnimationSlots, TheObjectsThatShareASlotTableEachHoldOneUseAndTheLastOneFreesIt) {
    WorldBuilder world;
    ListedSlots table;
    AnimatedObjectKit kit(world);
    AnimationSet& walk = kit.Set({&kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}))});
    AnimationSet& run = kit.Set({&kit.Channels(BoneHolding({0, 0, 0}, {2, 0, 0}))});
    table->sets = {&walk};

    GameObject& object = kit.Object();
    object.animation.playback.slots = table.get();
    kit.SetUp(object);
    EXPECT_EQ(table->uses, 1);
    EXPECT_EQ(walk.referenceCount, 1);
    EXPECT_EQ(object.animation.playback.currentSet, &walk) << "joining the world requests animation 0";
    world.World().AddObject(&object, true);
    EXPECT_EQ(table->uses, 1) << "one use per object";
    EXPECT_EQ(walk.referenceCount, 1);

    // A script replaced slot 0 and kept the set it replaced: the spawn puts it back first.
    AcquireAnimationSet(&run);
    table->pending = {table->sets[0]};
    table->sets[0] = &run;
    table->pendingFlag = 1;
    GameObject* copy =
        Engine::World::SpawnObjectFromTemplate(kit.Loader(), world.World(), object, 0, 0, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->animation.playback.slots, table.get());
    EXPECT_EQ(table->sets[0], &walk);
    EXPECT_EQ(table->pendingFlag, 0);
    EXPECT_EQ(table->uses, 2);
    EXPECT_EQ(walk.referenceCount, 2);
    EXPECT_EQ(copy->animation.playback.currentSet, &walk);

    ReleaseObjectAnimation(copy, false);
    EXPECT_EQ(copy->animation.playback.slots, nullptr);
    EXPECT_TRUE(Listed(table.get())) << "the object still uses it";
    EXPECT_EQ(table->uses, 1);
    EXPECT_EQ(walk.referenceCount, 1);
    ReleaseObjectAnimation(&object, false);
    EXPECT_FALSE(Listed(table.get())) << "the last user destroys the table";
}

// An object that never joined a world took nothing of its slot table and gives nothing back, so the sets
// stay with the objects that did.
TEST(AnimationSlots, AnObjectThatNeverJoinedAWorldGivesNothingBack) {
    WorldBuilder world;
    ListedSlots table;
    AnimatedObjectKit kit(world);
    AnimationSet& walk = kit.Set({&kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}))});
    table->sets = {&walk};
    GameObject& user = kit.Object();
    user.animation.playback.slots = table.get();
    kit.SetUp(user);
    GameObject& idle = kit.Object();
    idle.animation.playback.slots = table.get();

    ReleaseObjectAnimation(&idle, false);
    EXPECT_EQ(idle.animation.playback.slots, nullptr);
    EXPECT_EQ(table->uses, 1);
    EXPECT_EQ(walk.referenceCount, 1);
    EXPECT_TRUE(Listed(table.get()));
    EXPECT_EQ(user.animation.playback.currentSet, &walk);
}

} // namespace
