/*
 * Checks how a fast body is stopped part of the way through its step. Most of the setup builds a
 * small world by hand, with bodies, static meshes and neighbour lists; then either the whole sweep
 * runs or its last stage, ApplyEarliestSweepHit, is called on contacts pushed by the test. The
 * results are read from the body's transform, the world's contact list and the keptContacts
 * arrays, which use the same index as that list.
 */
#include "collision/contacts/SweptMotion.h"

#include "collision/shapes/ShapeSet.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/DynamicsState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Engine::Collision::Contact;
using Engine::Collision::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::MeshBuilder;
using Karnwick::Testing::Neighbours;
using Karnwick::Testing::StaticCollider;
using Karnwick::Testing::SweptBody;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::Collision;
namespace F = Engine::Collision::ContactFlags;

// The bits expected beside the kind flag on a contact with a swept face. The flags are compared as
// a whole, so one extra or lost bit fails the test.
constexpr std::uint32_t SweptFace = 1 | 0x400010;
// Set in a shape entry's flags, it lets a hit of any kind stop the body. Without it the falling
// bodies here stop at floor hits alone.
constexpr std::uint8_t AnyKindStops = 0x80;

Vec3 BodyPosition(const GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

// The floor threshold is process-wide.
class SweptMotion : public ::testing::Test {
protected:
    // Google Test calls this even after a failed ASSERT, so a threshold changed in one test cannot
    // leak into the next.
    void TearDown() override { C::FloorThreshold = savedThreshold_; }

private:
    // A new fixture is built for each test, so this takes the value before the test body runs.
    float savedThreshold_ = C::FloorThreshold;
};

// One triangle of a steep slope (normal along (2, 0, 1): a wall by the threshold 0.5), z = 1 - 2x.
C::CollisionPart& Slope() {
    // The winding sets the side it faces: the edges (1.4, 0, -2.8) and (1.4, 4, -2.8) give (11.2,
    // 0, 5.6), along (2, 0, 1). At unit length its z is 1 / sqrt(5) = 0.447, just under the
    // threshold.
    return MeshBuilder()
        .Vertices({{-1, -2, 3}, {0.4f, -2, 0.2f}, {0.4f, 2, 0.2f}})
        .Group(0, {{0, 1, 2}})
        .Build();
}

// A ball of radius 0.5 at z = 3 falls 4 this step: its segment runs from z = 3.075 to z = -1. Touching
// the floor (z = 0) takes the centre to 0.5, the slope (at x = 0.3) to 0.4 + sqrt(5) / 2.
TEST_F(SweptMotion, AFallingBodyStopsOnlyAtItsEarliestHitOfTheExpectedKind) {
    // At x = 0.3 the slope is at z = 0.4. A ball touching it has its centre 0.5 / 0.447 = 1.118
    // straight above, so it stops at 1.518, earlier in the fall than the floor's 0.5.
    const float onSlope = 0.4f + std::sqrt(5.0f) / 2.0f;
    struct Case {
        const char* name;
        bool slope;
        bool floor;
        std::uint32_t floorKey;
        std::uint8_t entryFlags;
        float endZ;                       // where the ball ends
        std::vector<std::uint32_t> flags; // the contacts left, in order
    };
    // An end height of 3 means that the body was not moved at all, neither to a hit nor to the end
    // of its segment. A lone wall hit still leaves its contact, while keys 11 and 12 leave none.
    // Once a hit stops the ball, the other new contacts are gone.
    const std::vector<Case> cases = {
        {"floor alone", false, true, 0, 0, 0.5f, {F::Floor | SweptFace}},
        {"a wall hit alone stops nothing and stays", true, false, 0, 0, 3.0f, {F::Wall | SweptFace}},
        {"the later floor hit wins over the earlier wall hit",
         true,
         true,
         0,
         0,
         0.5f,
         {F::Floor | SweptFace}},
        {"an entry with bit 7 stops at the earliest hit",
         true,
         true,
         0,
         AnyKindStops,
         onSlope,
         {F::Wall | SweptFace}},
        {"surface key 11 is passed through", false, true, 11, 0, 3.0f, {}},
        {"surface key 12 is passed through", false, true, 12, 0, 3.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        GameObject& ball = SweptBody(world, {0.3f, -1.3f, 3}, 0.5f, {0, 0, -1}, 4.0f);
        // This has to be set before the sweep, which reads the entry to choose the kinds that
        // stop.
        ball.shapeSet->resource->entries[0].flags |= c.entryFlags;
        std::vector<GameObject*> near;
        if (c.slope)
            near.push_back(&StaticCollider(world, Slope()));
        if (c.floor)
            near.push_back(&StaticCollider(
                world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}, 2, c.floorKey).Grid(2, 2).Build()));
        ball.contacts = near;

        C::SweepFastBodies(world.World());
        ExpectNear(BodyPosition(ball), {0.3f, -1.3f, c.endZ}, "where the ball ends", 1e-5f);
        const std::vector<Contact>& contacts = world.World().contacts;
        // Fatal on a mismatch, because the loop below uses the contact index to read the expected
        // flags.
        ASSERT_EQ(contacts.size(), c.flags.size());
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            EXPECT_EQ(contacts[i].flags, c.flags[i]);
            EXPECT_EQ(contacts[i].objectA, &ball);
            EXPECT_GT(contacts[i].timeOfImpact, 0.0f);
        }
        if (!contacts.empty() && (contacts[0].flags & F::Floor)) {
            ExpectNear(contacts[0].point, {0.3f, -1.3f, 0}, "touched below the centre", 1e-5f);
            ExpectNear(contacts[0].normal, {0, 0, 1}, "the floor's normal");
            // The slot is 0 because the list was empty before the sweep. The comparison is exact:
            // both places hold the same number.
            EXPECT_EQ(world.World().keptContacts.values[0], contacts[0].timeOfImpact) << "kept at its slot";
            EXPECT_TRUE(contacts[0].anchor.objectB) << "a floor hit is anchored";
        }
    }
}

