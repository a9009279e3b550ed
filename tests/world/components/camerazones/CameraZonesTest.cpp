#include "world/components/camerazones/CameraZones.h"
#include "fx/ScreenEffects.h"
#include "fx/screen/ScreenState.h"
#include "support/CameraZoneKit.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace Zones = Engine::World::Components;
namespace Effects = Engine::FX::ScreenEffects;
using Engine::Math::Vec3;

constexpr float Step = 1.0f / 60.0f;
const float Perpendicular = 1.0f - std::acos(0.0f) / 3.1415f; // just below 0.5

TEST(CameraZoneViewAngle, FollowsTheAngleBetweenViewAndShapeAxis) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 view;
        std::uint32_t shape;
        float expected;
    } cases[] = {
        {{0, 0, 0}, 0, 0.5f},                                // no length
        {{nan, 0, 0}, 1, 0.5f},                              // not finite
        {{2, 0, 0}, 0, 0.0f},                                // along the axis
        {{-2, 0, 0}, 0, 1.0f},                               // against it
        {{0, 0, 3}, 0, Perpendicular},                       // across it
        {{0, 1, 0}, 1, 0.0f},          {{0, 1, 0}, 3, 1.0f}, // shape 3 reverses
        {{0, 0, -1}, 2, 1.0f},
    };
    for (const Case& c : cases) {
        Zones::CameraRecord camera{{}, c.view};
        EXPECT_FLOAT_EQ(Zones::ViewAngleFactor(camera, c.shape), c.expected) << "shape " << c.shape;
    }
}

