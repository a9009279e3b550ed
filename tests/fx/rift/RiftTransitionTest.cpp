#include "fx/rift/Transition.h"

#include "ai/ScriptObjectsFixture.h"
#include "ai/hooks/HookTerms.h"
#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "fx/rift/CameraMath.h"
#include "fx/rift/RendererClock.h"
#include "fx/rift/TransitionTable.h"
#include "core/Clock.h"
#include "render/SceneBuild.h"
#include "render/SceneFrame.h"
#include "render/dx9/RiftVortex.h"
#include "support/RiftTableWriter.h"
#include "support/TestImage.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace Rift = Engine::FX::Rift;
using Engine::Math::Vec3;
using Karnwick::Testing::RiftTableWriter;
using Karnwick::Testing::VariableSetWriter;

constexpr float Dt = 0.125f; // exact in binary, so times add up without rounding

// A third-game Duskvane session: a shaft of radius 10 around the origin from height -50 to 50, the
// player outside it, and the drawn world seen from behind the player.
class RiftTransition : public Karnwick::Testing::ScriptObjectsTest {
protected:
    RiftTransition() { game = 2; }
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        savedCampaign = vur::Archive::CurrentCampaign();
        vur::Archive::CurrentCampaign() = 2;
        SetTable(RiftTableWriter().Centre(0, 0).Radius(10).Heights(-50, 50).FallLimit(-100).PullTime(2));
        player = &world->Object().At(100, 0, 0).Get();
        Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(player);
        Engine::World::Session().viewWorld = &world->World();
        View(world->World(), {100, -20, 10});
        world->World().view.fov = 1.0f;
    }
    void TearDown() override {
        Rift::ResetTransition();
        vur::Archive::ReplacedResources().erase(Rift::TableKey);
        vur::Archive::CurrentCampaign() = savedCampaign;
        Engine::Render::DX9::RiftVortex::ReleaseCompile();
        ScriptObjectsTest::TearDown();
    }
    static void SetTable(const RiftTableWriter& table) {
        vur::Archive::ReplacedResources()[Rift::TableKey] = table.Build();
    }
    // A view at the eye looking along +y with z up.
    static void View(vur::ziz::WorldContainer& w, const Vec3& eye) {
        w.view.viewMatrix = Rift::LookAt(eye, {0, 1, 0}, {0, 0, 1});
    }
    void MoveTo(float x, float y, float z) { player->worldTransform.matrix.SetTranslation({x, y, z}); }
    static void Steps(int count, bool advancing = true) {
        for (int i = 0; i < count; ++i)
            Rift::UpdateTransition(advancing, Dt);
    }
    static const Rift::TransitionState& Driver() { return Rift::CurrentTransition(); }
    static const Rift::RendererParameters& Out() { return Rift::CurrentRendererParameters(); }

    // A scripted object under a key of the loader, at a position, with the given variables.
    vur::ziz::GameObject& Trigger(std::uint32_t key, const VariableSetWriter& variables, const Vec3& at) {
        vur::ziz::GameObject& object = Scripted(Script(variables));
        object.worldTransform.matrix.SetTranslation(at);
        loader.Register(key, &object);
        return object;
    }
    static void SetFloat(vur::ziz::GameObject& object, std::uint32_t name, float value) {
        std::uint8_t* at = Engine::AI::Hooks::InstanceVariable(*object.aiInstance, name, 34);
        ASSERT_NE(at, nullptr);
        Engine::AI::Hooks::StoreFloat(at, value);
    }
    static void SetInt(vur::ziz::GameObject& object, std::uint32_t name, std::int32_t value) {
        std::uint8_t* at = Engine::AI::Hooks::InstanceVariable(*object.aiInstance, name, 33);
        ASSERT_NE(at, nullptr);
        Engine::AI::Hooks::StoreInt(at, value);
    }

    vur::ziz::GameObject* player = nullptr;
    std::uint32_t savedCampaign = 0;
};

