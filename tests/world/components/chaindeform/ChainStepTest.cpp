// The chain's fixed-tick step: riders found through the world's contacts, pushed and carried, their
// step-on sound, the fixed ends, the tick accounting and the collision geometry that follows the chain.
#include "collision/contacts/Contact.h"
#include "core/AppState.h"
#include "support/ChainDeformationSection.h"
#include "support/CollisionBuilders.h"
#include "support/SessionSounds.h"
#include "world/objects/ObjectRegistry.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/LaterKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace Chain = Engine::World::ChainDeformation;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// Steps a chain owned by a world object and checks what each tick does to points, riders, sound
// and collision. A test adds the deformation to the owner, places riders and records contacts by
// hand, then calls Step; the step finds riders from those contacts, turns their weight into forces
// on the points and moves the riders with the segment beneath them. Contacts stay in the world
// until a test clears them, so a rider keeps standing across steps. Forces gathered in one tick
// move the chain in the next, which is why several tests step twice.
constexpr double Tick = 1.0 / 30.0;
constexpr float Weight = 60.0f;
// The owner stands away from the origin, so that riders are found in its own frame.
constexpr Vec3 OwnerAt{10.0f, 20.0f, 0.0f};

// Rest spacing and segment length are both 1, so the chain starts unstretched. With the default
// zero gravity, a rider's weight is the only load on it.
ChainDeformationSection Straight(std::size_t n, Vec3 gravity = {}) {
    ChainDeformationSection s;
    s.points = StraightChain(n, 1.0f);
    s.segmentLength = 1.0f;
    s.riderWeight = Weight;
    s.gravity = gravity;
    return s;
}

class ChainStep : public ::testing::Test {
protected:
    // The owner is moved to its place before it is entered into the world, and the tests give it
    // the deformation afterwards.
    GameObject& Owner() { return world.Object().At(OwnerAt.x, OwnerAt.y, OwnerAt.z).Enter().Get(); }

    // A registered object standing at local chain coordinate y (height 1 above the owner).
    GameObject& RiderAt(float y) { return world.BoxAt(OwnerAt.x, OwnerAt.y + y, 1.0f, 0.25f); }

    // Records the contact directly instead of running collision detection, with the rider as the
    // first object. The default 0x40 is the standing bit that the step looks for.
    void StandsOn(GameObject& rider, GameObject& owner, std::uint32_t flags = 0x40) {
        Engine::Collision::Contact contact;
        contact.objectA = &rider;
        contact.objectB = &owner;
        contact.flags = flags;
        world.World().contacts.push_back(contact);
    }

    void Step(GameObject& owner, double seconds = Tick) {
        Chain::StepObject(&owner, &world.World(), seconds);
    }

    WorldBuilder world{0};
};

// The search yields the segment's lower point and how far along the segment the coordinate lies.
// With points 1 apart, 3.25 gives point 3 and fraction 0.25; with points 2 apart, 7.0 gives point
// 3 and fraction 0.5. A coordinate exactly on an inner point belongs to the segment that starts
// there, while the chain's two end coordinates, 0 and 5 here, count as outside.
TEST(ChainSegments, TheSearchFindsTheSegmentStrictlyInsideTheChain) {
    const std::vector<Vec3> alongY = StraightChain(6, 1.0f, 1);
    const std::vector<Vec3> alongX = StraightChain(6, 2.0f, 0);
    struct Case {
        const std::vector<Vec3>* points;
        int axis;
        float coordinate;
        bool found;
        std::size_t lo;
        float fraction;
    };
    const Case cases[] = {
        {&alongY, 1, 3.25f, true, 3, 0.25f}, {&alongY, 1, 2.0f, true, 2, 0.0f},
        {&alongY, 1, 4.5f, true, 4, 0.5f},   {&alongY, 1, 0.0f, false, 0, 0.0f}, // above the first point
        {&alongY, 1, 5.0f, false, 0, 0.0f},                                      // above the last point
        {&alongY, 1, -1.0f, false, 0, 0.0f}, {&alongY, 0, 1.0f, false, 0, 0.0f}, // X of a Y chain is 0
        {&alongX, 0, 7.0f, true, 3, 0.5f},   {&alongX, 0, 0.5f, true, 0, 0.25f},
    };
    for (const Case& c : cases) {
        const Chain::Segment s = Chain::FindSegment(*c.points, c.axis, c.coordinate);
        EXPECT_EQ(s.found, c.found) << c.coordinate;
        if (c.found) {
            EXPECT_EQ(s.lo, c.lo) << c.coordinate;
            EXPECT_FLOAT_EQ(s.fraction, c.fraction) << c.coordinate;
        }
    }
    // An empty chain and a coordinate that is not a number must both report nothing found, so that
    // callers never index points from them.
    EXPECT_FALSE(Chain::FindSegment({}, 1, 0.5f).found);
    EXPECT_FALSE(
        Chain::FindSegment(StraightChain(6, 1.0f), 1, std::numeric_limits<float>::quiet_NaN()).found);
}

