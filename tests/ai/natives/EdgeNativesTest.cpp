// The edge-query natives through the script machine: sphere, box and quad queries into the current
// world's two sets and the hits read back; chaining hits by their end points; a sphere's crossings of the
// hit edges; a hit whose object went reads as none. Also the collision volume's form, corners and radius.
#include "ai/natives/ObjectNativesFixture.h"

#include "collision/queries/MeshSweepCache.h"
#include "collision/queries/QuerySet.h"
#include "collision/shapes/CollisionSet.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "support/DeferredRingScope.h"
#include "support/VectorExpect.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectDestruction.h"

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Collision = Engine::Collision;
using Engine::Math::Vec3;
using Karnwick::Testing::BoxPart;
using Karnwick::Testing::Edge;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::GiveParts;
using Karnwick::Testing::ShownObject;
using vur::ziz::GameObject;

// Tests here work in three moves: build objects in the world, run a short script through
// Completes, and read the pushed result with IntAt, FloatAt or VecAt. Scripts push the set number
// first, then the hit or shape values, and name the native last. Several tests also read or alter
// the query set directly, because the direction of a hit lives there and shapes what later natives
// answer.
class EdgeNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // Returns the live set and not a copy, so a test can turn a hit round by writing
    // matchedEndpoint before it runs the next native.
    Collision::QuerySet& Set(int i) { return world->World().querySets[i]; }
    // An active collision object at the position whose first part holds the edges (object frame).
    GameObject& Edged(const Vec3& at, std::vector<Collision::PartEdge> edges) {
        GameObject& o = world->Object(ShownObject)
                            .At(at.x, at.y, at.z)
                            .Box({-5, -5, -5}, {5, 5, 5})
                            .State(0x2 | 0x40000)
                            .Get();
        // The part's box ends at 1 on each axis while some tests give edges that reach x = 3 or
        // lie at y = 3. Those edges are still expected as hits, and they stay inside the object's
        // own box of 5.
        Collision::CollisionPart& part = BoxPart({-1, -1, -1}, {1, 1, 1});
        part.edges = std::move(edges);
        GiveParts(o, {&part});
        world->World().AddObject(&o, true);
        return o;
    }
    static std::string Sphere(int set, const Vec3& centre, float radius) {
        return Int(set) + Vectors({centre}) + Float(radius) + "lib 11169";
    }
};

TEST_F(EdgeNativesTest, ASphereQueryKeepsTenHitsInItsOwnSetAndTheHitsReadBack) {
    // The edges run along x and step 0.01 in y, so edge i lies at y = i / 100. Even edges carry
    // mask 0x10 and odd ones 0x20. The farthest, at y = 0.1, is about 0.51 from the query centre,
    // well inside the radius of 1, so it is the capacity that drops an edge.
    std::vector<Collision::PartEdge> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(Edge({-1, 0.01f * i, 0}, {1, 0.01f * i, 0}, 0x10 << (i % 2)));
    GameObject& many = Edged({0, 0, 0}, eleven);
    GameObject& self = Plain();

    Completes(Sphere(0, {0, 0, 0.5f}, 1), &self);
    EXPECT_EQ(IntAt(0), 1) << "an eleventh edge is found but not stored";
    EXPECT_EQ(Set(0).count, 10u);
    // Nothing lies near z = 30, so the result falls to 0, and the hits of set 0 must outlive a
    // query into the other set.
    Completes(Sphere(1, {0, 0, 30}, 1), &self);
    EXPECT_EQ(IntAt(0), 0);
    EXPECT_EQ(Set(0).count, 10u) << "a query into set 1 leaves set 0";

    struct Case {
        const char* what;
        std::string call;
        std::int32_t expected;
    };
    // Index 9 is the last one filled and index 10 the first past the end. Hit 1 is expected to be
    // edge 1, whose odd index gives mask 0x20, so this row also relies on hits being stored in
    // edge order.
    const Case cases[] = {
        {"count", Int(0) + "lib 11162", 10},
        {"hit 9 is there", Int(0) + Int(9) + "lib 11163", 1},
        {"hit 10 is not", Int(0) + Int(10) + "lib 11163", 0},
        {"set 2 is no set", Int(2) + Int(0) + "lib 11163", 0},
        {"mask", Int(0) + Int(1) + "lib 11170", 0x20},
        {"object", Int(0) + Int(3) + "lib 11168", static_cast<std::int32_t>(Engine::World::Objects::TokenOf(&many))},
    };
    for (const Case& c : cases) {
        Completes(c.call, &self);
        EXPECT_EQ(IntAt(0), c.expected) << c.what;
    }
    struct Nearest {
        Vec3 point;
        int selector;
        int mask;
        std::int32_t hit;
    };
    // The point at y = 0.055 lies midway between edges 5 and 6, and mask 0x20 admits only the odd
    // one. With selector 1 and mask 0 the search still finds edge 4, 0.001 away, although that
    // edge carries 0x10. Selector 2 yields -1, the answer for no hit.
    for (const Nearest n : {Nearest{{0, 0.055f, 0}, 0, 0x20, 5}, Nearest{{0, 0.041f, 0}, 1, 0, 4},
                            Nearest{{0, 0.041f, 0}, 2, 0, -1}}) {
        Completes(Int(0) + Vectors({n.point}) + Int(n.selector) + Int(n.mask) + "lib 11171", &self);
        EXPECT_EQ(IntAt(0), n.hit) << n.point.y << " selector " << n.selector;
    }
    // Gives the point of hit 0 closest to the query centre. The centre (0, 0, 0.5) drops straight
    // down onto the edge at y = 0, which gives the origin.
    Completes(Int(0) + Int(0) + "lib 11164", &self);
    ExpectNear(VecAt(0), {0, 0, 0});

    // A second query into the same set forgets the old hits first.
    Completes(Sphere(0, {0, 0, 30}, 1), &self);
    EXPECT_EQ(Set(0).count, 0u);
    // Entry 3 was filled by the first query, so a null edge shows that the entries themselves are
    // emptied and not merely the count.
    EXPECT_EQ(Set(0).entries[3].edge, nullptr);
}

