#include "world/dynamics/DynamicsFixture.h"

#include "support/VectorExpect.h"

namespace {

using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::Step;
using vur::ziz::GameObject;
namespace Dyn = Engine::World::Dynamics;

class DynamicsPass : public Karnwick::Testing::DynamicsTest {};

// A child listed before its parent is stepped after it, and each once: the child, attached with an
// identity local transform, sits where its parent has just moved to.
TEST_F(DynamicsPass, ParentsAreSteppedBeforeTheirChildrenAndEachOnce) {
    GameObject& child = Dynamic();
    GameObject& parent = Dynamic();
    child.flagWord |= vur::ziz::ObjectFlags::Attached;
    child.attachParent = child.parent = &parent;
    child.localTransform = Engine::World::TransformValue::Identity();
    S(parent).momentum = {60.0f, 0.0f, 0.0f};

    vur::ziz::WorldContainer& world = builder.World();
    for (int pass = 1; pass <= 2; ++pass) {
        Dyn::RunPass(world);
        ExpectNear(Position(parent), {static_cast<float>(pass), 0.0f, 0.0f}, "parent moves once per pass");
        ExpectNear(Position(child), Position(parent), "child follows the moved parent");
        EXPECT_EQ(child.bytes.worldFlag, world.dynamicsParity);
        EXPECT_EQ(parent.bytes.worldFlag, world.dynamicsParity);
    }
}

// Parent links that form a cycle end the climb: the pass finishes and steps each object once.
TEST_F(DynamicsPass, AParentCycleEndsTheClimb) {
    GameObject& a = Dynamic();
    GameObject& b = Dynamic();
    GameObject& c = Dynamic();
    a.attachParent = &b;
    b.attachParent = &c;
    c.attachParent = &a;
    for (GameObject* o : {&a, &b, &c})
        S(*o).momentum = {0.0f, 0.0f, 60.0f};
    Dyn::RunPass(builder.World());
    for (GameObject* o : {&a, &b, &c})
        ExpectNear(Position(*o), {0.0f, 0.0f, 1.0f}, "stepped exactly once");
}

// An object skipped while inactive keeps its parity, so the next pass takes it for stepped as well; it
// moves again from the pass after that. A suspended object is marked but does not move.
TEST_F(DynamicsPass, InactiveAndSuspendedObjects) {
    GameObject& sleeper = Dynamic();
    GameObject& suspended = Dynamic(0x80000000 | Dyn::Flags::Suspended);
    S(sleeper).momentum = S(suspended).momentum = {60.0f, 0.0f, 0.0f};
    vur::ziz::WorldContainer& world = builder.World();

    sleeper.state.active = 0;
    Dyn::RunPass(world);
    sleeper.state.active = 1;
    Dyn::RunPass(world);
    EXPECT_EQ(Position(sleeper).x, 0.0f) << "skipped, then taken for stepped";
    Dyn::RunPass(world);
    EXPECT_NEAR(Position(sleeper).x, 1.0f, 1e-5f);
    EXPECT_EQ(Position(suspended).x, 0.0f);
    EXPECT_EQ(suspended.bytes.worldFlag, world.dynamicsParity);
}

// The object step does nothing while the record's active bit is clear.
TEST_F(DynamicsPass, ObjectsWithoutTheActiveBitDoNotMove) {
    GameObject& o = Dynamic(0x00000041);
    S(o).momentum = {60.0f, 0.0f, 0.0f};
    Dyn::RunPass(builder.World());
    EXPECT_EQ(Position(o).x, 0.0f);
}

} // namespace