// The weight is split by closeness to the two ends of the segment: at fraction 0.25 point 3 takes
// 0.75 * 60 = 45 and point 4 takes 0.25 * 60 = 15, both downwards.
TEST_F(ChainStep, ARiderAtAQuarterOfSegmentThreePushesBothEndsAndRidesTheirMotion) {
    GameObject& owner = Owner();
    Chain::Deformation& chain = AddChainDeformation(owner, Straight(6));
    GameObject& rider = RiderAt(3.25f);
    StandsOn(rider, owner);

    Step(owner);
    EXPECT_FLOAT_EQ(chain.forces[3].z, -0.75f * Weight);
    EXPECT_FLOAT_EQ(chain.forces[4].z, -0.25f * Weight);
    EXPECT_EQ(chain.forces[2].z, 0.0f);
    EXPECT_EQ(chain.riderCount, 1u);
    EXPECT_FLOAT_EQ(rider.worldTransform.matrix.m[3][2], 1.0f) << "the chain has not moved yet";

    // The next tick lets the weight pull the chain down and carries the rider with the segment's motion.
    // The sagging chain shortens along its axis, so the rider's place in the segment moves a little.
    Step(owner);
    ASSERT_LT(chain.positions[3].z, 0.0f);
    const Chain::Segment at = Chain::FindSegment(chain.positions, 1, 3.25f);
    ASSERT_TRUE(at.found);
    ASSERT_EQ(at.lo, 3u);
    ASSERT_NEAR(at.fraction, 0.25f, 0.01f);
    const float m3 = chain.positions[3].z - chain.previous[3].z;
    const float m4 = chain.positions[4].z - chain.previous[4].z;
    // The rider moves by this tick's motion of the two end points, interpolated at its place in
    // the segment. Only the motion is added, so the rider keeps its height of 1 above the chain.
    EXPECT_NEAR(rider.worldTransform.matrix.m[3][2], 1.0f + m3 + (m4 - m3) * at.fraction, 1e-6f);
    EXPECT_FLOAT_EQ(rider.worldTransform.matrix.m[3][0], OwnerAt.x);
    EXPECT_FLOAT_EQ(rider.worldTransform.matrix.m[3][1], OwnerAt.y + 3.25f) << "no motion along the chain";
    // If the previous tick's forces were kept, this would be near -90 instead of about -45.
    EXPECT_FLOAT_EQ(chain.forces[3].z, -(1.0f - at.fraction) * Weight)
        << "forces are gathered anew each tick";
    EXPECT_FLOAT_EQ(chain.forces[4].z, -at.fraction * Weight);
    EXPECT_EQ(chain.displacement[3].y, 0.0f);
    // Displacement is measured from the rest points, whose height is 0 here, so it equals the
    // position's height.
    EXPECT_FLOAT_EQ(chain.displacement[3].z, chain.positions[3].z);
}

