/*
 * Runs the sphere contact routines against a hand-placed triangle, box and cylinder whose answers
 * can be worked out on paper. Each test keeps a table of cases, calls one routine per row and puts
 * the row's name in the failure text. On a miss the loops compare nothing but the return value, so
 * the zeros and empty vectors in those rows are fillers. The triangle constants are shared and
 * never change, so the tests can run in any order.
 */
#include "collision/contacts/SphereContacts.h"

#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Engine::Collision::Vec3;
using Karnwick::Testing::ExpectNear;
namespace C = Engine::Collision;

// The right triangle in the z = 0 plane, facing up: edge V0-V1 along y = 0, V2-V0 along x = 0.
const Vec3 V0{0, 0, 0};
const Vec3 V1{2, 0, 0};
const Vec3 V2{0, 2, 0};
// The winding gives the same direction: (2, 0, 0) x (0, 2, 0) = (0, 0, 4). The normal is passed
// separately, so a change to the vertices has to keep the two in step.
const Vec3 Up{0, 0, 1};

// The code names the feature touched: 1 is the face, and 2, 4 and 8 are the edges V0-V1, V2-V0 and
// V1-V2. A point clamped to an edge's end adds 1, so 3 is the start of V0-V1 and 9 the end of
// V1-V2. The limits differ: a centre exactly one radius above the plane is no face contact, but
// one exactly a radius from an edge touches that edge.
TEST(CollisionSphereContacts, SphereTriangleContactGivesTheFaceOrTheFirstTouchingEdge) {
    struct Case {
        const char* name;
        Vec3 centre;
        float radius;
        bool hit;
        std::uint32_t code;
        Vec3 point;
    };
    // In the end case (-0.2, 2.3) lies 9/8 of the way along V1-V2, so the point is clamped to V2,
    // sqrt(0.04 + 0.09) = 0.36 away. In the rim case that misses, the nearest edges are sqrt(0.5)
    // = 0.71 away.
    const std::vector<Case> cases = {
        {"a sphere sunk into the face", {0.5f, 0.5f, 0.3f}, 0.5f, true, 1, {0.5f, 0.5f, 0}},
        {"a sphere touching the plane at its rim tests the edges (none near)",
         {0.5f, 0.5f, 0.5f},
         0.5f,
         false,
         0,
         {}},
        {"the rim exactly on the plane over edge V0-V1", {1, 0, 0.5f}, 0.5f, true, 2, {1, 0, 0}},
        {"past edge V0-V1, the interior of the edge", {1, -0.3f, 0}, 0.5f, true, 2, {1, 0, 0}},
        {"past edge V1-V2 (failing first), the interior", {1.3f, 1.3f, 0}, 0.5f, true, 8, {1, 1, 0}},
        {"beyond V2 along V1-V2: the edge's end", {-0.2f, 2.3f, 0}, 0.5f, true, 9, V2},
        {"outside edge V0-V1 near V0: that edge first, at its start",
         {-0.3f, -0.1f, 0.1f},
         0.5f,
         true,
         3,
         V0},
        {"outside edge V2-V0 (failing last): that edge first",
         {-0.1f, 0.3f, 0.1f},
         0.5f,
         true,
         4,
         {0, 0.3f, 0}},
        {"far away", {5, 5, 0}, 0.5f, false, 0, {}},
    };
    for (const Case& c : cases) {
        Vec3 point;
        std::uint32_t code = 0;
        EXPECT_EQ(C::SphereTriangleContact(c.centre, c.radius, V0, V1, V2, Up, point, code), c.hit) << c.name;
        if (!c.hit)
            continue;
        EXPECT_EQ(code, c.code) << c.name;
        ExpectNear(point, c.point, c.name, 1e-5f);
    }
}

