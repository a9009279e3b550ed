// Emission shapes, initial velocities, mesh and bone placement: values and the number of draws per kind.
#include "fx/particles/Shapes.h"

#include "core/Random.h"
#include "core/math/FastTrig.h"
#include "support/ParticleKit.h"
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::FastCos;
using Engine::Math::FastSin;
using Engine::Math::Vec3;

// The generator under test and the DrawSequence that replays it both start from this value, so an
// expected result is built from the same draws in the same order, and StepsBetween counts how far
// the generator moved from here.
constexpr std::uint32_t ShapeSeed = 0x2468ACE1u;

// A frame whose rows are a permutation of the axes, so that each row's contribution shows in its own
// coordinate: row 0 along y, row 1 along z, row 2 along x.
P::EmitterFrame PermutedFrame() {
    P::EmitterFrame f;
    f.rows[0] = {0, 1, 0};
    f.rows[1] = {0, 0, 1};
    f.rows[2] = {1, 0, 0};
    // Three different coordinates, so a row added to the wrong axis shows: 2 along row 0 from here
    // gives (10, 22, 30).
    f.origin = {10, 20, 30};
    return f;
}

// The expected point from the row coefficients (a0, a1, a2) along rows 0, 1, 2.
Vec3 Along(const P::EmitterFrame& f, float a0, float a1, float a2) {
    // PermutedFrame's rows are built in and just the origin is read from f, so a change to those
    // rows has to be made here too. Coefficients 2, 0, 3 give (13, 22, 30).
    return {f.origin.x + a2, f.origin.y + a0, f.origin.z + a1};
}

