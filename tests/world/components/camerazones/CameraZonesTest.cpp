#include "world/components/camerazones/CameraZones.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "support/CameraZoneKit.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldSession.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The brightness the zones set (the second game stores it as it comes).
float Brightness() {
    return Effects::GetParameter(8, 0);
}

TEST(CameraZoneVolumes, CameraInVolumeButNoPortalAppliesThatVolumeAlone) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& a = kit.Volume({0, 0, 0}, 10, 0.2f);
    vur::ziz::GameObject& b = kit.Volume({20, 0, 0}, 10, 0.8f);
    kit.Portal(a, b, {10, 0, 0}, 2, 0);

    kit.Look({-5, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
    EXPECT_EQ(Brightness(), 0.2f);

    Effects::SetParameter(8, 0, 0.6f);
    kit.Look({50, 0, 0}, {0, 0, 1});
    EXPECT_FALSE(Zones::FindCameraZone(world.World(), kit.Camera()));
    EXPECT_EQ(Brightness(), 0.6f);
}

TEST(CameraZoneVolumes, PortalBlendsTheLowerVolumeByViewAngleAndDepth) {
    struct Case {
        float cameraX;
        float expected; // the lower volume's weight
    } cases[] = {
        {10.0f, Perpendicular},       // on the portal's centre plane: the view angle alone, 0.5
        {11.0f, 0.0f},                // half way to the upper side: 0.5 - 1/2, clamped
        {9.0f, Perpendicular + 0.5f}, // half way to the lower side: 0.5 + 1/2
    };
    for (bool upperFirst : {false, true}) {
        WorldBuilder world(1);
        ZoneEffectsScope effects;
        CameraZoneKit kit(world);
        vur::ziz::GameObject* lower = nullptr;
        vur::ziz::GameObject* upper = nullptr;
        if (upperFirst) {
            upper = &kit.Volume({20, 0, 0}, 10, 0.8f);
            lower = &kit.Volume({0, 0, 0}, 10, 0.2f);
        } else {
            lower = &kit.Volume({0, 0, 0}, 10, 0.2f);
            upper = &kit.Volume({20, 0, 0}, 10, 0.8f);
        }
        kit.Portal(*lower, *upper, {10, 0, 0}, 2, 0);
        for (const Case& c : cases) {
            kit.Look({c.cameraX, 0, 0}, {0, 0, 1});
            ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
            EXPECT_NEAR(Brightness(), (1.0f - c.expected) * 0.8f + c.expected * 0.2f, 1e-6f) << c.cameraX;
        }
        // The angle is divided by 3.1415, so a perpendicular view gives a little less than a half.
        EXPECT_NEAR(Perpendicular, 0.5f, 2e-5f);
        EXPECT_LT(Perpendicular, 0.5f);
    }
}

TEST(CameraZoneVolumes, PortalOfOnlyOneVolumeOrWithoutBoundaryIsHandled) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& a = kit.Volume({0, 0, 0}, 10, 0.2f);
    vur::ziz::GameObject& b = kit.Volume({20, 0, 0}, 10, 0.8f);
    vur::ziz::GameObject& portal = kit.Portal(a, b, {10, 0, 0}, 2, 0);
    // b no longer names the portal: a applies alone.
    kit.VolumeOf(b).portalCount = 0;
    kit.Look({10, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
    EXPECT_EQ(Brightness(), 0.2f);
    // A portal without a boundary record is skipped.
    kit.VolumeOf(b).portalCount = 1;
    Zones::ReleaseZoneBlock(&kit.ModifierOf(portal));
    Effects::SetParameter(8, 0, 0.6f);
    ASSERT_TRUE(Zones::FindCameraZone(world.World(), kit.Camera()));
    EXPECT_EQ(Brightness(), 0.2f);
}

// A boundary at the origin (box half size 1) crossing along X; its first range fades in over 1 s, holds
// 1 s and fades out over 1 s. Colour diffusion is switched off, so a range applied at level x leaves the
// range's first step and its second step times x in the record; first step 99 means none applied.
struct BoundaryRig {
    explicit BoundaryRig(WorldBuilder& world) : kit(world) {
        owner = &kit.ZoneObject(Zones::PostFxBoundaryKind, {0, 0, 0}, 1);
        Zones::PostFxBoundary& b = kit.BoundaryOf(*owner);
        b.shape = 0;
        b.first = {0.0f, 1.0f, 1.0f, 1.0f, 0, {{1, 0, 8, 200}, 1}};
        b.second = {0.0f, 1.0f, 1.0f, 1.0f, 0, {{1, 1, 2, 100}, 1}};
        Effects::CurrentState().switches[21] = 0;
        Effects::CurrentState().diffusion.firstStep = 99;
    }
    Zones::PostFxBoundary& Record() { return kit.BoundaryOf(*owner); }
    void At(float x, float dt = Step) {
        kit.Look({x, 0, 0}, {0, 0, 1});
        kit.Step(dt);
    }
    // The first step of the range applied last (99: none).
    std::uint8_t Applied() const { return Effects::CurrentState().diffusion.firstStep; }
    std::uint8_t SecondStep() const { return Effects::CurrentState().diffusion.secondStep; }
    CameraZoneKit kit;
    vur::ziz::GameObject* owner = nullptr;
};

TEST(CameraZoneBoundary, FiresOnceUntilTheCameraHasLeftTheBox) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    BoundaryRig rig(world);
    rig.At(-5); // outside: armed
    EXPECT_TRUE(rig.Record().armed);
    rig.At(-0.5f); // entered on the negative side, not yet past the threshold
    EXPECT_FALSE(rig.Record().firstFired);
    EXPECT_EQ(rig.Applied(), 99);
    rig.At(0.5f); // past the first range's threshold: applied at level 0
    EXPECT_TRUE(rig.Record().firstFired);
    EXPECT_FALSE(rig.Record().armed);
    EXPECT_EQ(rig.Applied(), 8);
    EXPECT_EQ(rig.SecondStep(), 0);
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
    ZoneEffectsScope effects;
    BoundaryRig rig(world);
    for (float x : {-5.0f, -0.5f, -0.8f, -5.0f, 5.0f, 0.5f, 0.9f, 5.0f})
        rig.At(x);
    EXPECT_FALSE(rig.Record().firstFired);
    EXPECT_FALSE(rig.Record().secondFired);
    EXPECT_EQ(rig.Applied(), 99);
    // From the positive side past the second threshold: the second range.
    rig.At(0.5f);
    rig.At(-0.5f);
    EXPECT_TRUE(rig.Record().secondFired);
    EXPECT_EQ(rig.Applied(), 2);
}

TEST(CameraZoneBoundary, LevelFadesToZeroAndTheRangeExpiresAfterItsEndTime) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    BoundaryRig rig(world);
    rig.Record().first.scaleByViewAngle = 1;
    rig.At(-5);
    rig.At(-0.5f);
    rig.At(0.5f);
    struct Case {
        float dt;
        float level;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.0f}};
    // The camera looks across the axis: the level is scaled by 1 - f, a little above a half.
    const float scale = 1.0f - Perpendicular;
    for (const Case& c : cases) {
        rig.At(0.5f, c.dt);
        EXPECT_EQ(rig.SecondStep(), static_cast<int>(200.0f * c.level * scale + 0.5f)) << rig.Record().timer;
    }
    EXPECT_FLOAT_EQ(rig.Record().timer, 3.0f);
    Effects::CurrentState().diffusion.firstStep = 99;
    rig.At(0.5f);
    EXPECT_FALSE(rig.Record().firstFired);
    EXPECT_EQ(rig.Applied(), 99);
}