// A point has to lie within 2 of the middle m and within 0.5 of the line through c along the
// motion. The point (0, 0, -1.001) is on the line and fails the first limit alone; (0.501, 0, 0.5)
// is 0.71 from m and fails the second alone.
TEST(CollisionSphereContacts, ContactInsideCapsuleIsInclusiveOnBothLimits) {
    const Vec3 m{0, 0, 1};
    const Vec3 c{0, 0, 0.5f};
    const Vec3 down{0, 0, -1};
    struct Case {
        const char* name;
        Vec3 x;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"on the axis", {0, 0, 0}, true},
        {"exactly at the sweep radius", {0, 0, -1}, true},
        {"just beyond the sweep radius", {0, 0, -1.001f}, false},
        {"exactly the radius beside the motion line", {0.5f, 0, 0.5f}, true},
        {"just beyond the radius beside it", {0.501f, 0, 0.5f}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(C::ContactInsideCapsule(k.x, m, 2.0f, c, down, 0.5f), k.inside) << k.name;
}

// The end position alone does not decide. From z = 4 to z = -4 the sphere ends 4 below the face
// with a radius of 0.5, yet it counts as a hit because the face point lies within the swept
// length.
TEST(CollisionSphereContacts, CapsuleTriangleContactFollowsTheWholeSweep) {
    struct Case {
        const char* name;
        Vec3 from;
        Vec3 to;
        bool hit;
        std::uint32_t code;
        Vec3 point;
    };
    const std::vector<Case> cases = {
        {"falling through the face", {0.5f, 0.5f, 2}, {0.5f, 0.5f, 0.3f}, true, 1, {0.5f, 0.5f, 0}},
        {"falling past the face: its projection still lies in the sweep",
         {0.5f, 0.5f, 4},
         {0.5f, 0.5f, -4},
         true,
         1,
         {0.5f, 0.5f, 0}},
        {"rising from the face: no facing, but the projected midpoint is inside",
         {0.5f, 0.5f, 0.3f},
         {0.5f, 0.5f, 2},
         true,
         1,
         {0.5f, 0.5f, 0}},
        {"falling beside the triangle", {5, 5, 2}, {5, 5, 0.3f}, false, 0, {}},
    };
    const float radius = 0.5f;
    for (const Case& c : cases) {
        const Vec3 motion = Engine::Math::Normalize3(c.to - c.from);
        const Vec3 mid = c.from + (c.to - c.from) * 0.5f;
        // Half the path plus the radius reaches both rounded ends from the middle. From z = 2 to
        // 0.3 the middle is 1.15 and the reach 0.85 + 0.5 = 1.35, enough for the face 1.15 below.
        const float sweep = Engine::Math::Length3(mid - c.from) + radius;
        Vec3 point;
        std::uint32_t code = 0;
        EXPECT_EQ(C::CapsuleTriangleContact(mid, sweep, c.to, radius, motion, V0, V1, V2, Up, point, code),
                  c.hit)
            << c.name;
        if (c.hit) {
            EXPECT_EQ(code, c.code) << c.name;
            ExpectNear(point, c.point, c.name);
        }
    }
}

// The code tells the two stages apart: 0x210 is a hit along the motion, 0x220 an overlap at the
// final centre. Rows whose previous and final centres are equal have nothing to sweep and so
// exercise the second stage.
TEST(CollisionSphereContacts, SphereBoxContactSweepsFirstThenOverlaps) {
    const Vec3 min{-1, -1, -1};
    const Vec3 max{1, 1, 1};
    struct Case {
        const char* name;
        Vec3 previous;
        Vec3 centre;
        float radius;
        bool hit;
        std::uint32_t code;
        Vec3 point;
        Vec3 normal;
    };
    // Near the corner the closest point is (1, 1, 0), sqrt(0.08) = 0.28 away, and the normal is
    // the offset (0.2, 0.2, 0) at unit length.
    const float d = 1.0f / std::sqrt(2.0f);
    const std::vector<Case> cases = {
        {"swept into the +x face", {3, 0, 0}, {0.5f, 0, 0}, 0.5f, true, 0x210, {1, 0, 0}, {1, 0, 0}},
        {"swept into the -z face", {0, 0, -3}, {0, 0, -0.5f}, 0.5f, true, 0x210, {0, 0, -1}, {0, 0, -1}},
        {"swept onto the x-y edge: the later face (max y) wins",
         {2, 2, 0},
         {0, 0, 0},
         0.25f,
         true,
         0x210,
         {1, 1, 0},
         {0, 1, 0}},
        {"resting beside the +x face", {1.3f, 0, 0}, {1.3f, 0, 0}, 0.5f, true, 0x220, {1, 0, 0}, {1, 0, 0}},
        {"near the corner", {1.2f, 1.2f, 0}, {1.2f, 1.2f, 0}, 0.5f, true, 0x220, {1, 1, 0}, {d, d, 0}},
        {"out of reach", {3, 0, 0}, {3, 0, 0}, 0.5f, false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        Vec3 point;
        Vec3 normal;
        std::uint32_t code = 0;
        const Vec3 motion = Engine::Math::Normalize3(c.centre - c.previous);
        EXPECT_EQ(C::SphereBoxContact(c.centre, c.radius, min, max, c.previous, motion, normal, point, &code),
                  c.hit)
            << c.name;
        if (!c.hit)
            continue;
        EXPECT_EQ(code, c.code) << c.name;
        ExpectNear(point, c.point, c.name, 1e-4f);
        ExpectNear(normal, c.normal, c.name, 1e-4f);
    }
    // The centre inside the box without motion: the code is written, but there is no contact.
    Vec3 point;
    Vec3 normal{7, 7, 7};
    std::uint32_t code = 0;
    // The closest point of the box is the centre itself, which leaves no direction for a normal. A
    // code of 0x220 therefore proves no contact; the return value has to be tested first.
    EXPECT_FALSE(C::SphereBoxContact({0, 0, 0}, 0.5f, min, max, {0, 0, 0}, {0, 0, 0}, normal, point, &code));
    EXPECT_EQ(code, 0x220u);
    // The code pointer is optional. A negative zero differs from zero in its sign bit, so a
    // no-motion check made on raw bits would fail here.
    EXPECT_FALSE(
        C::SphereBoxContact({0, 0, 0}, 0.5f, min, max, {0, 0, 0}, {-0.0f, 0, -0.0f}, normal, point, nullptr))
        << "negative zeros are no motion";
}

// The cylinder stands along z with radius 1 and reaches 1 above and below k. A centre on the axis
// has no sideways direction, so the point is moved along the axis by 1, from z = 0.5 to 1.5, and
// ends above the top.
TEST(CollisionSphereContacts, SphereCylinderContactTakesTheSideOrTheRims) {
    const Vec3 k{0, 0, 0};
    struct Case {
        const char* name;
        Vec3 previous;
        Vec3 centre;
        bool hit;
        Vec3 point;
        Vec3 normal;
    };
    // A rim normal is not the line from the rim point to the centre: its sideways part is the
    // offset from the axis, its height is counted from the rim. At (1.2, 0, -1.2) that is (1.2, 0,
    // -0.2), which n5 scales to unit length; m5 does the same for the top rim.
    const float n5 = 1.0f / std::sqrt(1.2f * 1.2f + 0.2f * 0.2f);
    const float m5 = 1.0f / std::sqrt(0.5f * 0.5f + 0.3f * 0.3f);
    const std::vector<Case> cases = {
        {"swept into the side", {3, 0, 0}, {0.5f, 0, 0}, true, {1, 0, 0}, {1, 0, 0}},
        {"resting beside the side", {1.3f, 0, 0.2f}, {1.3f, 0, 0.2f}, true, {1, 0, 0.2f}, {1, 0, 0}},
        {"on the axis inside: straight up by R", {0, 0, 0.5f}, {0, 0, 0.5f}, true, {0, 0, 1.5f}, {0, 0, 1}},
        {"on the axis below the centre: straight down by R",
         {0, 0, -0.5f},
         {0, 0, -0.5f},
         true,
         {0, 0, -1.5f},
         {0, 0, -1}},
        {"below the bottom rim",
         {1.2f, 0, -1.2f},
         {1.2f, 0, -1.2f},
         true,
         {1, 0, -1},
         {1.2f * n5, 0, -0.2f * n5}},
        {"above the top rim", {0, 0.5f, 1.3f}, {0, 0.5f, 1.3f}, true, {0, 1, 1}, {0, 0.5f * m5, 0.3f * m5}},
        {"too high", {0, 0, 2.6f}, {0, 0, 2.6f}, false, {}, {}},
        {"too far", {1.6f, 0, 0}, {1.6f, 0, 0}, false, {}, {}},
    };
    for (const Case& c : cases) {
        Vec3 point;
        Vec3 normal;
        std::uint32_t code = 0;
        const Vec3 motion = Engine::Math::Normalize3(c.centre - c.previous);
        EXPECT_EQ(
            C::SphereCylinderContact(c.centre, 0.5f, k, 1.0f, 1.0f, c.previous, motion, normal, point, &code),
            c.hit)
            << c.name;
        if (!c.hit)
            continue;
        EXPECT_EQ(code, 0x420u) << c.name;
        ExpectNear(point, c.point, c.name, 1e-5f);
        ExpectNear(normal, c.normal, c.name, 1e-5f);
    }
}

// No radius goes in, so the start itself has to reach the plane. The motion keeps its full length
// and the fraction is the share of it used: from z = 1, a motion of -2 gives 0.5, while -0.5 would
// need a fraction of 2 and is refused.
TEST(CollisionSphereContacts, SweptSphereFaceHitNeedsMotionAgainstTheNormalReachingTheFace) {
    struct Case {
        const char* name;
        Vec3 start;
        Vec3 motion;
        bool hit;
        float fraction;
    };
    const std::vector<Case> cases = {
        {"down onto the face", {0.5f, 0.5f, 1}, {0, 0, -2}, true, 0.5f},
        {"parallel to the plane", {0.5f, 0.5f, 1}, {1, 0, 0}, false, 0},
        {"away from the plane", {0.5f, 0.5f, 1}, {0, 0, 1}, false, 0},
        {"barely against it (dn above -1e-4)", {0.5f, 0.5f, 0}, {0, 0, -0.00005f}, false, 0},
        {"stopping short", {0.5f, 0.5f, 1}, {0, 0, -0.5f}, false, 0},
        {"down beside the triangle", {3, 3, 1}, {0, 0, -2}, false, 0},
    };
    for (const Case& c : cases) {
        float fraction = -1.0f;
        float w1 = -1.0f;
        float w2 = -1.0f;
        EXPECT_EQ(C::SweptSphereFaceHit(c.start, c.motion, V0, V1, V2, Up, fraction, w1, w2), c.hit)
            << c.name;
        if (c.hit) {
            EXPECT_FLOAT_EQ(fraction, c.fraction) << c.name;
            // The weights belong to V1 and V2: (0.5, 0.5, 0) = 0.25 * V1 + 0.25 * V2. They can
            // stand here because a single row hits.
            EXPECT_FLOAT_EQ(w1, 0.25f) << c.name;
            EXPECT_FLOAT_EQ(w2, 0.25f) << c.name;
        }
    }
}

// Code 14 covers edges and vertices, whose outputs differ. An edge hit gives the sphere's centre
// at impact and the direction from the edge to it; a vertex hit gives the vertex and the
// triangle's normal. With code 14 the point need not lie on the triangle.
TEST(CollisionSphereContacts, SweptSphereTriangleTakesFaceThenEdgeThenVertex) {
    struct Case {
        const char* name;
        Vec3 start;
        Vec3 end;
        float radius;
        bool hit;
        std::uint32_t code;
        float fraction;
        Vec3 point;
        Vec3 normal;
    };
    // At 0.2 beside the edge a radius of 0.25 touches at height sqrt(0.0625 - 0.04) = 0.15, so the
    // fraction is (1 - 0.15) / 2 = 0.425 and the normal (0, -0.2, 0.15) / 0.25. The vertex is
    // sqrt(0.18) away sideways, which puts the centre at height sqrt(0.07) on contact.
    const std::vector<Case> cases = {
        {"the face", {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}, 0.25f, true, 1, 0.75f, {0.5f, 0.5f, 0}, Up},
        {"edge V0-V1 from beside it",
         {1, -0.2f, 1},
         {1, -0.2f, -1},
         0.25f,
         true,
         14,
         0.425f,
         {1, -0.2f, 0.15f},
         {0, -0.8f, 0.6f}},
        {"the vertex V0 from beyond both its edges",
         {-0.3f, -0.3f, 1},
         {-0.3f, -0.3f, -1},
         0.5f,
         true,
         14,
         (1.0f - std::sqrt(0.25f - 0.18f)) / 2.0f,
         V0,
         Up},
        {"well clear", {5, 5, 1}, {5, 5, -1}, 0.5f, false, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        float fraction = -1.0f;
        Vec3 point;
        Vec3 normal;
        std::uint32_t code = 0;
        EXPECT_EQ(
            C::SweptSphereTriangle(c.start, c.end, c.radius, V0, V1, V2, Up, fraction, point, normal, code),
            c.hit)
            << c.name;
        if (!c.hit)
            continue;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.name;
        ExpectNear(point, c.point, c.name, 1e-4f);
        ExpectNear(normal, c.normal, c.name, 1e-4f);
    }
    // A sphere moving along an edge line never meets that edge's cylinder.
    float distance = -1.0f;
    float along = -1.0f;
    // Starting from nines makes the zeroing visible; a centre preset to 0 would pass the last
    // check without any write.
    Vec3 centre{9, 9, 9};
    EXPECT_FALSE(C::SweptSphereEdgeHit({-1, 0, 0}, {1, 0, 0}, V0, {1, 0, 0}, 0.5f, 2.0f, 5.0f, distance,
                                       centre, along));
    ExpectNear(centre, {0, 0, 0}, "the centre out is zeroed first");
}

} // namespace