TEST_F(RiftTransition, EnteringAndLeavingWithinTheEntryTimeGoesToLeavingThenIdleAndTheCameraReturns) {
    vur::ziz::WorldContainer& drawn = world->World();
    Steps(1);
    EXPECT_EQ(Driver().state, 0);
    EXPECT_EQ(Driver().capturedWorld, 0u);
    EXPECT_EQ(Out().radius, 8.0f);
    EXPECT_EQ(Out().lowerBound, -450.0f);
    EXPECT_EQ(Out().upperBound, 450.0f);
    EXPECT_EQ(Out().visible, 0);

    MoveTo(2, 0, 0);
    Steps(1);
    EXPECT_EQ(Driver().state, 2);
    EXPECT_EQ(Out().inside, 1);
    EXPECT_EQ(Out().visible, 1);
    EXPECT_EQ(Out().fadeBefore, 0.5f) << "a changed state reports its own fade as the step's start";
    EXPECT_EQ(Driver().capturedWorld, Engine::World::Containers::TokenOf(&drawn));
    EXPECT_EQ(drawn.view.viewOverride, 1);
    Steps(4); // 0.5 s entered
    EXPECT_EQ(Driver().state, 2);
    EXPECT_EQ(Out().fadeAfter, 0.5f + 0.5f * 0.5f / 1.2f);

    MoveTo(2, 0, 60); // above the shaft
    Steps(1);
    EXPECT_EQ(Driver().state, 5);
    Steps(5);
    EXPECT_EQ(Driver().state, 5) << "0.625 s outside";
    Steps(1);
    EXPECT_EQ(Driver().state, 0) << "0.75 s outside";

    // The camera blends back over 1.6 s from the first step outside (13 steps of 1/8 s).
    Steps(5);
    EXPECT_EQ(drawn.view.viewOverride, 1);
    EXPECT_NE(Driver().capturedWorld, 0u);
    Steps(1);
    EXPECT_EQ(Driver().capturedWorld, 0u);
    EXPECT_EQ(drawn.view.viewOverride, 0);
}

// The Vulkan scene frame carries the rift block while the player is inside the shaft: the band clamped
// about the eye, the switches, the interpolated values and the rift clock; none outside.
TEST_F(RiftTransition, TheSceneFramesRiftBlockIsActiveWhileThePlayerIsInside) {
    vur::ziz::WorldContainer& drawn = world->World();
    Engine::Render::SceneFrame frame;
    frame.width = 64;
    frame.height = 64;
    Steps(1);
    Engine::Render::BuildSceneFrame(&drawn, frame);
    EXPECT_EQ(frame.rift.active, 0) << "outside";
    EXPECT_EQ(frame.rift.swirl, 0);

    MoveTo(2, 0, 0);
    Steps(1);
    ASSERT_EQ(Out().inside, 1);
    Engine::Render::BuildSceneFrame(&drawn, frame);
    const Engine::Render::RiftBlock& rift = frame.rift;
    EXPECT_EQ(rift.active, 1);
    EXPECT_EQ(rift.radius, 8.0f);
    EXPECT_EQ(rift.bottom, -450.0f) << "the eye is within 9000 of both limits";
    EXPECT_EQ(rift.top, 450.0f);
    EXPECT_EQ(rift.swirl, Out().visible);
    EXPECT_EQ(rift.retain, Out().fading);
    EXPECT_EQ(rift.previousRetain, Out().drawn);
    const float f = Engine::Core::Clock::StepFraction();
    EXPECT_FLOAT_EQ(rift.progress, Out().fadeBefore + (Out().fadeAfter - Out().fadeBefore) * f);
    EXPECT_FLOAT_EQ(rift.clock, Rift::AnimationSeconds());
    EXPECT_NE(rift.viewProjection[3][3] + rift.viewProjection[2][3], 0.0f) << "the view-projection is given";
}

