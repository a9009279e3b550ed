#include "world/dynamics/DynamicsFixture.h"

#include "collision/shapes/CollisionSet.h"
#include "support/VectorExpect.h"
#include "world/dynamics/Shapes.h"

#include <cmath>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::Step;
using vur::ziz::GameObject;
namespace Dyn = Engine::World::Dynamics;
namespace F = Engine::World::Dynamics::Flags;

constexpr std::uint32_t RollingFlags = Karnwick::Testing::ActiveFlag | F::RotationBlock | F::AuxiliaryBlock;

class RollingObject : public Karnwick::Testing::DynamicsTest {
protected:
    GameObject& Roller() {
        GameObject& o = Dynamic(RollingFlags);
        S(o).rotationState->axisTransform = Engine::Math::Transform::Value::Identity();
        return o;
    }
};

void ExpectOrthonormal(const Engine::Math::Transform::Value& m) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Engine::Math::Length3(m.Axis(i)), 1.0f, 1e-5f) << "row " << i;
        EXPECT_NEAR(Engine::Math::Dot(m.Axis(i), m.Axis((i + 1) % 3)), 0.0f, 1e-5f) << "rows " << i;
    }
    ExpectNear(Engine::Math::Cross(m.Axis(0), m.Axis(1)), m.Axis(2), "right-handed");
}

// A roll about world y turns the object about its pivot, which keeps its world position.
TEST_F(RollingObject, RollTurnsAboutThePivot) {
    GameObject& o = Roller();
    o.worldTransform.matrix.SetTranslation({1.0f, 2.0f, 3.0f});
    o.worldTransform.flags.hasTranslation = 1;
    Dyn::RotationState& r = *S(o).rotationState;
    r.pivot = {0.0f, 0.0f, -1.0f};
    r.angularVelocity = {0.0f, 6.0f, 0.0f}; // 0.1 rad per step
    for (int step = 0; step < 5; ++step)
        Dyn::StepObject(o);
    const Engine::Math::Transform::Value& m = o.worldTransform.matrix;
    ExpectOrthonormal(m);
    ExpectNear(Position(o) - m.Axis(2), {1.0f, 2.0f, 2.0f}, "pivot stays", 1e-4f);
    // Each step turns by atan(0.1): the small turn is renormalised.
    const float angle = 5.0f * std::atan(0.1f);
    EXPECT_NEAR(m.Axis(0).x, std::cos(angle), 1e-4f);
    EXPECT_NEAR(m.Axis(0).z, -std::sin(angle), 1e-4f) << "x turns towards -z about +y";
}

// The angular velocity takes the acceleration once and is held to the speed limit.
TEST_F(RollingObject, AngularAccelerationAndLimit) {
    GameObject& o = Roller();
    Dyn::RotationState& r = *S(o).rotationState;
    r.angularLimit = 2.0f;
    r.angularAcceleration = {0.0f, 0.0f, 600.0f};
    Dyn::StepObject(o);
    ExpectNear(r.angularVelocity, {0.0f, 0.0f, 2.0f});
    ExpectNear(r.angularAcceleration, {});
}

// An object whose X axis tilts 0.01 rad from the vertical while it turns 0.02 rad per step settles.
TEST_F(RollingObject, SettlesOnAFace) {
    GameObject& o = Roller();
    const float t = 0.01f;
    o.worldTransform.matrix.SetAxis(0, {std::sin(t), 0.0f, std::cos(t)});
    o.worldTransform.matrix.SetAxis(1, {0.0f, 1.0f, 0.0f});
    o.worldTransform.matrix.SetAxis(2, {-std::cos(t), 0.0f, std::sin(t)});
    o.worldTransform.flags.hasRotation = 1;
    Dyn::RotationState& r = *S(o).rotationState;
    r.flags = 0x1;
    r.angularVelocity = {0.0f, 0.02f * 60.0f, 0.0f};
    S(o).momentum = {1.0f, 2.0f, 3.0f};
    Dyn::StepObject(o);
    const Engine::Math::Transform::Value& m = o.worldTransform.matrix;
    EXPECT_EQ(m.Axis(0).x, 0.0f);
    EXPECT_EQ(m.Axis(0).y, 0.0f);
    EXPECT_EQ(m.Axis(0).z, 1.0f);
    ExpectOrthonormal(m);
    ExpectNear(r.angularVelocity, {});
    ExpectNear(S(o).momentum, {});
    EXPECT_EQ(r.flags & 0x1, 0u);
    EXPECT_EQ(S(o).auxiliaryFactors->factors[1], 0.0f);
    EXPECT_NE(S(o).recordFlags & F::Active, 0u) << "no floor contact: the dynamics go on";
}

// A tilt larger than the step's turn does not settle: the object rolls on.
TEST_F(RollingObject, LargeTiltRollsOn) {
    GameObject& o = Roller();
    const float t = 0.05f;
    o.worldTransform.matrix.SetAxis(0, {std::sin(t), 0.0f, std::cos(t)});
    o.worldTransform.matrix.SetAxis(2, {-std::cos(t), 0.0f, std::sin(t)});
    o.worldTransform.flags.hasRotation = 1;
    Dyn::RotationState& r = *S(o).rotationState;
    r.flags = 0x1;
    r.angularVelocity = {0.0f, 0.02f * 60.0f, 0.0f};
    EXPECT_FALSE(Dyn::TrySettle(o, S(o), Step));
    Dyn::StepObject(o);
    EXPECT_EQ(r.flags & 0x1, 0x1u);
    EXPECT_GT(Engine::Math::Length3(r.angularVelocity), 0.0f);
}

// Settling with realignment turns the moving edges so that their rest pose lies on the new face; an
// upright object gets the rest pose back.
TEST_F(RollingObject, RealignTurnsTheMovingEdges) {
    GameObject& o = Roller();
    Engine::Collision::CollisionPart part;
    Engine::Collision::PartEdge edge;
    edge.kind = 2;
    edge.rest[0] = {1.0f, 0.0f, 0.0f};
    edge.rest[1] = {0.0f, 0.0f, 2.0f};
    edge.rest[2] = {0.0f, 0.0f, 1.0f};
    part.edges.push_back(edge);
    Engine::Collision::CollisionSet set;
    set.partCount = 1;
    set.parts.push_back(&part);
    o.flagWord |= vur::ziz::ObjectFlags::TriangleSets;
    o.collisionSet = &set;

    // X points up: a quarter turn about y.
    o.worldTransform.matrix.SetAxis(0, {0.0f, 0.0f, 1.0f});
    o.worldTransform.matrix.SetAxis(2, {-1.0f, 0.0f, 0.0f});
    Dyn::RealignCollisionShapes(o, *S(o).rotationState);
    const Engine::Collision::PartEdge& moved = part.edges[0];
    ExpectNear(moved.a, {0.0f, 0.0f, -1.0f}, "point 1", 1e-5f);
    ExpectNear(moved.b, {2.0f, 0.0f, 0.0f}, "point 2", 1e-5f);
    ExpectNear(moved.handle, {1.0f, 0.0f, 0.0f}, "vector", 1e-5f);

    o.worldTransform.matrix = Engine::Math::Transform::Value::Identity();
    Dyn::RealignCollisionShapes(o, *S(o).rotationState);
    ExpectNear(part.edges[0].a, edge.rest[0], "upright: rest pose");
    ExpectNear(part.edges[0].handle, edge.rest[2], "upright: rest pose");
    o.collisionSet = nullptr;
}

} // namespace