TEST_F(EdgeNativesTest, AHitWhoseObjectWentReadsAsNone) {
    GameObject& doomed = Edged({0, 0, 0}, {Edge({-1, 0, 0}, {1, 0, 0})});
    GameObject& self = Plain();
    Completes(Sphere(0, {0, 0, 0}, 1), &self);
    ASSERT_EQ(Set(0).count, 1u);
    // The set still holds its entry while the object is taken out of the world and then destroyed.
    // The natives below must notice this by themselves, as no new query runs in between.
    world->World().RemoveObject(&doomed);
    Engine::World::DestroyObject(&doomed, 0);
    for (const std::string call : {"lib 11163", "lib 11168", "lib 11170"}) {
        Completes(Int(0) + Int(0) + call, &self);
        EXPECT_EQ(IntAt(0), 0) << call;
    }
    // The edge started at (-1, 0, 0), so a zero vector cannot be the old end point read from the
    // entry.
    Completes(Int(0) + Int(0) + Int(0) + "lib 11165", &self);
    ExpectNear(VecAt(0), {0, 0, 0});
}

TEST_F(EdgeNativesTest, TheSessionUnloadForgetsTheMeshSweepCache) {
    Karnwick::Testing::DeferredRingScope ring;
    GameObject& edged = Edged({0, 0, 0}, {Edge({-1, 0, 0}, {1, 0, 0})});
    GameObject& floor = world->Object(ShownObject).Box({-5, -5, -1}, {5, 5, 1}).State(0x2 | 0x40000).Get();
    GiveParts(floor, {&Karnwick::Testing::MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Build()});
    world->World().AddObject(&floor, true);
    GameObject& self = Plain();
    // The cache is filled from the object's contact list, which is set by hand here. Two contacts
    // go in, yet the cache counts one object; only the floor was given a mesh.
    self.contacts = {&edged, &floor};
    ASSERT_EQ(Collision::SharedMeshSweepCache().Fill(self), 2);
    // The count has to be above zero before the unload, or the final check would pass without the
    // unload doing anything.
    ASSERT_EQ(Collision::SharedMeshSweepCache().ObjectCount(), 1u);
    Engine::World::UnloadCurrentWorld();
    EXPECT_EQ(Collision::SharedMeshSweepCache().ObjectCount(), 0u);
}