TEST_F(RiftTransition, ATeleportMovesTheAnchorWithThePlayer) {
    MoveTo(0, 0, 0);
    Steps(3);
    ASSERT_EQ(Driver().state, 2);
    const float lag = Driver().anchor.position.x - 0.0f;
    MoveTo(1.4f, 0, 0); // within max(40 dt, 1.5) = 5: the anchor follows by its spring
    Steps(1);
    const float followed = Driver().anchor.position.x;
    EXPECT_LT(followed, 1.4f - 0.01f);
    MoveTo(7.4f, 0, 0); // 6 units in one step: a jump
    Steps(1);
    EXPECT_GT(Driver().anchor.position.x, followed + 6.0f - 0.01f);
    EXPECT_NEAR(Driver().anchor.position.x - 7.4f, lag, 0.5f);
}

TEST_F(RiftTransition, WithoutAdvancingACapturedCameraKeepsItsBaseAndTheStateStays) {
    MoveTo(0, 0, 0);
    Steps(2);
    ASSERT_NE(Driver().capturedWorld, 0u);
    const Engine::Math::Matrix4 base = Driver().baseCamera;
    View(world->World(), {50, 50, 50});
    MoveTo(0, 0, 80);
    Steps(1, false);
    EXPECT_TRUE(Engine::Math::MatricesEqual(Driver().baseCamera.m, base.m));
    EXPECT_EQ(Driver().state, 2);
    EXPECT_EQ(world->World().view.viewOverride, 1);
    View(world->World(), {50, 50, 50});
    Steps(1);
    EXPECT_EQ(Driver().baseCamera.m[3][0], 50.0f);
    EXPECT_EQ(Driver().state, 5);
}

TEST_F(RiftTransition, APlayerWorldOrTableChangeRestartsOrReleases) {
    vur::ziz::WorldContainer& first = world->World();
    MoveTo(0, 0, 0);
    Steps(11);
    ASSERT_EQ(Driver().state, 3);

    // Another world drawn: the first is given back, the new one captured.
    vur::ziz::WorldContainer& other = world->OtherWorld();
    View(other, {0, -30, 5});
    Engine::World::Session().viewWorld = &other;
    Steps(1);
    EXPECT_EQ(first.view.viewOverride, 0);
    EXPECT_EQ(other.view.viewOverride, 1);
    EXPECT_EQ(Driver().capturedWorld, Engine::World::Containers::TokenOf(&other));
    EXPECT_EQ(Driver().state, 3);

    // Another table: the driver starts again (entered anew).
    SetTable(RiftTableWriter().Centre(0, 0).Radius(12).Heights(-50, 50).PullTime(2));
    Steps(1);
    EXPECT_EQ(Driver().state, 2);
    EXPECT_EQ(Driver().stateTime, 0.0f);
    EXPECT_EQ(Driver().timeInside, Dt) << "captured afresh";

    // Another player outside the shaft: idle, camera given back.
    vur::ziz::GameObject& next = world->Object().At(200, 0, 0).Get();
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&next);
    Steps(1);
    EXPECT_EQ(Driver().state, 0);
    EXPECT_EQ(Driver().capturedWorld, 0u);
    EXPECT_EQ(other.view.viewOverride, 0);

    // No table: everything 0.
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(player);
    Steps(1);
    ASSERT_EQ(Driver().state, 2);
    vur::Archive::ReplacedResources().erase(Rift::TableKey);
    Steps(1);
    EXPECT_EQ(Driver().state, 0);
    EXPECT_EQ(Driver().capturedWorld, 0u);
    EXPECT_EQ(Out().radius, 0.0f);
    EXPECT_EQ(Out().centreX, 0.0f);
}