TEST(CameraZoneBoundary, ClaimedColourDiffusionAppliesNothing) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    BoundaryRig rig(world);
    Zones::SetPostFxLock(21, true);
    rig.At(-5);
    rig.At(-0.5f);
    rig.At(0.5f);
    EXPECT_TRUE(rig.Record().firstFired);
    EXPECT_EQ(rig.Applied(), 99);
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
        ZoneEffectsScope effects;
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

// Every effect locked at once (effect -1): leaving the last volume changes no effect, in either game.
TEST(CameraZonePass, WithEveryEffectLockedLeavingTheVolumesChangesNothing) {
    for (const int game : {1, 2}) {
        WorldBuilder world(game);
        ZoneEffectsScope effects;
        CameraZoneKit kit(world);
        kit.Volume({0, 0, 0}, 10);
        kit.Look({0, 0, 0}, {0, 0, 1});
        kit.Step(Step);
        ASSERT_TRUE(Zones::InCameraVolume());
        Effects::State& state = Effects::CurrentState();
        const std::array<float, 3> fog{7.0f, 8.0f, 9.0f};
        std::copy(fog.begin(), fog.end(), state.zoneFog);
        for (std::uint32_t effect : {8u, 21u, 22u, 25u, 26u, 27u})
            state.switches[effect] = 1;
        state.brightnessRaw = 0.9f;
        const Effects::State before = state;
        Zones::SetPostFxLock(-1, true);
        kit.Look({50, 0, 0}, {0, 0, 1});
        kit.Step(Step);
        EXPECT_FALSE(Zones::InCameraVolume());
        EXPECT_EQ((std::array<float, 3>{state.zoneFog[0], state.zoneFog[1], state.zoneFog[2]}), fog) << game;
        EXPECT_TRUE(
            std::equal(std::begin(state.switches), std::end(state.switches), std::begin(before.switches)))
            << game;
        EXPECT_EQ(state.brightnessRaw, 0.9f) << game;
        Zones::SetPostFxLock(-1, false);
    }
}