// The first ball overlaps the wall by 0.1 (distance 0.4, radius 0.5) and still gets no contact,
// because its motion has no part against the wall's normal. One empty list at the end covers both
// bodies.
TEST_F(SweptMotion, MotionAlongAWallOrOfNoLengthFindsNothing) {
    WorldBuilder world;
    GameObject& wall = StaticCollider(world, MeshBuilder().Wall({-5, 1, 0}, {5, 1, 0}, -2, 2).Build());
    // Along the wall's face, 0.4 from it: no face ever turns towards the motion.
    GameObject& along = SweptBody(world, {-2, 0.6f, 0}, 0.5f, {1, 0, 0}, 3.0f);
    Neighbours(along, {&wall});
    // Towards the wall, but not moving.
    GameObject& still = SweptBody(world, {0, 0.2f, 0}, 0.5f, {0, 0, 0}, 0.0f);
    Neighbours(still, {&wall});

    C::SweepFastBodies(world.World());
    EXPECT_TRUE(world.World().contacts.empty());
    ExpectNear(BodyPosition(along), {-2, 0.6f, 0}, "left where it was");
}

// A body at z = 1 whose step is 1 down: its segment runs from 1.075 to 0.
struct SweepHit {
    std::uint32_t flags;
    float timeOfImpact;
};

// The earliest hit is chosen first and then has to lie above time 0. With hits at 0 and 0.5 the
// later one does not take over: nothing moves and both contacts stay.
TEST_F(SweptMotion, TheEarliestHitAboveTimeZeroIsKeptAtTheFirstNewSlot) {
    struct Case {
        const char* name;
        std::uint8_t entryFlags;
        std::vector<SweepHit> hits;
        int kept; // index into hits, -1: all stay
    };
    const std::vector<Case> cases = {
        {"a hit at time 0 stops nothing", 0, {{F::Floor, 0.0f}, {F::Floor, 0.5f}}, -1},
        {"equal times keep the first", 0, {{F::Floor, 0.4f}, {F::Floor, 0.4f}}, 0},
        {"an ignored surface is never a candidate", 0, {{F::Floor | F::Ignored, 0.1f}, {F::Floor, 0.6f}}, 1},
        {"the expected kind only", 0, {{F::Wall, 0.2f}, {F::Ceiling, 0.1f}, {F::Floor, 0.7f}}, 2},
        {"any kind with bit 7", AnyKindStops, {{F::Wall, 0.3f}, {F::Ceiling, 0.2f}, {F::Floor, 0.7f}}, 1},
        {"no candidate", 0, {{F::Wall, 0.3f}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        GameObject& body = SweptBody(world, {0, 0, 1}, 0.5f, {0, 0, -1}, 1.0f);
        GameObject& other = SweptBody(world, {5, 0, 1}, 0.5f, {0, 0, -1}, 1.0f);
        // A copy, so the flag added below reaches the call without changing the body's own shape
        // set.
        C::Shape entry = *C::ShapeSet::EntryAt(body.shapeSet, 0);
        entry.flags |= c.entryFlags;

        // An earlier object's contact, then this body's hits.
        C::Contact earlier = C::NewCandidate(F::Floor);
        earlier.objectA = &other;
        // Earlier than the hits that can win, and a floor too, so a search starting at slot 0
        // instead of 1 would pick it.
        earlier.timeOfImpact = 0.05f;
        C::PushContact(world.World(), earlier, true);
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            C::Contact hit = C::NewCandidate(c.hits[i].flags);
            hit.objectA = &body;
            // The index serves as a tag to recognise the surviving contact by.
            hit.hitValueA = static_cast<std::uint32_t>(i);
            hit.timeOfImpact = c.hits[i].timeOfImpact;
            C::PushContact(world.World(), hit, true);
        }
        Engine::World::TransformValue start = body.worldTransform;
        start.matrix.SetTranslation({0, 0, 1.075f});
        Engine::World::TransformValue end = body.worldTransform;
        end.matrix.SetTranslation({0, 0, 0});

        C::ApplyEarliestSweepHit(world.World(), body, entry, 1, start, end);
        const std::vector<Contact>& contacts = world.World().contacts;
        ASSERT_FALSE(contacts.empty());
        EXPECT_EQ(contacts[0].objectA, &other) << "earlier contacts stay";
        if (c.kept < 0) {
            EXPECT_EQ(contacts.size(), c.hits.size() + 1) << "all new contacts stay";
            ExpectNear(BodyPosition(body), {0, 0, 1}, "not moved");
            continue;
        }
        ASSERT_EQ(contacts.size(), 2u);
        const float t = c.hits[c.kept].timeOfImpact;
        EXPECT_EQ(contacts[1].hitValueA, static_cast<std::uint32_t>(c.kept));
        EXPECT_EQ(world.World().keptContacts.values[1], t);
        EXPECT_EQ(world.World().keptContacts.flags[1], 1);
        // The position is interpolated from the segment's start at 1.075, not from the body's
        // place at 1: a time of 0.4 gives 1.075 * 0.6 = 0.645.
        ExpectNear(BodyPosition(body), {0, 0, 1.075f * (1.0f - t)}, "moved to the time of impact", 1e-6f);
    }
}

} // namespace
