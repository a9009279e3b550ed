// The bone objects' trails joining the frame's trail list.
#include "render/BoneObjectEffects.h"

#include "render/SceneTrails.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/trails/Trail.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using Engine::Render::SceneTrails;
using Karnwick::Testing::WorldBuilder;

// Keeps the process-wide trail list as the test found it.
class BoneObjectEffects : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Engine::Render::CurrentSceneTrails();
        Engine::Render::CurrentSceneTrails() = {};
    }
    void TearDown() override { Engine::Render::CurrentSceneTrails() = saved_; }

    // The modifier owns the trail and the caller gets just its address for comparison. With built
    // false the payload stays empty and the result is null.
    static const void* AddTrail(vur::ziz::GameObject& bone, std::uint32_t flags, bool built = true) {
        C::Modifier* m = C::NewModifier();
        m->kind = C::TrailKind;
        m->flags = flags;
        if (built)
            m->payload = std::make_shared<C::Trail>();
        bone.modifiers.push_back(m);
        return m->payload.get();
    }

    std::vector<const void*> Listed() const {
        const SceneTrails& t = Engine::Render::CurrentSceneTrails();
        return std::vector<const void*>(t.entries, t.entries + t.count);
    }

private:
    SceneTrails saved_;
};

TEST_F(BoneObjectEffects, OnlyLiveFlaggedBonesWithSwitchedOnBuiltTrailsAreListed) {
    // Game 0 must list nothing, and the later games share one result.
    for (const int game : {1, 2, 0}) {
        WorldBuilder world(game);
        vur::ziz::GameObject gone; // never registered
        vur::ziz::GameObject& owner = world.Object(0x2);
        vur::ziz::GameObject& active = world.Object(0x2000);
        vur::ziz::GameObject& unflagged = world.Object(0);
        vur::ziz::GameObject& mixed = world.Object(0x2000);
        const void* activeTrail = AddTrail(active, C::ModifierActive);
        AddTrail(unflagged, C::ModifierActive);
        AddTrail(gone, C::ModifierActive);
        AddTrail(mixed, C::ModifierActive | C::ModifierSuspended); // switched off
        // The alternate-pass flag is enough without the active one, so this bone adds one trail
        // out of four modifiers.
        const void* alternate = AddTrail(mixed, C::ModifierAlternatePass);
        AddTrail(mixed, 0);                        // neither active nor alternate
        AddTrail(mixed, C::ModifierActive, false); // no trail built
        owner.animation.partList.parts = {&active, nullptr, &unflagged, &gone, &mixed};

        Engine::Render::CollectBoneObjectEffects(owner, nullptr);
        // Order matters: trails follow the part list, then the modifiers within a bone.
        const std::vector<const void*> expected =
            game == 0 ? std::vector<const void*>{} : std::vector<const void*>{activeTrail, alternate};
        EXPECT_EQ(Listed(), expected) << "game " << game;

        // The part list holds plain pointers, and gone is destroyed before world, so the list is
        // emptied first. No registry owns gone, so its modifiers are released by hand.
        owner.animation.partList.parts.clear();
        for (C::Modifier* m : gone.modifiers)
            C::DestroyModifierRecord(m);
        gone.modifiers.clear();
        // The entries are addresses of trails that end with this round's world.
        Engine::Render::CurrentSceneTrails() = {};
    }
}

TEST_F(BoneObjectEffects, AThirtyThirdTrailReplacesTheFirstAndAReleasedOneLeavesANullEntry) {
    int trails[33] = {};
    // The list stores addresses without reading them, so plain ints will do. The loop needs a
    // reference, since a copy would push the address of the loop variable.
    for (const int& t : trails)
        Engine::Render::PushSceneTrail(&t);
    const SceneTrails& list = Engine::Render::CurrentSceneTrails();
    EXPECT_EQ(list.count, SceneTrails::Capacity);
    // The 33rd push wraps to index 32 % 32 = 0, and the count stays at 32.
    EXPECT_EQ(list.entries[0], &trails[32]);
    EXPECT_EQ(list.entries[1], &trails[1]);
    EXPECT_EQ(list.entries[31], &trails[31]);
    Engine::Render::ForgetSceneTrail(&trails[5]);
    // Forgetting clears the entry in place without closing the gap, so readers of the list have to
    // skip nulls.
    EXPECT_EQ(list.entries[5], nullptr);
    EXPECT_EQ(list.count, SceneTrails::Capacity);
}

} // namespace