// Both points are chain ends, and ends are fixed. Gravity, a rider and a segment stretched to 4
// against a length of 1 all act on the chain, yet nothing may move in a step worth thirty ticks.
TEST_F(ChainStep, AChainOfTwoPointsNeverMoves) {
    GameObject& owner = Owner();
    ChainDeformationSection s = Straight(2, {3.0f, 0.0f, -25.0f});
    s.points[1].y = 4.0f; // longer than its segment length
    Chain::Deformation& chain = AddChainDeformation(owner, s);
    GameObject& rider = RiderAt(2.0f);
    StandsOn(rider, owner);

    Step(owner, 1.0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(chain.positions[i].x, chain.restPoints[i].x) << i;
        EXPECT_EQ(chain.positions[i].y, chain.restPoints[i].y) << i;
        EXPECT_EQ(chain.positions[i].z, chain.restPoints[i].z) << i;
        EXPECT_EQ(chain.displacement[i].z, 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(rider.worldTransform.matrix.m[3][2], 1.0f);
    // The rider is still found and counted, although its weight cannot move anything.
    EXPECT_EQ(chain.riderCount, 1u);
}

// The sound belongs to the moment of stepping on: it plays when a rider is found that was not held
// from the previous tick.
TEST_F(ChainStep, ARiderSeenTwiceSoundsOnceAndAgainAfterSteppingOffThreaded) {
    SessionSounds sound(0, {Chain::StepOnSoundEvent});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    GameObject& owner = Owner();
    AddChainDeformation(owner, Straight(6));
    GameObject& rider = RiderAt(2.5f);
    StandsOn(rider, owner);
    StandsOn(owner, rider); // the same pair the other way round counts once

    Step(owner);
    // The contacts are still there, so the rider is already known and the second step adds no
    // event.
    Step(owner);
    ASSERT_EQ(sound.Events(), std::vector<std::uint32_t>{Chain::StepOnSoundEvent});
    // The sound is attached to the chain's owner, not to the rider.
    EXPECT_EQ(sound.Played()[0].token, Engine::World::Objects::TokenOf(&owner));
    EXPECT_EQ(sound.Played()[0].category, 2);

    world.World().contacts.clear();
    // A step without contacts drops the rider, so its next contact counts as stepping on again.
    Step(owner);
    sound.Close(); // the game sound is not running: the rider is kept, nothing plays
    StandsOn(rider, owner);
    Step(owner);
    EXPECT_EQ(sound.Played().size(), 1u);

    ASSERT_TRUE(sound.Open()) << sound.Error();
    // The rider taken while the sound was closed is still held, so it must step off once before
    // its return can play the second sound.
    world.World().contacts.clear();
    Step(owner);
    StandsOn(rider, owner);
    Step(owner);
    EXPECT_EQ(sound.Played().size(), 2u);
}

// Contacts are filtered in the order they were recorded, and the first five that pass take the
// rider slots. The refused cases show that a standing bit is not enough when the sign bit, 0x1000
// or 0x40000 is set as well, while 0x80 and 0x100 beside it do no harm.
TEST_F(ChainStep, RidersComeFromStandingContactsOfLiveObjectsAndAtMostFive) {
    GameObject& owner = Owner();
    Chain::Deformation& chain = AddChainDeformation(owner, Straight(6));
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool other; // the contact names two other objects
        bool dead;
        bool taken;
    };
    const Case cases[] = {
        {"disabled (sign bit)", 0x80000040u, false, false, false},
        {"superseded", 0x1040u, false, false, false},
        {"resting", 0x40040u, false, false, false},
        {"a wall contact", 0x80u, false, false, false},
        {"between two other objects", 0x40u, true, false, false},
        {"a dead object", 0x40u, false, true, false},
        {"standing, with other bits", 0x40u | 0x80u | 0x100u, false, false, true},
        {"standing", 0x40u, false, false, true},
        {"standing", 0x40u, false, false, true},
        {"standing", 0x40u, false, false, true},
        {"standing", 0x40u, false, false, true},
        {"a sixth rider", 0x40u, false, false, false},
    };
    GameObject unregistered; // never in the registry: not live
    std::vector<GameObject*> expected;
    for (const Case& c : cases) {
        GameObject& rider = c.dead ? unregistered : RiderAt(1.5f);
        // For the case of two other objects the second side is a fresh box, so the owner takes no
        // part in the contact.
        StandsOn(rider, c.other ? RiderAt(1.0f) : owner, c.flags);
        if (c.taken)
            expected.push_back(&rider);
    }
    Step(owner);
    ASSERT_EQ(chain.riderCount, 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(chain.riders[i].get(), expected[i]) << i;
    // All five stand at 1.5, halfway between points 1 and 2, so point 1 carries half of each
    // weight: 5 * 0.5 * 60 = 150 downwards.
    EXPECT_FLOAT_EQ(chain.forces[1].z, -5 * 0.5f * Weight);

    world.World().contacts.clear();
    Step(owner);
    EXPECT_EQ(chain.riderCount, 0u);
    EXPECT_EQ(chain.riders[0], nullptr) << "riders are held from one tick to the next only";
}

// Elapsed time is collected and spent in whole ticks of 1/30 s; what is left waits in the
// accumulator. A step of 0.05 s runs one tick and leaves 0.05 - 1/30 = 1/60 s.
TEST_F(ChainStep, TicksAreFixedAndUnusableStepsChangeNothing) {
    GameObject& owner = Owner();
    Chain::Deformation& chain = AddChainDeformation(owner, Straight(4, {0, 0, -25}));

    Step(owner, 0.05); // one tick, 1/60 s left
    EXPECT_NEAR(chain.accumulator, 1.0 / 60.0, 1e-12);
    const float afterOne = chain.positions[1].z;
    EXPECT_LT(afterOne, 0.0f);
    Step(owner, 1.0 / 60.0); // the second tick uses up the rest exactly
    EXPECT_EQ(chain.accumulator, 0.0);
    EXPECT_LT(chain.positions[1].z, afterOne);

    // Each blocked step below must leave both the points and the accumulator as they are in this
    // copy. Time that passes while the chain is blocked is not saved up for later.
    const Chain::Deformation before = chain;
    for (double seconds :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        Step(owner, seconds);
    owner.state.excluded = 1; // update-suspended
    Step(owner, 1.0);
    owner.state.excluded = 0;
    owner.modifiers[0]->flags |= Engine::World::Components::ModifierHeld;
    Step(owner, 1.0);
    // A plain assignment, so the held flag set just before is gone and suspension is tested alone.
    owner.modifiers[0]->flags = Engine::World::Components::ModifierSuspended; // in the state group
    Step(owner, 1.0);
    owner.modifiers[0]->flags = 0;
    Engine::Core::App().gameIndex = 1; // the later games have no chain deformation
    Step(owner, 1.0);
    EXPECT_EQ(Chain::FindActive(&owner), nullptr);
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(chain.accumulator, before.accumulator);
    EXPECT_EQ(chain.positions[1].z, before.positions[1].z);
    // With the flags and the game index put back the modifier is active again, so the refusals
    // left no lasting state.
    EXPECT_EQ(Chain::FindActive(&owner), owner.modifiers[0]);
}

// Bound vertices move by the interpolated displacement of the two points in their binding, and
// edge ends by that of the segment found at their own coordinate. Both start from rest copies, so
// the offsets do not add up from tick to tick.
TEST_F(ChainStep, TheCollisionMeshAndItsEdgesFollowTheChainFromTheirRestCopies) {
    // Carrying modifiers from the start: gaining the flag later would reset the collision records.
    GameObject& owner =
        world.Object(vur::ziz::ObjectFlags::Behaviour).At(OwnerAt.x, OwnerAt.y, OwnerAt.z).Get();
    // One end lies at 1.5 within the chain, the other at 6.0 beyond its last point at 4.
    Engine::Collision::PartEdge edge = Edge({0.0f, 1.5f, 0.0f}, {0.0f, 6.0f, 0.0f}, 0, 2);
    edge.rest[0] = edge.a;
    edge.rest[1] = edge.b;
    edge.rest[2] = edge.handle;
    const std::vector<Vec3> rest = {{0.5f, 1.5f, 0.0f}, {0.0f, 2.5f, 0.2f}, {1.0f, 3.5f, 0.0f}};
    CollisionPart& part = MeshBuilder().Vertices(rest).Group(0, {{0, 1, 2}}).WithEdge(edge).Build();
    GiveParts(owner, {&part});
    ObjectBuilder(world.World(), owner).Enter();
    ChainDeformationSection s = Straight(5, {0, 0, -25});
    // Point 4 is the last of five, so no point 5 exists to interpolate towards and the vertex must
    // stay at rest.
    s.collisionBinding = {{1, 0.5f}, {4, 0.5f}}; // the second names no following point; the third vertex none
    Chain::Deformation& chain = AddChainDeformation(owner, s);

    // Three ticks are needed to tell an offset from the rest copy apart from one added to the
    // already moved vertex; after a single tick both would agree.
    for (int ticks = 1; ticks <= 3; ++ticks) {
        Step(owner);
        const Vec3& d1 = chain.displacement[1];
        const Vec3& d2 = chain.displacement[2];
        ASSERT_LT(d1.z, 0.0f);
        EXPECT_FLOAT_EQ(part.vertices[0].z, rest[0].z + (d1.z + d2.z) * 0.5f) << ticks;
        EXPECT_FLOAT_EQ(part.vertices[0].x, rest[0].x + (d1.x + d2.x) * 0.5f) << ticks;
        EXPECT_FLOAT_EQ(part.vertices[1].z, rest[1].z) << ticks;
        EXPECT_FLOAT_EQ(part.vertices[2].z, rest[2].z) << ticks;
        // The edge end is looked up against the chain's current positions with its rest
        // coordinate, so its segment and fraction can shift as the chain sags.
        const Chain::Segment at = Chain::FindSegment(chain.positions, 1, 1.5f);
        ASSERT_TRUE(at.found);
        const float expected = chain.displacement[at.lo].z +
                               (chain.displacement[at.lo + 1].z - chain.displacement[at.lo].z) * at.fraction;
        EXPECT_FLOAT_EQ(part.edges[0].a.z, expected) << ticks;
        EXPECT_FLOAT_EQ(part.edges[0].b.z, 0.0f) << "an end beyond the chain stays at rest";
    }
    ASSERT_EQ(part.restVertices.size(), 3u);
    // The rest copy must still hold the original height after the moves, since the next tick
    // starts from it.
    EXPECT_EQ(part.restVertices[1].z, 0.2f);
}

} // namespace
