#include "world/dynamics/DynamicsFixture.h"

#include "support/VectorExpect.h"

#include <cmath>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::ActiveFlag;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::Step;
using vur::ziz::GameObject;
namespace Dyn = Engine::World::Dynamics;
namespace F = Engine::World::Dynamics::Flags;

constexpr std::uint32_t WithForces = ActiveFlag | F::ForcesBlock;

class LinearMotion : public Karnwick::Testing::DynamicsTest {};

// Gravity changes the velocity by gravity x dt whatever the mass.
TEST_F(LinearMotion, GravityWithoutDragAddsGravityTimesStep) {
    GameObject& o = Dynamic(WithForces);
    S(o).inverseMass = 0.5f;
    S(o).forces->gravity = {0.0f, 0.0f, -10.0f};
    S(o).forces->drag = {0.00005f, 0.0f, 0.0f};
    Dyn::StepObject(o);
    ExpectNear(S(o).momentum, {0.0f, 0.0f, -10.0f / 0.5f / 60.0f});
    ExpectNear(S(o).Velocity(), {0.0f, 0.0f, -10.0f / 60.0f});
    ExpectNear(S(o).totalForce, {0.0f, 0.0f, -20.0f});
    ExpectNear(Position(o), {0.0f, 0.0f, -10.0f / 60.0f * Step * 0.5f}, "moved by the mean velocity");
}

// With drag c and no force the velocity decays by exp(-c x inverse mass x dt) every step, never changing
// sign.
TEST_F(LinearMotion, DragDecaysTheVelocityExponentially) {
    GameObject& o = Dynamic(WithForces);
    S(o).inverseMass = 2.0f;
    S(o).forces->drag = {3.0f, 0.0f, 0.0f};
    S(o).momentum = {1.5f, -0.5f, 0.25f};
    const float factor = std::exp(-3.0f * 2.0f * Step);
    Vec3 expected = S(o).momentum;
    for (int step = 0; step < 600; ++step) {
        Dyn::StepObject(o);
        expected = expected * factor;
        ASSERT_GT(S(o).momentum.x, 0.0f) << "step " << step;
        ASSERT_LT(S(o).momentum.y, 0.0f) << "step " << step;
    }
    ExpectNear(S(o).momentum, expected, "600 steps", 1e-7f);
}

// Drag in the object's own axes: the object's x axis is the world's y axis; only the momentum along it
// decays.
TEST_F(LinearMotion, AxisDragActsAlongTheObjectsOwnAxes) {
    GameObject& o = Dynamic(WithForces | F::AxisDrag);
    o.worldTransform.matrix.SetAxis(0, {0.0f, 1.0f, 0.0f});
    o.worldTransform.matrix.SetAxis(1, {-1.0f, 0.0f, 0.0f});
    o.worldTransform.flags.hasRotation = 1;
    S(o).forces->drag = {6.0f, 0.0f, 0.0f};
    S(o).momentum = {1.0f, 1.0f, 0.0f};
    Dyn::StepObject(o);
    ExpectNear(S(o).momentum, {1.0f, std::exp(-6.0f * Step), 0.0f});
}

struct ClampCase {
    const char* note;
    float horizontal;
    float vertical;
    float inverseMass;
    Vec3 velocity;
    Vec3 expected; // velocity after the clamp
};

TEST_F(LinearMotion, SpeedLimits) {
    const float unlimited = Dyn::NearMax;
    const ClampCase cases[] = {
        {"equal limits cut the length, same direction",
         5.0f,
         5.0f,
         0.5f,
         {6.0f, 0.0f, 8.0f},
         {3.0f, 0.0f, 4.0f}},
        {"under the equal limits nothing changes",
         50.0f,
         50.0f,
         2.0f,
         {6.0f, 0.0f, 8.0f},
         {6.0f, 0.0f, 8.0f}},
        {"zero momentum is never scaled", 5.0f, 5.0f, 1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"only the part across gravity is cut",
         5.0f,
         unlimited,
         1.0f,
         {6.0f, 8.0f, -20.0f},
         {3.0f, 4.0f, -20.0f}},
        {"only the part along gravity is cut",
         unlimited,
         2.0f,
         0.25f,
         {6.0f, 8.0f, -20.0f},
         {6.0f, 8.0f, -2.0f}},
    };
    for (const ClampCase& c : cases) {
        GameObject& o = Dynamic(WithForces);
        Dyn::State& s = S(o);
        s.forces->gravity = {0.0f, 0.0f, -10.0f};
        s.horizontalLimit = c.horizontal;
        s.verticalLimit = c.vertical;
        s.inverseMass = c.inverseMass;
        s.momentum = c.velocity * (1.0f / c.inverseMass);
        Dyn::ClampSpeed(s);
        ExpectNear(s.Velocity(), c.expected, c.note, 1e-4f);
    }
}

