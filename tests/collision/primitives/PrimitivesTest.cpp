/*
 * Pins down the limits of the collision primitives: whether an exact touch counts as a hit, and
 * which outputs are written when the answer is no. Routines that look alike differ on both points,
 * so a result in one test says nothing about its neighbour. The tests share two constants and are
 * otherwise independent. Where writes matter, the outputs are preset to values such as 9 or 99
 * that the routines do not produce here, so an untouched output can be told from a written one.
 */
#include "collision/primitives/Primitives.h"

#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Engine::Collision::Box;
using Engine::Collision::Rectangle;
using Engine::Collision::Vec3;
using Karnwick::Testing::ExpectNear;
namespace C = Engine::Collision;

// Its sides are 2 long, so half the side, the distance from centre to face, is 1.
const Box UnitBox{{-1, -1, -1}, {1, 1, 1}};
// Serves as a bad input in the rectangle test and as the mark for "no parameter written" in the
// triangle table.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The lower edges belong to the rectangle and the far ones do not, so two rectangles laid side by
// side never both claim a point on their common edge. The segment itself includes both its ends. A
// NaN makes ordered comparisons false, and that has to come out as a miss.
TEST(CollisionPrimitives, SegmentIntersectsRectangleHasInclusiveLowerAndStrictUpperBounds) {
    // The rectangle from (0, 0, 0) spanning 2 along x and 1 along y, facing up.
    const Rectangle r{{0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        Vec3 p, d;
        bool hit;
    } cases[] = {
        {"through the middle", {1, 0.5f, 1}, {0, 0, -2}, true},
        {"on the origin corner", {0, 0, 1}, {0, 0, -2}, true},
        // a = Q.U = 4 equals U.U: the far edge is outside.
        {"on the far u edge", {2, 0.5f, 1}, {0, 0, -2}, false},
        {"on the far v edge", {1, 1, 1}, {0, 0, -2}, false},
        {"short of the plane", {1, 0.5f, 1}, {0, 0, -0.5f}, false},
        {"ending on the plane", {1, 0.5f, 1}, {0, 0, -1}, true},
        {"starting on the plane", {1, 0.5f, 0}, {0, 0, -1}, true},
        {"parallel to the plane", {1, 0.5f, 0}, {1, 0, 0}, false},
        {"behind", {-1, 0.5f, 1}, {0, 0, -2}, false},
        {"NaN start", {NaN, 0.5f, 1}, {0, 0, -2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::SegmentIntersectsRectangle(c.p, c.d, r), c.hit) << c.name;
}

// The origin loses the translation before it is turned back: (10, 2, 0) - (10, 0, 0) = (0, 2, 0),
// whose products with the axis rows give (2, 0, 0). The vectors are only turned, so u = (0, 3, 0)
// becomes (3, 0, 0) with no trace of the 10.
TEST(CollisionPrimitives, RectangleToLocalMapsTheOriginAsAPointAndTheVectorsAsDirections) {
    Engine::Math::Transform::Value t = Engine::Math::Transform::Value::Identity();
    Engine::Math::Transform::Flags f;
    // A quarter turn about z (x goes to y), then a move by (10, 0, 0).
    t.SetAxis(0, {0, 1, 0});
    t.SetAxis(1, {-1, 0, 0});
    t.SetTranslation({10, 0, 0});
    // The setters above work on t and do not see f, so the flags that say which parts are in use
    // have to be set by hand.
    f.hasRotation = f.hasTranslation = 1;
    const Rectangle world{{10, 2, 0}, {0, 0, 1}, {0, 3, 0}, {-1, 0, 0}};
    const Rectangle local = C::RectangleToLocal(world, t, f);
    ExpectNear(local.origin, {2, 0, 0});
    ExpectNear(local.normal, {0, 0, 1});
    ExpectNear(local.u, {3, 0, 0});
    ExpectNear(local.v, {0, 1, 0});
}

// The gap along each axis is compared with the radius, touching included. A yes near a corner
// therefore does not prove that the sphere reaches the box.
TEST(CollisionPrimitives, SphereOverlapsBoxAxesTestsEachAxisAlone) {
    struct Case {
        const char* name;
        Vec3 c;
        float r;
        bool hit;
    } cases[] = {
        {"centre inside", {0, 0, 0}, 0.1f, true},
        {"touching a face", {2, 0, 0}, 1.0f, true},
        {"beyond a face", {2.01f, 0, 0}, 1.0f, false},
        // Euclidean distance to the corner is sqrt(3) * 0.9 > 1, but no axis gap exceeds 1.
        {"near a corner", {1.9f, 1.9f, 1.9f}, 1.0f, true},
        {"below on z", {0, 0, -2.5f}, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::SphereOverlapsBoxAxes(c.c, c.r, UnitBox.min, UnitBox.max), c.hit) << c.name;
}

// The code is 1, 2 or 3 for the x, y or z face and 0 for a miss. An origin inside or on the box
// also gives 1, with the origin as the point, so the parameter -1 is what tells that case from a
// real x face. A hit exactly at maxT still counts.
TEST(CollisionPrimitives, RayIntersectsBoxReturnsTheFaceAxisAndTheParameter) {
    struct Case {
        const char* name;
        Vec3 o, d;
        float maxT;
        int code;
        float t;
        Vec3 point;
    } cases[] = {
        {"x face", {-3, 0, 0}, {1, 0, 0}, 10, 1, 2, {-1, 0, 0}},
        {"y face", {0, 5, 0}, {0, -1, 0}, 10, 2, 4, {0, 1, 0}},
        {"z face", {0.5f, 0.5f, -2}, {0, 0, 1}, 10, 3, 1, {0.5f, 0.5f, -1}},
        {"origin inside", {0.2f, 0.3f, 0.4f}, {1, 0, 0}, 10, 1, -1, {0.2f, 0.3f, 0.4f}},
        {"origin on a face counts as inside", {1, 0, 0}, {1, 0, 0}, 10, 1, -1, {1, 0, 0}},
        {"beyond maxT", {-3, 0, 0}, {1, 0, 0}, 1.9f, 0, 0, {}},
        {"at maxT", {-3, 0, 0}, {1, 0, 0}, 2.0f, 1, 2, {-1, 0, 0}},
        {"pointing away", {-3, 0, 0}, {-1, 0, 0}, 10, 0, 0, {}},
        // Outside on x and y, but only x moves: y is never a candidate and the hit lies outside on y.
        {"zero direction component", {-3, 1.5f, 0}, {1, 0, 0}, 10, 0, 0, {}},
        // A corner: both candidates give t = 1; the tie keeps x.
        {"tie keeps the earlier axis", {-2, -2, 0}, {1, 1, 0}, 10, 1, 1, {-1, -1, 0}},
        {"grazing an edge", {-2, 1, 0}, {1, 0, 0}, 10, 1, 1, {-1, 1, 0}},
    };
    for (const Case& c : cases) {
        Vec3 point{9, 9, 9};
        float t = 99;
        EXPECT_EQ(C::RayIntersectsBox(c.o, c.d, UnitBox, &point, c.maxT, &t), c.code) << c.name;
        // On a miss the outputs are left unchecked here because some misses write them; the next
        // test shows which.
        if (c.code) {
            EXPECT_FLOAT_EQ(t, c.t) << c.name;
            ExpectNear(point, c.point);
        }
    }
    // Both outs may be left out.
    EXPECT_EQ(C::RayIntersectsBox({-3, 0, 0}, {1, 0, 0}, UnitBox, nullptr, 10, nullptr), 1);
}

// From (-3, 1.5, 0) along x the face plane x = -1 is met at t = 2, but y = 1.5 is outside the box.
// Both outputs already hold values by then, so a caller has to look at the return code before
// using them.
TEST(CollisionPrimitives, RayIntersectsBoxWritesTheParameterBeforeTheFaceCheck) {
    Vec3 point{9, 9, 9};
    float t = 99;
    EXPECT_EQ(C::RayIntersectsBox({-3, 1.5f, 0}, {1, 0, 0}, UnitBox, &point, 10, &t), 0);
    EXPECT_FLOAT_EQ(t, 2.0f) << "the parameter is written before the face check fails";
    EXPECT_FLOAT_EQ(point.x, -1.0f);
    // Moving along -x, the plane x = -1 would be met at t = -2. A negative candidate is refused
    // before the write.
    float untouched = 99;
    EXPECT_EQ(C::RayIntersectsBox({-3, 0, 0}, {-1, 0, 0}, UnitBox, nullptr, 10, &untouched), 0);
    EXPECT_FLOAT_EQ(untouched, 99.0f) << "a parameter behind the origin is not written";
}

// The codes are those of the ray test, and the length caps the parameter: the face at x = -1 is 2
// away, so 2.0 reaches it and 1.5 does not. Starting inside gives 1 even for a motion along y, so
// here 1 does not prove an x face.
TEST(CollisionPrimitives, SegmentHitsBoxRejectsSegmentsThatEndShortOrStartBeyond) {
    struct Case {
        const char* name;
        Vec3 o, d;
        float length;
        int code;
    } cases[] = {
        {"reaching the box", {-3, 0, 0}, {1, 0, 0}, 2.5f, 1},
        {"ending on the face", {-3, 0, 0}, {1, 0, 0}, 2.0f, 1},
        {"ending short", {-3, 0, 0}, {1, 0, 0}, 1.5f, 0},
        {"moving down onto the top", {0, 0, 3}, {0, 0, -1}, 5, 3},
        {"moving down from below", {0, 0, -3}, {0, 0, -1}, 5, 0},
        {"starting beyond the far side", {3, 0, 0}, {1, 0, 0}, 5, 0},
        {"starting inside", {0, 0, 0}, {0, 1, 0}, 0.1f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::SegmentHitsBox(c.o, c.d, c.length, UnitBox), c.code) << c.name;
}

TEST(CollisionPrimitives, ClosestPointOnBoxClampsAndComparesStrictly) {
    struct Case {
        const char* name;
        Vec3 c;
        float r;
        bool hit;
        Vec3 closest;
    } cases[] = {
        {"inside", {0.5f, 0, 0}, 0.1f, true, {0.5f, 0, 0}},
        {"touching exactly", {2, 0, 0}, 1.0f, false, {1, 0, 0}},
        {"reaching in", {2, 0, 0}, 1.001f, true, {1, 0, 0}},
        {"near a corner", {2, 2, 2}, 1.5f, false, {1, 1, 1}},
        {"at a corner distance", {2, 2, 2}, 1.8f, true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Vec3 closest;
        EXPECT_EQ(C::ClosestPointOnBox(c.c, c.r, UnitBox.min, UnitBox.max, &closest), c.hit) << c.name;
        // Checked for the misses too: the closest point is written whatever the answer.
        ExpectNear(closest, c.closest);
        EXPECT_EQ(C::ClosestPointOnBox(c.c, c.r, UnitBox.min, UnitBox.max, nullptr), c.hit) << c.name;
    }
}

// Both sides of the triangle count, and so do its corners and edges. A triangle behind the origin
// is refused only after its negative parameter has been written, while a ray that passes beside
// the triangle or is nearly parallel to it writes none.
TEST(CollisionPrimitives, RayIntersectsTriangleLimitsAndOutputs) {
    const Vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    struct Case {
        const char* name;
        Vec3 o, d;
        bool hit;
        float t; // the parameter written (NaN: none)
    } cases[] = {
        {"from above", {0.25f, 0.25f, 2}, {0, 0, -1}, true, 2},
        {"from below (both faces)", {0.25f, 0.25f, -2}, {0, 0, 1}, true, 2},
        {"starting on the triangle", {0.25f, 0.25f, 0}, {0, 0, -1}, true, 0},
        {"triangle behind: written, then refused", {0.25f, 0.25f, 2}, {0, 0, 1}, false, -2},
        {"through a vertex", {0, 0, 1}, {0, 0, -1}, true, 1},
        {"on the hypotenuse", {0.5f, 0.5f, 1}, {0, 0, -1}, true, 1},
        {"beside the hypotenuse", {0.6f, 0.5f, 1}, {0, 0, -1}, false, NaN},
        {"beside an edge", {-0.01f, 0.5f, 1}, {0, 0, -1}, false, NaN},
        // det = -d.z here: a magnitude of exactly 1e-5 passes, just below it does not.
        {"det exactly 1e-5", {0.25f, 0.25f, 1}, {0, 0, -1e-5f}, true, 1e5f},
        {"det below 1e-5", {0.25f, 0.25f, 1}, {0, 0, -0.99e-5f}, false, NaN},
    };
    for (const Case& c : cases) {
        float t = 99;
        Vec3 point;
        EXPECT_EQ(C::RayIntersectsTriangle(c.o, c.d, v0, v1, v2, &t, &point, false), c.hit) << c.name;
        // NaN is not equal even to itself, so the mark has to be found with isnan.
        if (std::isnan(c.t)) {
            EXPECT_FLOAT_EQ(t, 99.0f) << c.name;
        } else {
            // The tolerance grows with the value: it is 1 for the parameter 1e5 and 0 for the
            // parameter 0, which has to match exactly.
            EXPECT_NEAR(t, c.t, std::fabs(c.t) * 1e-5f) << c.name;
        }
        // The rays in this table run along z and the triangle lies in z = 0, so a hit keeps the x
        // and y of its origin.
        if (c.hit)
            ExpectNear(point, {c.o.x, c.o.y, 0}, c.name);
    }
}

// With the last argument true the ray acts as an endless line. It starts at z = -3 and moves down,
// away from the triangle, and the point (0.25, 0.5, 0) is still reported although no parameter
// says how far back it lies.
TEST(CollisionPrimitives, RayIntersectsTriangleWithoutParameterNeverWritesIt) {
    float t = 99;
    Vec3 point;
    EXPECT_TRUE(C::RayIntersectsTriangle({0.25f, 0.5f, -3}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &t,
                                         &point, true))
        << "the flag skips the parameter, so a triangle behind still counts";
    EXPECT_FLOAT_EQ(t, 99.0f);
    ExpectNear(point, {0.25f, 0.5f, 0});
}

// The edge output is the index of the first edge that rejects the point and is written only on a
// rejection; the 9 survives for a point inside. Distance from the plane plays no part, so z = 5 is
// still inside. Because signs are compared with the normal's, the normal has to match the winding:
// turned over, it rejects at edge 0.
TEST(CollisionPrimitives, PointInTriangleComparesSignBitsOnTheDominantAxis) {
    const Vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    struct Case {
        const char* name;
        Vec3 p, n;
        bool inside;
        std::uint8_t edge;
    } cases[] = {
        {"inside", {0.2f, 0.2f, 5}, {0, 0, 1}, true, 9},
        {"beyond v0-v1", {0.5f, -0.1f, 0}, {0, 0, 1}, false, 0},
        {"beyond v1-v2", {0.6f, 0.6f, 0}, {0, 0, 1}, false, 1},
        {"beyond v2-v0", {-0.1f, 0.5f, 0}, {0, 0, 1}, false, 2},
        {"normal facing down rejects the inside", {0.2f, 0.2f, 0}, {0, 0, -1}, false, 0},
        // On the edge v0-v1 the first cross product's z is -0: its sign bit differs from +1.
        {"on the edge v0-v1", {0.5f, 0, 0}, {0, 0, 1}, false, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t edge = 9;
        EXPECT_EQ(C::PointInTriangle(c.p, v0, v1, v2, c.n, &edge), c.inside) << c.name;
        EXPECT_EQ(edge, c.edge) << c.name;
    }
    // A wall triangle: projected on x (|n.x| above 1/sqrt(3)) the point is inside; a normal leaning
    // under that limit projects on z, where it is not.
    const Vec3 w0{0, 0, 0}, w1{0, 1, 0}, w2{0, 0, 1};
    EXPECT_TRUE(C::PointInTriangle({5, 0.2f, 0.2f}, w0, w1, w2, {1, 0, 0}, nullptr));
    // Seen along z this triangle collapses to a line, since w0 and w2 share the same x and y, so
    // no point can be inside it. The normal's x of 0.57 is just under 1 / sqrt(3) = 0.577.
    EXPECT_FALSE(C::PointInTriangle({5, 0.2f, 0.2f}, w0, w1, w2, {0.57f, 0, 0.82f}, nullptr));
}

// Each miss has a direction along which box and triangle are apart. For the vertical edges it is
// (1, 1, 0): the box reaches 1 + 1 = 2, the triangle starts at 1.6 + 0.6 = 2.2 in the miss and at
// exactly 2 in the hit. The last three rows are one triangle with its coordinates rotated, so each
// exercises another box axis; dropping one would leave that axis without such a case.
TEST(CollisionPrimitives, BoxIntersectsTriangleCountsTouchingAsIntersecting) {
    struct Case {
        const char* name;
        Vec3 v0, v1, v2;
        bool hit;
    } cases[] = {
        {"through the middle", {-2, -2, 0}, {2, -2, 0}, {0, 2, 0}, true},
        {"touching the top face", {-2, -2, 1}, {2, -2, 1}, {0, 2, 1}, true},
        {"above the top face", {-2, -2, 1.01f}, {2, -2, 1.01f}, {0, 2, 1.01f}, false},
        {"inside entirely", {0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, true},
        {"beside on x", {1.5f, 0, 0}, {3, 0, 0}, {2, 1, 0}, false},
        {"beyond a vertical edge", {1.6f, 0.6f, -5}, {1.6f, 0.6f, 5}, {0.6f, 1.6f, 0}, false},
        {"through a vertical edge", {1.5f, 0.5f, -5}, {1.5f, 0.5f, 5}, {0.5f, 1.5f, 0}, true},
        {"grazing a corner", {1, 1, -5}, {1, 1, 5}, {3, 1, 0}, true},
        // Clear of a box edge, parted only along the cross of an axis with a triangle edge (x, y, z).
        {"past an edge, parted across x",
         {-0.3f, 2.3f, 1.0f},
         {-0.7f, 2.5f, 1.8f},
         {-0.6f, 0.9f, 2.5f},
         false},
        {"past an edge, parted across y",
         {1.0f, -0.3f, 2.3f},
         {1.8f, -0.7f, 2.5f},
         {2.5f, -0.6f, 0.9f},
         false},
        {"past an edge, parted across z",
         {2.3f, 1.0f, -0.3f},
         {2.5f, 1.8f, -0.7f},
         {0.9f, 2.5f, -0.6f},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::BoxIntersectsTriangle(UnitBox.min, UnitBox.max, c.v0, c.v1, c.v2), c.hit) << c.name;
}

// A hit means that the surface is crossed between the two ends. A segment wholly inside crosses
// nothing, and a tangent has q = 0. For the two chords q is 1 - 0.999945^2 = 1.1e-4, which passes,
// and 1 - 0.999955^2 = 0.9e-4, which does not.
TEST(CollisionPrimitives, SegmentIntersectsSphereReportsSurfaceCrossingsOnly) {
    struct Case {
        const char* name;
        Vec3 a, b;
        float r;
        bool hit;
    } cases[] = {
        {"through", {-3, 0, 0}, {3, 0, 0}, 1, true},
        {"into", {-3, 0, 0}, {0, 0, 0}, 1, true},
        {"out of", {0, 0, 0}, {3, 0, 0}, 1, true},
        {"wholly inside", {-0.5f, 0, 0}, {0.5f, 0, 0}, 1, false},
        {"tangent", {-3, 1, 0}, {3, 1, 0}, 1, false},
        // From (0, y) along x for 1: q = 1 - y^2, which must reach 1e-4.
        {"chord with q above 1e-4", {0, 0.999945f, 0}, {1, 0.999945f, 0}, 1, true},
        {"chord with q below 1e-4", {0, 0.999955f, 0}, {1, 0.999955f, 0}, 1, false},
        {"short of the sphere", {-3, 0, 0}, {-1.5f, 0, 0}, 1, false},
        {"degenerate", {-1, 0, 0}, {-1, 0, 0.01f}, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::SegmentIntersectsSphere(c.a, c.b, {0, 0, 0}, c.r), c.hit) << c.name;
}

// Here the inside counts, unlike in SegmentIntersectsSphere. The contact is a point of the segment
// and need not lie on the sphere's surface: code 1 gives the closest approach, 2 the start and 3
// the end.
TEST(CollisionPrimitives, SegmentTouchesSphereCodes) {
    struct Case {
        const char* name;
        Vec3 a, b;
        int code;
        Vec3 contact;
    } cases[] = {
        {"passing through: the closest point", {-3, 0.5f, 0}, {3, 0.5f, 0}, 1, {0, 0.5f, 0}},
        {"starting inside: the start", {0.5f, 0, 0}, {3, 0, 0}, 2, {0.5f, 0, 0}},
        {"ending before the closest approach: the end", {-3, 0, 0}, {-0.5f, 0, 0}, 3, {-0.5f, 0, 0}},
        {"short of the sphere", {-3, 0, 0}, {-1.5f, 0, 0}, 0, {}},
        {"passing beside", {-3, 1.5f, 0}, {3, 1.5f, 0}, 0, {}},
        {"moving away", {1.5f, 0, 0}, {3, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        Vec3 contact{9, 9, 9};
        EXPECT_EQ(C::SegmentTouchesSphere(c.a, c.b, {0, 0, 0}, 1.0f, contact), c.code) << c.name;
        if (c.code)
            ExpectNear(contact, c.contact);
    }
}

// The two stages have different limits. A vertex at exactly the radius is a hit: from (3, 0, 0) to
// (1, 0, 0) is 2. An edge at exactly the radius is not. The hypotenuse is sqrt(0.5) = 0.707 from
// (1, 1, 0), between the radii 0.7 and 0.75. A collinear triangle can be hit only through its
// vertices: at (0.5, 0.1, 0) the line is 0.1 away but the nearest vertex 0.51.
TEST(CollisionPrimitives, SphereIntersectsTriangleTestsVerticesThenTheClosestPoint) {
    struct Case {
        const char* name;
        Vec3 c;
        float r;
        Vec3 v0, v1, v2;
        bool hit;
    } cases[] = {
        {"above the face", {0.3f, 0.3f, 0.5f}, 0.6f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"too far above", {0.3f, 0.3f, 0.5f}, 0.45f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"on a vertex sphere (inclusive)", {3, 0, 0}, 2.0f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"beside an edge", {0.5f, -0.5f, 0}, 0.6f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"touching an edge exactly", {0.5f, -0.5f, 0}, 0.5f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"beyond the hypotenuse", {1, 1, 0}, 0.75f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"short of the hypotenuse", {1, 1, 0}, 0.7f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"beyond a vertex region", {-1, -1, 0}, 1.3f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"collinear triangle", {0.5f, 0.1f, 0}, 0.2f, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false},
        {"collinear with a vertex inside", {1, 0.1f, 0}, 0.2f, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::SphereIntersectsTriangle(c.c, c.r, c.v0, c.v1, c.v2), c.hit) << c.name;
}

// The outputs are filled in stages. The point is zeroed at the start, the parameter and the point
// are written once the side is met within maxT, and the axial position only when the height test
// passes as well. At z = 3 the side is met at t = 2, so both are written although the result is
// false.
TEST(CollisionPrimitives, RayIntersectsCylinderWritesBeforeTheHeightTest) {
    const Vec3 up{0, 0, 1};
    struct Case {
        const char* name;
        Vec3 o, d;
        float maxT;
        bool hit;
        bool written;
        float t;
        float axial;
    } cases[] = {
        {"side hit", {-3, 0, 0.5f}, {1, 0, 0}, 10, true, true, 2, 0.5f},
        {"above the height", {-3, 0, 3}, {1, 0, 0}, 10, false, true, 2, 0},
        {"beyond maxT", {-3, 0, 0}, {1, 0, 0}, 1.5f, false, false, 0, 0},
        {"parallel to the axis", {0.5f, 0, -5}, {0, 0, 1}, 10, false, false, 0, 0},
        {"passing beside", {-3, 2, 0}, {1, 0, 0}, 10, false, false, 0, 0},
        {"starting inside (exit root behind)", {0, 0, 0}, {1, 0, 0}, 10, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        float t = 99, axial = 99;
        Vec3 point{9, 9, 9};
        EXPECT_EQ(C::RayIntersectsCylinder(c.o, c.d, {0, 0, 0}, up, 1, 1, c.maxT, &t, &point, &axial), c.hit)
            << c.name;
        if (c.written) {
            EXPECT_FLOAT_EQ(t, c.t) << c.name;
            // Rows that get this far run along x through the axis, so they enter the side at x =
            // -1 and keep their own height.
            ExpectNear(point, {-1, 0, c.o.z});
        } else {
            EXPECT_FLOAT_EQ(t, 99) << c.name;
            ExpectNear(point, {0, 0, 0}); // zeroed first
        }
        EXPECT_FLOAT_EQ(axial, c.hit ? c.axial : 99.0f) << c.name;
    }
}

// The third argument is the vector from the point to the start a, not the point itself. For (3,
// -1, 0) the unclamped parameter is 6 / 4 = 1.5, which is cut to 1 and gives the end b.
TEST(CollisionPrimitives, ClosestPointOnSegmentClampsToTheEnds) {
    const Vec3 a{0, 0, 0}, b{2, 0, 0};
    struct Case {
        Vec3 p, expected;
    } cases[] = {
        {{1, 5, 0}, {1, 0, 0}}, {{-1, 1, 0}, {0, 0, 0}}, {{3, -1, 0}, {2, 0, 0}}, {{2, 0, 0}, {2, 0, 0}}};
    for (const Case& c : cases) {
        Vec3 out;
        C::ClosestPointOnSegment(a, b, a - c.p, out);
        ExpectNear(out, c.expected);
    }
}

// When the projection is inside, the output is the given point itself, still at z = 7, and not its
// foot on the plane. Otherwise a single edge is used, and its code stays the same when the result
// is clamped to an end. From (5, -0.5, 0) the distances to v0, v1 and v2 are 5.02, 3.04 and 5.59,
// so v2 is dropped.
TEST(CollisionPrimitives, ClosestPointOnTriangleUsesTheEdgeOppositeTheFarthestVertex) {
    const Vec3 v0{0, 0, 0}, v1{2, 0, 0}, v2{0, 2, 0}, n{0, 0, 1};
    struct Case {
        const char* name;
        Vec3 p, expected;
        std::uint32_t code;
    } cases[] = {
        {"projection inside, far above", {0.5f, 0.5f, 7}, {0.5f, 0.5f, 7}, 1},
        {"beside v0-v1: v2 is farthest", {1, -1, 0}, {1, 0, 0}, 2},
        {"beside v1-v2: v0 is farthest", {2, 2, 0}, {1, 1, 0}, 8},
        {"beside v2-v0: v1 is farthest", {-1, 1, 0}, {0, 1, 0}, 4},
        // Far beyond v1 along x: v2 is the farthest vertex, so the edge v0-v1 is used, ending at v1.
        {"beyond a vertex", {5, -0.5f, 0}, {2, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        Vec3 out;
        std::uint32_t code = 0;
        C::ClosestPointOnTriangle(v0, v1, v2, n, c.p, out, code);
        EXPECT_EQ(code, c.code) << c.name;
        ExpectNear(out, c.expected);
    }
    // Equally far from v0 and v1: the tie goes to v0, so the edge v1-v2 is used.
    Vec3 out;
    std::uint32_t code = 0;
    // The point (0, 5, 0) is sqrt(26) from both v0 and v1 and 4 from v2, so the tie decides which
    // edge is used.
    C::ClosestPointOnTriangle({-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 5, 0}, out, code);
    EXPECT_EQ(code, 8u);
}

// The local middle (1, 2, 3) is turned to (-2, 1, 3) and then moved by 5, giving (3, 1, 3). The
// half extents stay in the box's own axes, so the turn does not swap them.
TEST(CollisionPrimitives, MakeOrientedBoxPlacesTheCentreAndScalesTheHalfExtents) {
    Engine::Math::Transform::Value t = Engine::Math::Transform::Value::Identity();
    Engine::Math::Transform::Flags f;
    t.SetAxis(0, {0, 1, 0});
    t.SetAxis(1, {-1, 0, 0});
    t.SetTranslation({5, 0, 0});
    f.hasRotation = f.hasTranslation = 1;
    C::OrientedBox box;
    C::MakeOrientedBox(box, t, f, {0, 0, 0}, {2, 4, 6});
    ExpectNear(box.centre, {5 - 2, 1, 3});
    ExpectNear(box.axes[0], {0, 1, 0});
    ExpectNear(box.halfExtents, {1, 2, 3});

    // The scale acts before the turn: the middle (1, 2, 3) becomes (2, 2, 9), turns to (-2, 2, 9)
    // and ends at (3, 2, 9). The scale goes into the half extents and leaves the axes at unit
    // length; in both places it would count twice.
    Engine::Math::Transform::SetScale(t, f, {2, 1, 3});
    C::MakeOrientedBox(box, t, f, {0, 0, 0}, {2, 4, 6});
    ExpectNear(box.halfExtents, {2, 2, 9});
    ExpectNear(box.centre, {5 - 2, 2, 9});
    ExpectNear(box.axes[2], {0, 0, 1}, "the axes are the rows without their scale");
}

// The origin is moved and then divided by the scale: (14 - 10) / 2 = 2. The direction (0, 3, 0)
// would shrink to (0, 1.5, 0) but is brought to length 1, so a distance along the local ray is in
// local units, and here 1 of them is 2 in the world.
TEST(CollisionPrimitives, RayToObjectLocalNormalisesTheDirection) {
    Karnwick::Testing::WorldBuilder world;
    vur::ziz::GameObject& o = world.Object().At(10, 0, 0).Scale(2, 2, 2);
    Vec3 origin, direction;
    C::RayToObjectLocal(o, {14, 0, 0}, {0, 3, 0}, origin, direction);
    ExpectNear(origin, {2, 0, 0});
    ExpectNear(direction, {0, 1, 0});
}

} // namespace