TEST(CameraZoneVolumes, CameraInVolumeButNoPortalAppliesThatVolumeAlone) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& a = kit.Volume({0, 0, 0}, 10, 0.2f);
    vur::ziz::GameObject& b = kit.Volume({20, 0, 0}, 10, 0.8f);
    kit.Portal(a, b, {10, 0, 0}, 2, 0);

    kit.Look({-5, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
    ASSERT_EQ(effects.blends.size(), 1u);
    EXPECT_EQ(effects.blends[0].to, &kit.VolumeOf(a).settings);
    EXPECT_EQ(effects.blends[0].from, &kit.VolumeOf(a).settings);
    EXPECT_EQ(effects.blends[0].x, 1.0f);

    effects.Clear();
    kit.Look({50, 0, 0}, {0, 0, 1});
    EXPECT_FALSE(Zones::FindCameraZone(world.World(), kit.Camera()));
    EXPECT_TRUE(effects.blends.empty());
}

TEST(CameraZoneVolumes, PortalBlendsTheLowerVolumeByViewAngleAndDepth) {
    struct Case {
        float cameraX;
        float expected;
    } cases[] = {
        {10.0f, Perpendicular},       // on the portal's centre plane: the view angle alone, 0.5
        {11.0f, 0.0f},                // half way to the upper side: 0.5 - 1/2, clamped
        {9.0f, Perpendicular + 0.5f}, // half way to the lower side: 0.5 + 1/2
    };
    for (bool upperFirst : {false, true}) {
        WorldBuilder world(1);
        RecordingScreenEffects effects;
        CameraZoneKit kit(world);
        vur::ziz::GameObject* lower = nullptr;
        vur::ziz::GameObject* upper = nullptr;
        if (upperFirst) {
            upper = &kit.Volume({20, 0, 0}, 10);
            lower = &kit.Volume({0, 0, 0}, 10);
        } else {
            lower = &kit.Volume({0, 0, 0}, 10);
            upper = &kit.Volume({20, 0, 0}, 10);
        }
        kit.Portal(*lower, *upper, {10, 0, 0}, 2, 0);
        for (const Case& c : cases) {
            effects.Clear();
            kit.Look({c.cameraX, 0, 0}, {0, 0, 1});
            ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
            ASSERT_EQ(effects.blends.size(), 1u);
            EXPECT_EQ(effects.blends[0].to, &kit.VolumeOf(*lower).settings) << c.cameraX;
            EXPECT_EQ(effects.blends[0].from, &kit.VolumeOf(*upper).settings) << c.cameraX;
            EXPECT_NEAR(effects.blends[0].x, c.expected, 1e-6f) << c.cameraX;
        }
        // The angle is divided by 3.1415, so a perpendicular view gives a little less than a half.
        EXPECT_NEAR(Perpendicular, 0.5f, 2e-5f);
        EXPECT_LT(Perpendicular, 0.5f);
    }
}

TEST(CameraZoneVolumes, PortalOfOnlyOneVolumeOrWithoutBoundaryIsHandled) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& a = kit.Volume({0, 0, 0}, 10);
    vur::ziz::GameObject& b = kit.Volume({20, 0, 0}, 10);
    vur::ziz::GameObject& portal = kit.Portal(a, b, {10, 0, 0}, 2, 0);
    // b no longer names the portal: a applies alone.
    kit.VolumeOf(b).portalCount = 0;
    kit.Look({10, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
    ASSERT_EQ(effects.blends.size(), 1u);
    EXPECT_EQ(effects.blends[0].to, &kit.VolumeOf(a).settings);
    EXPECT_EQ(effects.blends[0].x, 1.0f);
    // A portal without a boundary record is skipped.
    kit.VolumeOf(b).portalCount = 1;
    Zones::ReleaseZoneBlock(&kit.ModifierOf(portal));
    effects.Clear();
    ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
    ASSERT_EQ(effects.blends.size(), 1u);
    EXPECT_EQ(effects.blends[0].from, &kit.VolumeOf(a).settings);
}

// A boundary at the origin (box half size 1) crossing along X; its first range fades in over 1 s, holds
// 1 s and fades out over 1 s.
struct BoundaryRig {
    explicit BoundaryRig(WorldBuilder& world) : kit(world) {
        owner = &kit.ZoneObject(Zones::PostFxBoundaryKind, {0, 0, 0}, 1);
        Zones::PostFxBoundary& b = kit.BoundaryOf(*owner);
        b.shape = 0;
        b.first = {0.0f, 1.0f, 1.0f, 1.0f, 0, {{1, 0, 8, 4}, 1}};
        b.second = {0.0f, 1.0f, 1.0f, 1.0f, 0, {{1, 1, 2, 2}, 1}};
    }
    Zones::PostFxBoundary& Record() { return kit.BoundaryOf(*owner); }
    void At(float x, float dt = Step) {
        kit.Look({x, 0, 0}, {0, 0, 1});
        kit.Step(dt);
    }
    CameraZoneKit kit;
    vur::ziz::GameObject* owner = nullptr;
};

TEST(CameraZoneBoundary, FiresOnceUntilTheCameraHasLeftTheBox) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    BoundaryRig rig(world);
    rig.At(-5); // outside: armed
    EXPECT_TRUE(rig.Record().armed);
    rig.At(-0.5f); // entered on the negative side, not yet past the threshold
    EXPECT_FALSE(rig.Record().firstFired);
    EXPECT_TRUE(effects.ranges.empty());
    rig.At(0.5f); // past the first range's threshold
    EXPECT_TRUE(rig.Record().firstFired);
    EXPECT_FALSE(rig.Record().armed);
    ASSERT_EQ(effects.ranges.size(), 1u);
    EXPECT_EQ(effects.ranges[0].level, 0.0f);
    EXPECT_EQ(effects.ranges[0].effect.colour[2], 8);
    EXPECT_FLOAT_EQ(rig.Record().endTime, 3.0f);
    // Wandering back and forth inside never fires again.
    for (float x : {-0.5f, 0.5f, -0.5f, 0.5f})
        rig.At(x);
    EXPECT_FLOAT_EQ(rig.Record().timer, 4 * Step);
    EXPECT_FALSE(rig.Record().secondFired);
    // Out and in again from the negative side: fires anew.
    rig.At(-5);
    rig.At(-0.5f);
    rig.At(0.5f);
    EXPECT_EQ(rig.Record().timer, 0.0f);
}

TEST(CameraZoneBoundary, EnteringAndLeavingOnTheSameSideNeverFires) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    BoundaryRig rig(world);
    for (float x : {-5.0f, -0.5f, -0.8f, -5.0f, 5.0f, 0.5f, 0.9f, 5.0f})
        rig.At(x);
    EXPECT_FALSE(rig.Record().firstFired);
    EXPECT_FALSE(rig.Record().secondFired);
    EXPECT_TRUE(effects.ranges.empty());
    // From the positive side past the second threshold: the second range.
    rig.At(0.5f);
    rig.At(-0.5f);
    EXPECT_TRUE(rig.Record().secondFired);
    ASSERT_EQ(effects.ranges.size(), 1u);
    EXPECT_EQ(effects.ranges[0].effect.colour[2], 2);
}

TEST(CameraZoneBoundary, LevelFadesToZeroAndTheRangeExpiresAfterItsEndTime) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    BoundaryRig rig(world);
    rig.Record().first.scaleByViewAngle = 1;
    rig.At(-5);
    rig.At(-0.5f);
    rig.At(0.5f);
    struct Case {
        float dt;
        float level;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.0f}};
    // The camera looks across the axis: the level is scaled by 1 - f.
    const float scale = 1.0f - Perpendicular;
    for (const Case& c : cases) {
        effects.Clear();
        rig.At(0.5f, c.dt);
        ASSERT_EQ(effects.ranges.size(), 1u) << rig.Record().timer;
        EXPECT_NEAR(effects.ranges[0].level, c.level * scale, 1e-6f) << rig.Record().timer;
    }
    EXPECT_FLOAT_EQ(rig.Record().timer, 3.0f);
    effects.Clear();
    rig.At(0.5f);
    EXPECT_FALSE(rig.Record().firstFired);
    EXPECT_TRUE(effects.ranges.empty());
}