TEST_F(EdgeNativesTest, EndpointsAndFacingTakeTheObjectsTransformAndTheReversedFlag) {
    // The edge is in the object's frame. With the object at x = 10 it spans 10 to 12 in the world,
    // and the expected end points below are world positions.
    Collision::PartEdge edge = Edge({0, 0, 0}, {2, 0, 0});
    edge.handle = {0, 1, 0};
    // The field holds raw 32 bits that native 11167 reads back as a float. A plain numeric
    // conversion would turn 0.25 into 0, so the bits are copied as they are.
    edge.value = std::bit_cast<std::uint32_t>(0.25f);
    edge.lastValue = 0x1234;
    Edged({10, 0, 0}, {edge});
    GameObject& self = Plain();
    Completes(Sphere(0, {11, 0, 0}, 0.5f), &self);
    ASSERT_EQ(Set(0).count, 1u);
    Completes(Int(0) + Int(0) + Int(0) + "lib 11165", &self);
    ExpectNear(VecAt(0), {10, 0, 0});
    // Marks the hit as reversed without running a chaining native. From here on, end 0 is the
    // edge's stored end at x = 12.
    Set(0).entries[0].matchedEndpoint = 1;
    Completes(Int(0) + Int(0) + Int(0) + "lib 11165", &self);
    ExpectNear(VecAt(0), {12, 0, 0}); // end 0 of a reversed entry is the end point
    Completes(Int(0) + Int(0) + "lib 11166", &self);
    ExpectNear(VecAt(0), {0, 1, 0});
    Completes(Int(0) + Int(0) + "lib 11167", &self);
    EXPECT_FLOAT_EQ(FloatAt(0), 0.25f);
    Completes(Int(0) + Int(0) + "lib 11184", &self);
    EXPECT_EQ(IntAt(0), 0x1234);
    // Projects a given point onto the edge: (11, 3, 0) falls to (11, 0, 0), between the two ends.
    Completes(Int(0) + Int(0) + Vectors({{11, 3, 0}}) + "lib 11175", &self);
    ExpectNear(VecAt(0), {11, 0, 0});
    Completes(Int(0) + Int(0) + "lib 11164", &self);
    ExpectNear(VecAt(0), {11, 0, 0}); // the point nearest the sphere's centre
}

TEST_F(EdgeNativesTest, HitsChainWhenTheirEndsLieWithinATenthOnEveryAxis) {
    struct Case {
        Vec3 secondStart;
        bool chains;
    };
    // The first offset lies exactly on the limit and must still chain. Its straight-line distance
    // is about 0.17, so the limit holds per axis and not for the distance. The second case exceeds
    // it on y alone, by 0.01.
    for (const Case c : {Case{{0.1f, 0.1f, 0.1f}, true}, Case{{0.1f, 0.11f, 0.1f}, false}}) {
        // Each case needs a fresh world. The edges of the previous case would otherwise be hit as
        // well, and the count of 2 would fail.
        world.reset();
        world.emplace(game);
        Edged({0, 0, 0}, {Edge({0, 0, 0}, {1, 0, 0}), Edge(c.secondStart, {0, 1, 0})});
        GameObject& self = Plain();
        Completes(Sphere(0, {0, 0, 0}, 0.5f), &self);
        ASSERT_EQ(Set(0).count, 2u);
        // Left forwards, hit 1 begins at secondStart. For hit 0 to lead into it, hit 0 must end
        // near the origin, which is its stored start, so chaining turns it round. Without a chain
        // it keeps its direction.
        Set(0).entries[1].matchedEndpoint = 0;
        Completes(Int(0) + Int(0) + Int(1) + "lib 11173", &self);
        EXPECT_EQ(Set(0).entries[0].matchedEndpoint, c.chains ? 1 : 0) << c.secondStart.y;
        // The successor of hit 1 at its to point: hit 0 (oriented to start there) only when they chain.
        Set(0).entries[1].matchedEndpoint = 1;
        Completes(Int(0) + Int(1) + Int(1) + Int(0) + Int(0) + "lib 11172", &self);
        EXPECT_EQ(IntAt(0), c.chains ? 0 : -1) << c.secondStart.y;
    }
    GameObject& self = Plain();
    Completes(Int(0) + Int(1) + Int(2) + Int(0) + Int(0) + "lib 11172", &self);
    EXPECT_EQ(IntAt(0), -1) << "kind 2";
}