// Separate limits without a forces block have no vertical to split by: the momentum stays.
TEST_F(LinearMotion, SeparateLimitsWithoutForcesLeaveTheMomentum) {
    GameObject& o = Dynamic(ActiveFlag);
    S(o).horizontalLimit = 1.0f;
    S(o).momentum = {6.0f, 8.0f, 0.0f};
    Dyn::ClampSpeed(S(o));
    ExpectNear(S(o).momentum, {6.0f, 8.0f, 0.0f});
}

// An object that would pass its stop point stops on it.
TEST_F(LinearMotion, StopPointEndsTheStep) {
    GameObject& o = Dynamic(ActiveFlag | F::StopPoint);
    o.worldTransform.matrix.SetTranslation({1.0f, 1.0f, 0.0f});
    S(o).stopPoint = {1.1f, 1.0f, 0.0f};
    S(o).momentum = {12.0f, 0.0f, 0.0f}; // 0.2 per step
    Dyn::StepObject(o);
    ExpectNear(Position(o), {1.1f, 1.0f, 0.0f});
    Dyn::StepObject(o);
    ExpectNear(Position(o), {1.1f, 1.0f, 0.0f}, "stays: it would pass it again");
}

// Unscaled time: the same displacement per step whatever the game time scale; other objects slow down.
TEST_F(LinearMotion, UnscaledTimeIgnoresTheGameTimeScale) {
    for (const float scale : {0.25f, 1.0f, 2.0f}) {
        Engine::Core::App().timeScale = scale;
        Engine::Core::Clock::Data().thisStepSeconds = Step * scale;
        GameObject& unscaled = Dynamic(ActiveFlag | F::UnscaledTime);
        GameObject& scaled = Dynamic(ActiveFlag);
        S(unscaled).momentum = S(scaled).momentum = {60.0f, 0.0f, 0.0f};
        Dyn::StepObject(unscaled);
        Dyn::StepObject(scaled);
        EXPECT_NEAR(Position(unscaled).x, 1.0f, 1e-5f) << scale;
        EXPECT_NEAR(Position(scaled).x, scale, 1e-5f) << scale;
        EXPECT_EQ(Engine::Core::Clock::Data().thisStepSeconds, Step * scale) << "the clock is left alone";
    }
}

struct PositionCase {
    const char* note;
    std::uint32_t flags;
    Vec3 expected;
};

// How the displacement is formed: the mean of the start and end velocity times dt, the end velocity
// alone, or with direct velocity force 1 itself as the displacement.
TEST_F(LinearMotion, DisplacementForms) {
    const PositionCase cases[] = {
        {"mean velocity", WithForces, {0.0f, 0.0f, (6.0f + 12.0f) / 2.0f * Step}},
        {"end velocity only", WithForces | F::EndVelocityOnly, {0.0f, 0.0f, 12.0f * Step}},
        {"direct velocity", WithForces | F::DirectVelocity, {0.0f, 0.0f, 2.0f}},
    };
    for (const PositionCase& c : cases) {
        GameObject& o = Dynamic(c.flags);
        S(o).forces->drag = {};
        S(o).forces->force1 = c.flags & F::DirectVelocity ? Vec3{0.0f, 0.0f, 2.0f} : Vec3{0.0f, 0.0f, 360.0f};
        S(o).momentum = {0.0f, 0.0f, 6.0f};
        Dyn::StepObject(o);
        ExpectNear(Position(o), c.expected, c.note, 1e-5f);
    }
}

// An attached object's step is carried into its parent's frame for the attachment offset.
TEST_F(LinearMotion, AttachmentOffsetTakesTheStepInTheParentsFrame) {
    GameObject& parent = builder.Object(0).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}).Get();
    GameObject& o = Dynamic(ActiveFlag);
    o.flagWord |= vur::ziz::ObjectFlags::Animated | vur::ziz::ObjectFlags::FollowsOffset;
    o.attachParent = &parent;
    S(o).momentum = {0.0f, 60.0f, 0.0f};
    Dyn::IntegratePosition(o, S(o), S(o).recordFlags, nullptr, Step);
    ExpectNear(o.attachmentOffset.matrix.Translation(), {0.0f, 1.0f, 0.0f}, "not attached: world terms");
    o.flagWord |= vur::ziz::ObjectFlags::Attached;
    Dyn::IntegratePosition(o, S(o), S(o).recordFlags, nullptr, Step);
    ExpectNear(o.attachmentOffset.matrix.Translation(), {1.0f, 1.0f, 0.0f}, "world y is the parent's x");
}

} // namespace