TEST(CameraZoneBoundary, LockedColourDiffusionAppliesNothing) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    BoundaryRig rig(world);
    Zones::SetPostFxLock(21, true);
    rig.At(-5);
    rig.At(-0.5f);
    rig.At(0.5f);
    EXPECT_TRUE(rig.Record().firstFired);
    EXPECT_TRUE(effects.ranges.empty());
}

TEST(CameraZonePass, LeavingEveryVolumeResetsTheUnlockedEffectsOnce) {
    const std::array<float, 3> set{7.0f, 8.0f, 9.0f};
    const std::array<float, 3> defaults{0.3f, 20.0f, 2.0f};
    struct Case {
        int game;
        bool lock33;
        std::array<float, 3> fogAfter;
    } cases[] = {{2, true, set}, {2, false, defaults}, {1, false, set}, {0, false, set}};
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        RecordingScreenEffects effects;
        CameraZoneKit kit(world);
        kit.Volume({0, 0, 0}, 10);
        kit.Look({0, 0, 0}, {0, 0, 1});
        kit.Step(Step);
        EXPECT_TRUE(Zones::InCameraVolume());
        Effects::State& state = Effects::CurrentState();
        std::copy(set.begin(), set.end(), state.zoneFog);
        const std::uint32_t count = Effects::SwitchCount(c.game);
        for (std::uint32_t effect : {22u, 24u, 25u, 26u, 27u})
            state.switches[effect] = effect < count ? 1 : 0;
        state.brightnessRaw = 0.9f;
        Zones::SetPostFxLock(26, true);
        Zones::SetPostFxLock(33, c.lock33);
        kit.Look({50, 0, 0}, {0, 0, 1});
        kit.Step(Step);
        EXPECT_FALSE(Zones::InCameraVolume());
        EXPECT_EQ((std::array<float, 3>{state.zoneFog[0], state.zoneFog[1], state.zoneFog[2]}), c.fogAfter);
        // The locked effect keeps its switch and the others go off (the first game has no switches 25 to
        // 27); switch 21 only changes with the defaults and 24 is not the zones'. Brightness goes back to
        // 0.5, but in the first game, which has no brightness parameter.
        EXPECT_EQ(state.switches[26], c.game == 0 ? 0 : 1) << c.game;
        for (std::uint32_t effect : {22u, 25u, 27u})
            EXPECT_EQ(state.switches[effect], 0) << c.game << " " << effect;
        EXPECT_EQ(state.switches[21], 1);
        EXPECT_EQ(state.switches[24], 1);
        EXPECT_EQ(state.brightnessRaw, c.game == 0 ? 0.9f : 0.5f) << c.game;
        // Staying outside changes nothing more.
        state.switches[22] = 1;
        kit.Step(Step);
        EXPECT_EQ(state.switches[22], 1);
    }
}

TEST(CameraZonePass, SkipsBadStepsInactiveEffectsAndWorldsNotDisplayed) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    CameraZoneKit kit(world);
    kit.Volume({0, 0, 0}, 10);
    kit.Look({0, 0, 0}, {0, 0, 1});
    for (float dt :
         {0.0f, -Step, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        kit.Step(dt);
    EXPECT_TRUE(effects.blends.empty());
    Effects::ActiveFlag() = 0;
    kit.Step(Step);
    EXPECT_TRUE(effects.blends.empty());
    Effects::ActiveFlag() = 1;
    Engine::World::Session().viewWorld = nullptr;
    kit.Step(Step);
    EXPECT_TRUE(effects.blends.empty());
}

TEST(CameraZoneLocks, LockTableFollowsTheGamesEffectCount) {
    struct Case {
        int game;
        std::int32_t effect;
        std::size_t setBytes;
    } cases[] = {{0, 33, 0}, {0, 30, 1},  {0, -1, 31}, {1, -1, 31},
                 {2, 33, 1}, {2, -1, 35}, {2, 35, 0},  {2, -2, 0}};
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        RecordingScreenEffects effects;
        Zones::SetPostFxLock(c.effect, true);
        const auto& table = Effects::PostFxLockTable();
        EXPECT_EQ(static_cast<std::size_t>(std::count(table.begin(), table.end(), 1)), c.setBytes)
            << c.game << " " << c.effect;
        Zones::SetPostFxLock(c.effect, false);
        EXPECT_EQ(std::count(table.begin(), table.end(), 1), 0);
    }
}