TEST_F(EdgeNativesTest, TheStraightestContinuationPrefersTheLowerIndexOnATieAndOrientsBoth) {
    // The third edge arrives at (1, 0, 0) and the other two leave from there, one towards +y and
    // one towards -y. The sphere sits on the shared point, so all three are hits.
    Edged({0, 0, 0}, {Edge({1, 0, 0}, {2, 1, 0}), Edge({1, 0, 0}, {2, -1, 0}), Edge({0, 0, 0}, {1, 0, 0})});
    GameObject& self = Plain();
    Completes(Sphere(0, {1, 0, 0}, 0.2f), &self);
    ASSERT_EQ(Set(0).count, 3u);
    // Both candidates start out reversed, so the zeros checked later can only come from the
    // native. It has to turn the losing candidate too, not just the one it returns.
    Set(0).entries[0].matchedEndpoint = 1;
    Set(0).entries[1].matchedEndpoint = 1;
    // Along (1, 0, 0) both candidates have the same cosine, about 0.707, and index 0 wins the tie.
    // In the second call, along (0, -1, 0), the cosines are about -0.707 and 0.707, so index 1
    // wins.
    Completes(Int(0) + Int(2) + Int(1) + Int(0) + Vectors({{1, 0, 0}}) + Int(0) + "lib 11182", &self);
    EXPECT_EQ(IntAt(0), 0);
    EXPECT_EQ(Set(0).entries[0].matchedEndpoint, 0);
    EXPECT_EQ(Set(0).entries[1].matchedEndpoint, 0);
    Completes(Int(0) + Int(2) + Int(1) + Int(0) + Vectors({{0, -1, 0}}) + Int(0) + "lib 11182", &self);
    EXPECT_EQ(IntAt(0), 1);
}

TEST_F(EdgeNativesTest, ASphereCrossesAHitEdgeAtItsExitFirstAndStopsAtTheCapacity) {
    Edged({0, 0, 0}, {Edge({-3, 0, 0}, {3, 0, 0})});
    GameObject& self = Plain();
    Completes(Sphere(0, {0, 0, 0}, 1), &self);
    ASSERT_EQ(Set(0).count, 1u);
    struct Case {
        int capacity;
        std::int32_t written;
    };
    // A sphere of radius 1 at x = 1 meets the edge at x = 0 and x = 2. A capacity of 1 keeps just
    // the exit at x = 2, a capacity of 4 leaves room to spare, and a capacity of 0 writes nothing.
    for (const Case c : {Case{1, 1}, Case{4, 2}, Case{0, 0}}) {
        // The points land in the script locals at offset 256, the address passed to the native.
        // They are cleared for each case so that a point from the previous one cannot pass for a
        // new result.
        std::memset(AI::LocalsArena + 256, 0, 64);
        Completes(Int(0) + Vectors({{1, 0, 0}}) + Float(1) + Int(0) + Int(0) + "local int 512\n local vec3 256\n " +
                      Int(c.capacity) + "lib 11180",
                  &self);
        EXPECT_EQ(IntAt(0), c.written) << c.capacity;
        if (c.written > 0) {
            Vec3 first;
            std::memcpy(&first, AI::LocalsArena + 256, sizeof first);
            ExpectNear(first, {2, 0, 0});
        }
    }
}

TEST_F(EdgeNativesTest, AQuadQueryMakesItsSidesPerpendicular) {
    Edged({0, 0, 0}, {Edge({0.5f, 0.5f, -1}, {0.5f, 0.5f, 1})});
    GameObject& self = Plain();
    struct Case {
        Vec3 v;
        Vec3 stored;
    };
    // The second side leans 60 degrees from the first. Taking away its part along (1, 0, 0) leaves
    // (0, 0.866, 0), which is stored at length 1 as (0, 1, 0). The upright edge at (0.5, 0.5)
    // passes through the quad in both cases.
    for (const Case c : {Case{{0, 1, 0}, {0, 1, 0}}, Case{{0.5f, 0.8660254f, 0}, {0, 1, 0}}}) {
        Completes(Int(0) + Vectors({{0, 0, 0}, {1, 0, 0}, c.v}) + "lib 11179", &self);
        EXPECT_EQ(IntAt(0), 1);
        ExpectNear(Set(0).quad.v, c.stored);
        EXPECT_EQ(Set(0).mode, 6);
        Completes(Int(0) + Int(0) + "lib 11164", &self);
        ExpectNear(VecAt(0), {0, 0, 0}); // no nearest query point after a quad query
    }
}