TEST(CameraZonePass, SkipsBadStepsInactiveEffectsAndWorldsNotDisplayed) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    CameraZoneKit kit(world);
    kit.Volume({0, 0, 0}, 10, 0.2f);
    kit.Look({0, 0, 0}, {0, 0, 1});
    for (float dt :
         {0.0f, -Step, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        kit.Step(dt);
    EXPECT_EQ(Brightness(), 0.5f);
    Effects::ActiveFlag() = 0;
    kit.Step(Step);
    EXPECT_EQ(Brightness(), 0.5f);
    Effects::ActiveFlag() = 1;
    Engine::World::Session().viewWorld = nullptr;
    kit.Step(Step);
    EXPECT_EQ(Brightness(), 0.5f);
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
        ZoneEffectsScope effects;
        Zones::SetPostFxLock(c.effect, true);
        const auto& table = Effects::PostFxLockTable();
        EXPECT_EQ(static_cast<std::size_t>(std::count(table.begin(), table.end(), 1)), c.setBytes)
            << c.game << " " << c.effect;
        Zones::SetPostFxLock(c.effect, false);
        EXPECT_EQ(std::count(table.begin(), table.end(), 1), 0);
    }
}

// A distance zone's highlight part: applied at weight w it sets the highlight colour to (10, 20, 30)
// and its intensity byte to 200 w (the highlight starts switched off).
void GiveHighlight(Effects::ZoneSettings& settings) {
    const std::uint8_t highlight[4] = {10, 20, 30, 200};
    std::copy(std::begin(highlight), std::end(highlight), settings.highlight);
    settings.highlightPresent = 1;
}

bool HighlightApplied() {
    return Effects::CurrentState().highlight.colour[0] == 10.0f;
}

TEST(CameraZoneDistance, WeightFollowsTheDistanceBetweenInnerAndOuterRadius) {
    struct Case {
        float distance;
        std::uint32_t flags;
        bool applied;
        float weight;
    } cases[] = {
        {6.0f, 0, false, 0.0f},                       // exactly at the outer radius
        {2.0f, 0, true, 1.0f},                        // at the inner radius
        {4.0f, 0, true, 0.5f},                        // half way
        {4.0f, Zones::ModifierSuspended, true, 0.0f}, // suspended: applied at 0
        {9.0f, Zones::ModifierHeld, true, 0.0f},      // held: applied at 0 even beyond the radius
    };
    for (const Case& c : cases) {
        WorldBuilder world(1);
        ZoneEffectsScope effects;
        CameraZoneKit kit(world);
        vur::ziz::GameObject& target = world.Object(0).At(0, 0, 0).Enter();
        vur::ziz::GameObject& owner = kit.Distance({0, c.distance, 0}, target, 2.0f, 6.0f);
        GiveHighlight(kit.DistanceOf(owner).settings);
        kit.ModifierOf(owner).flags |= c.flags;
        Zones::UpdateDistancePostFx();
        EXPECT_EQ(HighlightApplied(), c.applied) << c.distance;
        if (c.applied)
            EXPECT_EQ(Effects::CurrentState().highlight.intensity,
                      std::floor(200.0f * c.weight + 0.5f) / 128.0f)
                << c.distance;
    }
}

TEST(CameraZoneDistance, EntriesOfGoneOwnersOrDroppedModifiersLeaveTheList) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
    CameraZoneKit kit(world);
    vur::ziz::GameObject& target = world.Object(0).At(0, 0, 0).Enter();
    vur::ziz::GameObject& kept = kit.Distance({0, 1, 0}, target, 2.0f, 6.0f);
    vur::ziz::GameObject& dropped = kit.Distance({0, 1, 0}, target, 2.0f, 6.0f);
    GiveHighlight(kit.DistanceOf(kept).settings);
    auto& list = Zones::DistancePostFxList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().modifier, &kit.ModifierOf(dropped)); // inserted at the front
    // The owner no longer holds the modifier: its entry goes, the next one is still applied.
    std::unique_ptr<Zones::Modifier> detached(&kit.ModifierOf(dropped));
    dropped.modifiers.clear();
    Zones::UpdateDistancePostFx();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().modifier, &kit.ModifierOf(kept));
    EXPECT_TRUE(HighlightApplied());
    // Copying the record again does not list it twice; releasing it removes it.
    Zones::CopyZoneBlock(&kit.ModifierOf(kept), nullptr);
    EXPECT_EQ(list.size(), 1u);
    Zones::ReleaseZoneBlock(&kit.ModifierOf(kept));
    EXPECT_TRUE(list.empty());
}

TEST(CameraZoneBlocks, VolumeOwnersJoinTheCurrentWorldOnceAndLeaveWithTheirLastVolume) {
    WorldBuilder world(1);
    ZoneEffectsScope effects;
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
    ZoneEffectsScope effects;
    Zones::InCameraVolume() = true;
    Zones::DistancePostFxList().shrink_to_fit();
    Zones::ResetZoneState();
    EXPECT_FALSE(Zones::InCameraVolume());
    EXPECT_GE(Zones::DistancePostFxList().capacity(), Zones::DistancePostFxCapacity);
}

} // namespace