TEST(CameraZoneDistance, WeightFollowsTheDistanceBetweenInnerAndOuterRadius) {
    struct Case {
        float distance;
        std::uint32_t flags;
        int applied; // -1: nothing applied
        float weight;
    } cases[] = {
        {6.0f, 0, -1, 0.0f},                       // exactly at the outer radius
        {2.0f, 0, 1, 1.0f},                        // at the inner radius
        {4.0f, 0, 1, 0.5f},                        // half way
        {4.0f, Zones::ModifierSuspended, 1, 0.0f}, // suspended: applied at 0
        {9.0f, Zones::ModifierHeld, 1, 0.0f},      // held: applied at 0 even beyond the radius
    };
    for (const Case& c : cases) {
        WorldBuilder world(1);
        RecordingScreenEffects effects;
        CameraZoneKit kit(world);
        vur::ziz::GameObject& target = world.Object(0).At(0, 0, 0).Enter();
        vur::ziz::GameObject& owner = kit.Distance({0, c.distance, 0}, target, 2.0f, 6.0f);
        kit.ModifierOf(owner).flags |= c.flags;
        Zones::UpdateDistancePostFx();
        if (c.applied < 0) {
            EXPECT_TRUE(effects.distances.empty()) << c.distance;
            continue;
        }
        ASSERT_EQ(effects.distances.size(), 1u) << c.distance;
        EXPECT_EQ(effects.distances[0].settings, &kit.DistanceOf(owner).settings);
        EXPECT_FLOAT_EQ(effects.distances[0].weight, c.weight) << c.distance;
    }
}

TEST(CameraZoneDistance, EntriesOfGoneOwnersOrDroppedModifiersLeaveTheList) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& target = world.Object(0).At(0, 0, 0).Enter();
    vur::ziz::GameObject& kept = kit.Distance({0, 1, 0}, target, 2.0f, 6.0f);
    vur::ziz::GameObject& dropped = kit.Distance({0, 1, 0}, target, 2.0f, 6.0f);
    auto& list = Zones::DistancePostFxList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().modifier, &kit.ModifierOf(dropped)); // inserted at the front
    // The owner no longer holds the modifier: its entry goes, the next one is still applied.
    std::unique_ptr<Zones::Modifier> detached(&kit.ModifierOf(dropped));
    dropped.modifiers.clear();
    Zones::UpdateDistancePostFx();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().modifier, &kit.ModifierOf(kept));
    EXPECT_EQ(effects.distances.size(), 1u);
    // Copying the record again does not list it twice; releasing it removes it.
    Zones::CopyZoneBlock(&kit.ModifierOf(kept), nullptr);
    EXPECT_EQ(list.size(), 1u);
    Zones::ReleaseZoneBlock(&kit.ModifierOf(kept));
    EXPECT_TRUE(list.empty());
}

TEST(CameraZoneBlocks, VolumeOwnersJoinTheCurrentWorldOnceAndLeaveWithTheirLastVolume) {
    WorldBuilder world(1);
    RecordingScreenEffects effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& owner = kit.Volume({0, 0, 0}, 10, 0.25f);
    kit.VolumeOf(owner).portals[0] = &owner;
    kit.VolumeOf(owner).portalCount = 1;
    // A second volume on the same owner, copied from the first.
    Zones::Modifier* second = Zones::NewModifier();
    second->kind = Zones::PostFxVolumeKind;
    second->owner = &owner;
    owner.modifiers.push_back(second);
    Zones::CopyZoneBlock(second, &kit.ModifierOf(owner));
    EXPECT_EQ(second->flags & Zones::ModifierActive, Zones::ModifierActive);
    const auto* copy = Zones::PayloadAs<Zones::PostFxVolume>(*second);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &kit.VolumeOf(owner));
    EXPECT_EQ(copy->settings.brightness, 0.25f);
    EXPECT_EQ(copy->portalCount, 1u);
    ASSERT_EQ(world.World().postFxVolumes.size(), 1u);
    EXPECT_EQ(world.World().postFxVolumes[0].object, &owner);
    EXPECT_EQ(owner.bytes.cameraZone, 1);

    Zones::ReleaseZoneBlock(&kit.ModifierOf(owner));
    EXPECT_EQ(owner.bytes.cameraZone, 1); // the copy is left
    EXPECT_EQ(world.World().postFxVolumes.size(), 1u);
    Zones::ReleaseZoneBlock(second);
    EXPECT_EQ(owner.bytes.cameraZone, 0);
    EXPECT_TRUE(world.World().postFxVolumes.empty());
}

TEST(CameraZoneState, ResetClearsTheInVolumeFlagAndReservesTheDistanceList) {
    RecordingScreenEffects effects;
    Zones::InCameraVolume() = true;
    Zones::DistancePostFxList().shrink_to_fit();
    Zones::ResetZoneState();
    EXPECT_FALSE(Zones::InCameraVolume());
    EXPECT_GE(Zones::DistancePostFxList().capacity(), Zones::DistancePostFxCapacity);
}

} // namespace