TEST_F(EdgeNativesTest, BoxQueriesKeepTheEdgesTheBoxReaches) {
    Edged({0, 0, 0}, {Edge({-1, 0, 0}, {1, 0, 0}), Edge({-1, 3, 0}, {1, 3, 0})});
    GameObject& self = Plain();
    // This form takes four vectors, the last two being axes, so the box can be turned. It stays
    // around the origin and misses the edge at y = 3. Native 11176 below takes two opposite
    // corners and is placed around that other edge.
    Completes(Int(0) + Vectors({{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 1, 0}, {0, 0, 1}}) + "lib 11177", &self);
    EXPECT_EQ(IntAt(0), 1);
    EXPECT_EQ(Set(0).count, 1u);
    Completes(Int(0) + Vectors({{-0.5f, 2.5f, -0.5f}, {0.5f, 3.5f, 0.5f}}) + "lib 11176", &self);
    EXPECT_EQ(IntAt(0), 1);
    ASSERT_EQ(Set(0).count, 1u);
    // The stored edge is in the object's frame. It can be compared with the world height of 3 only
    // because the object stands at the origin.
    EXPECT_FLOAT_EQ(Set(0).entries[0].edge->a.y, 3.0f);
}

TEST_F(EdgeNativesTest, TheCollisionVolumeReadsAndChangesByItsForm) {
    GameObject& sphere = world->Object(ShownObject).Sphere({0, 0, 0}, 2).Get();
    GameObject& capsule = world->Object(ShownObject).Cylinder({0, 0, 0}, 1, 2).Get();
    GameObject& box = world->Object(ShownObject).Box({-1, -2, -3}, {1, 2, 3}).Get();
    Completes("lib 11203", &sphere);
    ExpectNear(VecAt(0), {-2, -2, -2});
    // For half sizes 1, 2 and 3 the radius is the largest of them, 3, and not the half diagonal of
    // about 3.74.
    Completes("lib 11201", &box);
    EXPECT_FLOAT_EQ(FloatAt(0), 3.0f);
    Completes(Vectors({{-4, -4, -4}}) + "lib 11204", &box);
    Completes("lib 11203", &box);
    ExpectNear(VecAt(0), {-4, -4, -4});
    EXPECT_FLOAT_EQ(box.bounds.working[0], -4.0f);
    // For a sphere the first bounds value is its centre's x, not a corner. Writing a corner there
    // would move the sphere, so the value must stay 0.
    Completes(Vectors({{9, 9, 9}}) + "lib 11204", &sphere);
    EXPECT_FLOAT_EQ(sphere.bounds.working[0], 0.0f) << "a sphere has no box corners";

    for (const int forGame : {0, 1, 2}) {
        InGame(forGame);
        // Both copies of the bounds are zeroed for each game, so a write made under one game
        // cannot show up under the next. Only game 2 accepts the change.
        capsule.bounds.working[0] = capsule.bounds.loaded[0] = 0.0f;
        Completes(Vectors({{5, 0, 0}}) + "lib 11211", &capsule);
        EXPECT_FLOAT_EQ(capsule.bounds.working[0], forGame == 2 ? 5.0f : 0.0f) << "game " << forGame;
    }
    Completes(Float(3) + "lib 11209", &sphere);
    Completes("lib 11208", &sphere);
    EXPECT_FLOAT_EQ(FloatAt(0), 3.0f);
}

// A body of flag 0x4 with a rotation block, and a rigid-body block whose inertia is that of a cube of half
// size 1 around its centre of mass (unit inverse mass); gravity when asked.
GameObject& Body(Karnwick::Testing::WorldBuilder& world, const Vec3& at, bool gravity) {
    GameObject& o = world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Dynamics)
                        .At(at.x, at.y, at.z)
                        .Get();
    Engine::World::Dynamics::State& body = *o.dynamics;
    body.rotationState = std::make_unique<Engine::World::Dynamics::RotationState>();
    body.rigidBody = std::make_unique<Engine::World::Dynamics::RigidBody>();
    for (int i = 0; i < 3; ++i)
        body.rigidBody->inertia.matrix.m[i][i] = 8.0f / 3.0f;
    // Without gravity this helper makes no Forces block, which gives the tipping native a body
    // that nothing pulls down.
    if (gravity) {
        body.forces = std::make_unique<Engine::World::Dynamics::Forces>();
        body.forces->gravity = {0, 0, -10};
    }
    return o;
}