TEST_F(RiftTransition, ApproachObjectsFadeInAndStateObjectsPull) {
    constexpr std::uint32_t ApproachKey = 0x7100001;
    constexpr std::uint32_t StateKey = 0x7100002;
    SetTable(RiftTableWriter()
                 .Centre(0, 0)
                 .Radius(10)
                 .Heights(-50, 50)
                 .PullTime(0.5f)
                 .Approach({ApproachKey})
                 .State({StateKey}));
    vur::ziz::GameObject& approach =
        Trigger(ApproachKey,
                VariableSetWriter().Float(Rift::TriggerValueVariable, 0).Float(Rift::FadeTimeVariable, 0.5f),
                {30, 5, 0});
    vur::ziz::GameObject& pull =
        Trigger(StateKey, VariableSetWriter().Int(Rift::StateFlagVariable, 0), {0, 0, 0});
    MoveTo(30, 0, 0);
    Steps(1);
    EXPECT_EQ(Driver().state, 0) << "a value first seen does not trigger";
    SetFloat(approach, Rift::TriggerValueVariable, 1.0f);
    Steps(1);
    ASSERT_EQ(Driver().state, 1);
    EXPECT_EQ(Driver().exitTime, 2.5f);
    EXPECT_EQ(Out().fading, 1);
    Steps(2);
    EXPECT_EQ(Out().fadeAfter, 0.25f) << "0.5 per 0.5 s";
    Steps(2);
    EXPECT_EQ(Out().fadeAfter, 0.5f);
    Steps(1);
    EXPECT_EQ(Driver().fade.extraTime, 6.0f * Dt);
    Steps(15);
    EXPECT_EQ(Driver().state, 1) << "2.5 s in the state";
    Steps(1);
    EXPECT_EQ(Driver().state, 0) << "back to idle after the exit time";

    // An approach object that no longer resolves leaves the cache and is never read through.
    ASSERT_EQ(Driver().scanCache.count(ApproachKey), 1u);
    loader.Unregister(&approach);
    Steps(1);
    EXPECT_EQ(Driver().scanCache.count(ApproachKey), 0u);

    // Inside, a state object's flag pulls once the pull time left is at most 0.7 s.
    MoveTo(0, 0, 0);
    Steps(11);
    ASSERT_EQ(Driver().state, 3);
    SetInt(pull, Rift::StateFlagVariable, 1);
    Steps(1);
    EXPECT_EQ(Driver().state, 4);
    EXPECT_EQ(Driver().fade.rate, 0.5f / 0.35f);
    SetInt(pull, Rift::StateFlagVariable, 0);
    Steps(1); // latched without the flag: a 0.3 s fade at the latest
    EXPECT_EQ(Driver().fade.rate, 0.5f / 0.3f);
}

TEST(RiftCamera, PoseFromALookAtGivesBackItsDirectionAndUp) {
    struct Case {
        Vec3 direction;
        Vec3 up;
        Vec3 forward; // expected
        Vec3 upPart;  // expected: up made orthogonal to forward
    };
    const Case cases[] = {
        {{0, 2, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},
        {{3, 0, 4}, {0, 0, 1}, {0.6f, 0, 0.8f}, {-0.8f, 0, 0.6f}},
        {{0, 0, -5},
         {0, 0, 1},
         {0, 0, -1},
         {0, -1, 0}}, // up along the direction and (0, 0, 1) too: right (1, 0, 0)
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},                   // no direction: along y
        {{1, 1, 0}, {1, 1, 0}, {0.7071068f, 0.7071068f, 0}, {0, 0, 1}}, // up along it: (0, 0, 1) instead
    };
    for (const Case& c : cases) {
        const Vec3 eye{1, 2, 3};
        const Engine::Math::Matrix4 view = Rift::LookAt(eye, c.direction, c.up);
        const Rift::CameraPose pose = Rift::CameraPoseFromView(view, {1, 2, 0});
        EXPECT_NEAR(pose.cameraOffset.z, 3.0f, 1e-6f);
        const Vec3 forward = (pose.lookOffset - pose.cameraOffset) * (1.0f / 3.0f);
        EXPECT_NEAR(forward.x, c.forward.x, 1e-5f);
        EXPECT_NEAR(forward.y, c.forward.y, 1e-5f);
        EXPECT_NEAR(forward.z, c.forward.z, 1e-5f);
        EXPECT_NEAR(pose.up.x, c.upPart.x, 1e-5f);
        EXPECT_NEAR(pose.up.y, c.upPart.y, 1e-5f);
        EXPECT_NEAR(pose.up.z, c.upPart.z, 1e-5f);
        EXPECT_NEAR(Engine::Math::Dot(pose.up, forward), 0.0f, 1e-5f);
    }
    EXPECT_EQ(Rift::BlendWeight(-1.0f), 0.0f);
    EXPECT_EQ(Rift::BlendWeight(0.5f), 0.5f);
    EXPECT_EQ(Rift::BlendWeight(2.0f), 1.0f);
}