// The tolerance is absolute. Near 100, where the mesh tests place their source, neighbouring
// floats are about 8e-6 apart, so 1e-4 still covers several roundings.
void ExpectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST(ParticleShapes, EachKindPlacesWithItsOwnDraws) {
    const P::EmitterFrame f = PermutedFrame();
    // Unequal extents tell which one a kind reads: the depth along row 1 comes from B in kinds 3
    // and 8 but from C in kind 5, where B is the half width along row 2.
    const float A = 2.0f, B = 3.0f, C = 5.0f;
    struct Case {
        int kind;
        int draws;
        std::function<Vec3(DrawSequence&)> expected;
    };
    // Kinds 0 and 10 lie just outside the range 1 to 9 and have to behave like kind 6: the origin,
    // and no draw taken.
    const Case cases[] = {
        {1, 2,
         [&](DrawSequence& d) {
             // The first draw is named before the call because C++ leaves the order of argument
             // evaluation open; with both draws in the argument list the two sides could swap.
             const float s1 = d.Signed();
             return Along(f, s1 * A, 0, d.Signed() * B);
         }},
        {2, 2,
         [&](DrawSequence& d) {
             // The angle spans two full turns, 4 pi, so a draw of 0.25 is half a turn. Declarators
             // are initialised from left to right, which fixes the angle as the first draw and the
             // radius as the second.
             const float t = d.Next() * 12.566371f, r = d.Next() * A;
             return Along(f, FastCos(t) * r, 0, FastSin(t) * r);
         }},
        {3, 3,
         [&](DrawSequence& d) {
             const float t = d.Next() * 12.566371f, r = d.Next() * A;
             const float h = -d.Next() * B;
             return Along(f, FastCos(t) * r, h, FastSin(t) * r);
         }},
        {4, 3,
         [&](DrawSequence& d) {
             // Row 2 is the polar axis. Here u covers one turn, not two as on the disc, and a draw
             // of 0.5 for v lands on the equator, with nothing along row 2.
             const float u = d.Next() * 6.2831855f, v = -1.5707964f + d.Next() * 3.1415927f, r = d.Next() * A;
             return Along(f, FastCos(u) * FastCos(v) * r, FastSin(u) * FastCos(v) * r, FastSin(v) * r);
         }},
        {5, 3,
         [&](DrawSequence& d) {
             // Both sides are drawn before the depth, although the depth stands between them in
             // the call.
             const float s1 = d.Signed(), s2 = d.Signed();
             return Along(f, s1 * A, -d.Next() * C, s2 * B);
         }},
        {6, 0, [&](DrawSequence&) { return f.origin; }},
        {7, 1,
         [&](DrawSequence& d) {
             const float t = d.Next() * 12.566371f;
             return Along(f, FastCos(t) * A, 0, FastSin(t) * A);
         }},
        {8, 2,
         [&](DrawSequence& d) {
             const float t = d.Next() * 12.566371f;
             const float h = -d.Next() * B;
             return Along(f, FastCos(t) * A, h, FastSin(t) * A);
         }},
        {9, 3,
         [&](DrawSequence& d) {
             // v starts at 0 instead of -pi/2, so its sine is not negative and the point stays on
             // the positive side of row 2.
             const float u = d.Next() * 6.2831855f, v = d.Next() * 1.5707964f, r = d.Next() * A;
             return Along(f, FastCos(u) * FastCos(v) * r, FastSin(u) * FastCos(v) * r, FastSin(v) * r);
         }},
        {0, 0, [&](DrawSequence&) { return f.origin; }},
        {10, 0, [&](DrawSequence&) { return f.origin; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Seeding inside the loop makes a case independent of how many draws the ones before it
        // took.
        RandomStateScope seed{ShapeSeed};
        DrawSequence draws{ShapeSeed};
        const Vec3 want = c.expected(draws);
        P::ShapeRecord shape;
        shape.kind = c.kind;
        shape.extentA = A;
        shape.extentB = B;
        shape.extentC = C;
        ExpectNear(P::SampleShapePoint(f, shape), want);
        // The count matters as much as the point: one draw more or less would shift what later
        // users of the shared generator get.
        EXPECT_EQ(StepsBetween(ShapeSeed, Engine::Core::RandomState()), c.draws);
        // This checks the table against itself: the lambda must have consumed as many draws as its
        // case claims.
        EXPECT_EQ(draws.Taken(), c.draws);
    }
}

TEST(ParticleShapes, TheOffsetIsTakenAlongTheRowsAfterPlacement) {
    const P::EmitterFrame f = PermutedFrame();
    P::ShapeRecord shape;
    shape.kind = 6;
    shape.offset = {1, 2, 3};
    // Kind 6 places at the origin, so what remains is the offset, and it is subtracted: (10 - 3,
    // 20 - 1, 30 - 2) = (7, 19, 28).
    ExpectNear(P::SampleShapePoint(f, shape), Along(f, -1, -2, -3));
}

TEST(ParticleShapes, VelocityModesDrawInTheirOrder) {
    P::EmitterFrame f = PermutedFrame();
    P::ShapeRecord shape;
    shape.speedMin = 2.0f;
    shape.speedMax = 6.0f;
    shape.angleA = 0.5f;
    shape.angleB = 0.25f;
    const Vec3 away{13, 24, 30}; // (3, 4, 0) from the origin
    struct Case {
        int mode;
        Vec3 position;
        int draws;
        std::function<Vec3(DrawSequence&)> expected;
    };
    // Row 0 is y, row 1 is z and row 2 is x, so modes 0 to 2 head down row 1 and tilt from there.
    // Mode 3 at the origin has no direction to take, and modes 4 and 7 set no velocity; these
    // cases also take no draw.
    const Case cases[] = {
        {0, f.origin, 1,
         [&](DrawSequence& d) {
             return Vec3{0, 0, -d.Between(2, 6)};
         }},
        {1, f.origin, 2,
         [&](DrawSequence& d) {
             const float a = d.Between(-0.5f, 0.5f), s = d.Between(2, 6);
             return Vec3{0, FastSin(a) * s, -(FastCos(a) * s)};
         }},
        {2, f.origin, 3,
         [&](DrawSequence& d) {
             // The speed is drawn last, after both angles. The second angle runs from -angleA to
             // angleB, here -0.5 to 0.25.
             const float a = d.Between(-0.5f, 0.5f), e = d.Between(-0.5f, 0.25f), s = d.Between(2, 6);
             return Vec3{FastSin(e) * s, FastSin(a) * FastCos(e) * s, -(FastCos(a) * FastCos(e) * s)};
         }},
        {3, away, 1,
         [&](DrawSequence& d) {
             // The position is 5 from the origin, so dividing by 5 makes (3, 4, 0) a unit
             // direction; a speed of 5 would give (3, 4, 0) itself.
             const float s = d.Between(2, 6) / 5.0f;
             return Vec3{3 * s, 4 * s, 0};
         }},
        {3, f.origin, 0, [&](DrawSequence&) { return Vec3{}; }},
        {4, away, 0, [&](DrawSequence&) { return Vec3{}; }},
        {7, away, 0, [&](DrawSequence&) { return Vec3{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RandomStateScope seed{ShapeSeed};
        DrawSequence draws{ShapeSeed};
        const Vec3 want = c.expected(draws);
        shape.velocityMode = c.mode;
        ExpectNear(P::SampleInitialVelocity(f, shape, c.position), want);
        EXPECT_EQ(StepsBetween(ShapeSeed, Engine::Core::RandomState()), c.draws);
    }
}

class ParticleMesh : public ::testing::Test {
protected:
    // Must stay declared before source, whose reference is initialised from it.
    WorldBuilder world{1};
    vur::ziz::GameObject& source = world.Object().At(100, 0, 0).Get();
    MeshKit mesh = MeshKit::Quad(1.0f);
    P::EmitterFrame frame;
};

TEST_F(ParticleMesh, VertexEmissionTakesAVertexAndItsNormal) {
    P::ShapeRecord shape;
    shape.kind = 6;
    // A draw of exactly 1.0 takes vertex 0, not one past the last.
    for (const auto& [raw, vertex] : {std::pair{32767, 0}, {0, 0}, {24576, 3}, {16384, 2}}) {
        SCOPED_TRACE(raw);
        RandomStateScope seed{SeedForDraw(raw)};
        P::Particle p = P::SpawnDefaults();
        ASSERT_TRUE(P::EmitFromMesh(p, mesh.ContextFor(source), frame, shape, {}));
        const float* v = &mesh.Positions()[3 * vertex];
        ExpectNear(p.position, {v[0] + 100, v[1], v[2]});
        EXPECT_EQ(p.hasNormal, 1);
        EXPECT_EQ(p.normal.z, 1.0f);
        EXPECT_EQ(p.onMesh, 0);
    }
}

TEST_F(ParticleMesh, TriangleEmissionSticksToAPointOfATriangle) {
    P::ShapeRecord shape;
    shape.kind = 6;
    // Equal limits pin the normal offset to 0.5, whatever the fifth draw is.
    shape.speedMin = 0.5f;
    shape.speedMax = 0.5f;
    RandomStateScope seed{ShapeSeed};
    DrawSequence draws{ShapeSeed};
    // The replay keeps the order the code must draw in: the triangle, three weights, then the
    // normal offset.
    const int triangle = static_cast<int>(2.0f * draws.Next());
    const float r1 = draws.Next(), r2 = draws.Next(), r3 = draws.Next();
    draws.Next(); // the normal offset
    // Scales the weights to a sum of 255 before they are cut to whole bytes, so the bytes can fall
    // short: 0.5, 0.25, 0.25 become 127, 63, 63, which is 253.
    const float scale = 255.0f / (r1 + r2 + r3);
    const int w[3] = {static_cast<int>(r1 * scale), static_cast<int>(r2 * scale),
                      static_cast<int>(r3 * scale)};

    P::Particle p = P::SpawnDefaults();
    ASSERT_TRUE(P::EmitFromMesh(p, mesh.ContextFor(source), frame, shape, {true, true}));
    EXPECT_EQ(StepsBetween(ShapeSeed, Engine::Core::RandomState()), 5);
    EXPECT_EQ(p.onMesh, 1);
    EXPECT_EQ(p.meshTriangle, triangle);
    EXPECT_EQ(p.barycentric[0], w[0]);
    EXPECT_EQ(p.barycentric[1], w[1]);
    EXPECT_EQ(p.barycentric[2], w[2]);
    EXPECT_EQ(p.normalOffset, 0.5f);
    // The weighted corners, lifted along the normal by the weighted offset.
    const std::uint16_t* corners = &mesh.Mesh().positionIndices[3 * triangle];
    // The source's x of 100 goes in whole, not weighted, so the bytes' shortfall affects just the
    // mesh part and the lift.
    Vec3 want{100, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const float* v = &mesh.Positions()[3 * corners[i]];
        const float k = w[i] / 255.0f;
        want = {want.x + v[0] * k, want.y + v[1] * k, want.z + v[2] * k + 0.5f * k};
    }
    ExpectNear(p.position, want);
}

TEST_F(ParticleMesh, AStuckParticleWhoseTriangleNoLongerFitsUsesItsPartsFirstTriangle) {
    // Both parts hold one triangle, at z = 0 and z = 4, so the expected z tells which part was
    // used. Part 9 falls back to the last part, whose corner 1 is (4, 0, 4).
    MeshKit twoParts({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 4}, {4, 0, 4}, {0, 4, 4}},
                     std::vector<Vec3>(6, Vec3{0, 0, 1}), {0, 1, 2, 3, 4, 5}, {{0, 3}, {3, 3}});
    const P::EmissionContext context = twoParts.ContextFor(source);
    struct Case {
        const char* name;
        std::uint8_t part;
        std::uint16_t triangle;
        Vec3 want;
    };
    const Case cases[] = {
        {"in range", 0, 0, {102, 0, 0}},
        {"triangle past its part", 0, 7, {102, 0, 0}},
        {"part past the last", 9, 0, {104, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P::Particle p = P::SpawnDefaults();
        p.meshPart = c.part;
        p.meshTriangle = c.triangle;
        p.barycentric[1] = 255; // all on corner 1
        ExpectNear(P::SampleMeshPoint(p, context, false, nullptr), c.want);
    }
    // A part whose indices run past the index list, or an empty mesh, leave the particle where it is.
    twoParts.Mesh().elements[0].indexCount = 9;
    P::Particle p = P::SpawnDefaults();
    p.position = {7, 7, 7};
    // The position comes back unchanged, without the source's 100 added to x.
    ExpectNear(P::SampleMeshPoint(p, twoParts.ContextFor(source), false, nullptr), {7, 7, 7});
    MeshKit empty({}, {}, {}, {});
    P::ShapeRecord shape;
    shape.kind = 6;
    EXPECT_FALSE(P::EmitFromMesh(p, empty.ContextFor(source), frame, shape, {}));
    EXPECT_FALSE(P::EmitFromMesh(p, empty.ContextFor(source), frame, shape, {true, false}));
}

TEST_F(ParticleMesh, ABoneStuckParticleFollowsItsBoneAndStaysWhenTheBoneIsGone) {
    GiveBones(source, {{0, 0, 0}, {0, 0, 10}});
    P::Particle p = P::SpawnDefaults();
    p.position = {1, 2, 3};
    p.bone = 1;
    p.boneOffset[0] = 32767; // one unit along x in bone space
    ExpectNear(P::SampleBonePoint(p, &source), {101, 0, 10});
    // Two bones exist, so index 2 is the first one past the end; the stored position then serves,
    // as it does with no object.
    p.bone = 2;
    ExpectNear(P::SampleBonePoint(p, &source), {1, 2, 3});
    ExpectNear(P::SampleBonePoint(p, nullptr), {1, 2, 3});
}

} // namespace