TEST_F(EdgeNativesTest, ABodyTipsOverTheLedgeItRestsOnWhenTheLedgeFacesItsCentre) {
    Collision::PartEdge ledge = Edge({0.9f, -1, 0}, {0.9f, 1, 0});
    ledge.handle = {-1, 0, 0};
    GameObject& ground = Edged({0, 0, 0}, {ledge});
    struct Case {
        bool gravity;
        Vec3 facing;
        std::int32_t tipped;
    };
    // The body's centre is at x = 0 and the ledge at x = 0.9, so (-1, 0, 0) faces the centre and
    // (1, 0, 0) faces away. The last two cases each change one condition of the first, and either
    // change stops the tipping.
    for (const Case c : {Case{true, {-1, 0, 0}, 1}, Case{false, {-1, 0, 0}, 0}, Case{true, {1, 0, 0}, 0}}) {
        ground.collisionSet->parts[0]->edges[0].handle = c.facing;
        GameObject& body = Body(*world, {0, 0, 1}, c.gravity);
        // Contacts of the previous case's body are dropped, leaving exactly one contact for the
        // native to find.
        world->World().contacts.clear();
        Karnwick::Testing::AddContact(world->World(), &body, &ground, 0x80, {0, 0, 1}, {0.9f, 0, 0});
        Completes(Float(2) + Float(3) + "lib 11186", &body);
        EXPECT_EQ(IntAt(0), c.tipped) << c.gravity << " " << c.facing.x;
        if (c.tipped) {
            // The first argument scales the push along the ledge's facing: 2 times (-1, 0, 0). The
            // second scales the turn about up cross facing: 3 times (0, -1, 0).
            ExpectNear(body.dynamics->momentum, {-2, 0, 0});
            ExpectNear(body.dynamics->rotationState->angularAcceleration, {0, -3, 0});
        }
    }
}

TEST_F(EdgeNativesTest, ABodyOnItsSideTurnsUprightAboutItsCentreOfMass) {
    GameObject& body = Body(*world, {0, 0, 0}, true);
    // With axis 1 left along y, these two axes form a proper rotation that lays the body's own up
    // axis along -x. The centre of mass at (1, 0, 0) in the body's frame then stands at (0, 0, 1)
    // in the world.
    body.worldTransform.matrix.SetAxis(0, {0, 0, 1});
    body.worldTransform.matrix.SetAxis(2, {-1, 0, 0});
    body.worldTransform.flags.hasRotation = 1;
    body.dynamics->rigidBody->centreOfMass = {1, 0, 0};
    // Asks where the origin would be once the body is upright. The centre of mass stays at (0, 0,
    // 1) and lies one unit along x from the origin, so the origin comes to (-1, 0, 1). Native
    // 11188 then makes that move.
    Completes("lib 11189", &body);
    ExpectNear(VecAt(0), {-1, 0, 1});
    Completes("lib 11188", &body);
    ExpectNear(body.worldTransform.matrix.Axis(2), {0, 0, 1});
    ExpectNear(body.worldTransform.matrix.Translation(), {-1, 0, 1});
    Completes("lib 11189", &body);
    ExpectNear(VecAt(0), {-1, 0, 1}); // upright: where it stands

    // Lying on a floor, its spin turns sideways to its most upward axis.
    GameObject& ground = Plain();
    body.dynamics->rotationState->angularVelocity = {0, 0, 2};
    Completes("lib 11187", &body);
    EXPECT_EQ(IntAt(0), 0) << "no floor contact";
    Karnwick::Testing::AddContact(world->World(), &body, &ground, 0x40, {0, 0, 1});
    // Tilts the body about x so that axis 2, with a z of 0.8, points up the most. The spin of 2
    // about z becomes 2 about x, at right angles to both that axis and the vertical, with its
    // speed kept.
    body.worldTransform.matrix.SetAxis(2, {0, 0.6f, 0.8f});
    body.worldTransform.matrix.SetAxis(1, {0, 0.8f, -0.6f});
    Completes("lib 11187", &body);
    ExpectNear(body.dynamics->rotationState->angularVelocity, {2, 0, 0});
}

} // namespace