TEST(RiftSpring, StepsFollowTheCriticallyDampedClosedForm) {
    constexpr float W = 2.2f;
    Rift::Spring spring{{10, -4, 0}, {1, 0, 3}};
    const Vec3 target{2, 2, 2};
    for (int i = 0; i < 120; ++i)
        spring.Step(target, 1.0f / 60.0f, W);
    // x(t) = T + (x0 + (v0 + w x0) t) e^(-w t), with x0 the start's distance from T.
    const double t = 2.0;
    const auto closed = [&](double x0, double v0, double target1) {
        return target1 + (x0 + (v0 + W * x0) * t) * std::exp(-W * t);
    };
    EXPECT_NEAR(spring.position.x, closed(8, 1, 2), 1e-3);
    EXPECT_NEAR(spring.position.y, closed(-6, 0, 2), 1e-3);
    EXPECT_NEAR(spring.position.z, closed(-2, 3, 2), 1e-3);
    EXPECT_NEAR(spring.velocity.x, (1 - W * (1 + W * 8) * t) * std::exp(-W * t), 1e-3);
}

// A whole transition for a person to look at: the camera's path from above (the shaft as a grey circle,
// the player's positions red, the drawn camera cyan: it leaves the game's camera behind the player, rises
// above the shaft and blends back) and the fade value over time.
TEST_F(RiftTransition, PictureOfAWholeTransition) {
    Karnwick::Testing::TestImage top(256, 256);
    Karnwick::Testing::TestImage fade(256, 128);
    const auto toTop = [](float v) { return 128.0f + v * 4.0f; };
    for (int a = 0; a < 64; ++a) {
        const float t0 = a * 6.2831853f / 64, t1 = (a + 1) * 6.2831853f / 64;
        top.Line(toTop(10 * std::cos(t0)), toTop(10 * std::sin(t0)), toTop(10 * std::cos(t1)),
                 toTop(10 * std::sin(t1)), 0xFF606060);
    }
    float previousEye[2] = {};
    float previousFade = 0.0f;
    for (int step = 0; step < 64; ++step) {
        const float x = step < 16 ? 24.0f - 1.5f * step : (step < 40 ? 0.0f : 1.5f * (step - 40));
        MoveTo(x, 0, 0);
        View(world->World(), {x, -20, 10}); // the game's camera follows behind the player
        Steps(1);
        const Engine::Math::Matrix4& view = world->World().view.viewMatrix;
        const float eye[2] = {toTop(view.m[3][0]), toTop(view.m[3][1])};
        if (step > 0)
            top.Line(previousEye[0], previousEye[1], eye[0], eye[1], 0xFF40E0FF);
        top.Plot(static_cast<int>(toTop(x)), 128, 0xFFFF4040);
        fade.Line(4.0f * (step - 1), 120 - previousFade * 110, 4.0f * step, 120 - Out().fadeAfter * 110,
                  0xFFFFFF40);
        previousEye[0] = eye[0];
        previousEye[1] = eye[1];
        previousFade = Out().fadeAfter;
    }
    top.Write("rift-camera-path");
    fade.Write("rift-fade");
    EXPECT_EQ(Driver().state, 0);
}

} // namespace
