// Strand geometry of kind-23 effect controllers: layouts, the quads and caps built from them, view fades,
// the skinned layout's target and the bounds on strand counts.
#include "fx/geometry/Strands.h"

#include "core/math/Noise.h"
#include "fx/Colors.h"
#include "resources/GraphicObjects.h"
#include "support/TestImage.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace Geo = Engine::FX::EffectGeometry;
using Engine::Math::Vec3;
using Controller = Engine::World::Components::GeneratedSurfaceController;

// Source triangle at z = 0, target triangle at z = 1: a strand at (u, v) runs from (u, v, 0) to (u, v, 1).
const std::vector<Vec3> Prism = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};

// Sets the matrix and its flag together, because the flag is what marks the transform as carrying
// a translation. The rotation part stays at its default.
Engine::World::TransformValue CameraAt(float x, float y, float z) {
    Engine::World::TransformValue camera;
    camera.matrix.SetTranslation({x, y, z});
    camera.flags.hasTranslation = 1;
    return camera;
}

// Puts the layout kind, rows and columns into the first three parameter words. The words are
// unsigned, so a test passes a negative count as its bit pattern: 0xFFFFFFFE stands for -2.
Controller Layout(std::uint32_t kind, std::uint32_t rows, std::uint32_t columns) {
    Controller p;
    p.parameters[0] = kind;
    p.parameters[1] = rows;
    p.parameters[2] = columns;
    return p;
}

// Runs builds of Prism for a default object. The results land in the controller's own strands
// member, so a test that builds the same controller twice also sees what the first build left
// there.
class Strands : public ::testing::Test {
protected:
    bool Build(Controller& p, const Engine::World::TransformValue& camera,
               const Geo::StrandSkin* skin = nullptr, const vur::ziz::GameObject* second = nullptr) {
        return Geo::Build(object, p, Prism, skin, camera, second);
    }
    vur::ziz::GameObject object;
    // Level with the middle of the prism and 20 units off along -y. The strands run along z, so
    // this camera sees them almost square on and a view fade takes nothing away.
    Engine::World::TransformValue side = CameraAt(0.5f, -20.0f, 0.5f);
};

// The grid stays clear of the triangle's borders: row r lies at (r + 1) / (rows + 1), so two rows
// give 1/3 and 2/3. The disc runs from border to border, 0, 0.5 and 1 for three rows, and keeps
// what lies within 0.5 of (0.5, 0.5), which drops the four corners of a 3 x 3 field. The
// checkerboard takes every other grid place.
TEST_F(Strands, LayoutsPlaceTheirStrandsOnTheTriangles) {
    const struct Case {
        const char* name;
        std::uint32_t kind, rows, columns;
        std::vector<std::pair<float, float>> at;
    } cases[] = {
        {"grid 2 x 3",
         0,
         2,
         3,
         {{1 / 3.f, 1 / 4.f},
          {1 / 3.f, 2 / 4.f},
          {1 / 3.f, 3 / 4.f},
          {2 / 3.f, 1 / 4.f},
          {2 / 3.f, 2 / 4.f},
          {2 / 3.f, 3 / 4.f}}},
        {"disc 3 x 3 keeps five", 2, 3, 3, {{0, 0.5f}, {0.5f, 0}, {0.5f, 0.5f}, {0.5f, 1}, {1, 0.5f}}},
        {"checkerboard 3 x 3",
         5,
         3,
         3,
         {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.75f, 0.25f}, {0.75f, 0.75f}}},
        {"negative rows", 0, 0xFFFFFFFEu, 3, {}},
        {"negative columns", 5, 3, 0x80000000u, {}},
        {"disc without rows", 2, 0, 3, {}},
        {"unknown layout", 9, 3, 3, {}},
    };
    for (const Case& c : cases) {
        Controller p = Layout(c.kind, c.rows, c.columns);
        const bool built = Build(p, side);
        // A layout that yields no strand makes the build return false, so an empty expected list
        // also stands for a refused build.
        EXPECT_EQ(built, !c.at.empty()) << c.name;
        ASSERT_EQ(p.strands.strands.size(), c.at.size()) << c.name;
        for (std::size_t k = 0; k < c.at.size(); ++k) {
            const Geo::Strand& s = p.strands.strands[k];
            EXPECT_FLOAT_EQ(s.start.x, c.at[k].first) << c.name << " " << k;
            EXPECT_FLOAT_EQ(s.start.y, c.at[k].second) << c.name << " " << k;
            EXPECT_FLOAT_EQ(s.direction.z, 1.0f) << c.name << " " << k;
            EXPECT_EQ(s.reach, 1.0f) << c.name << " " << k;
        }
        EXPECT_EQ(p.strands.strandQuads.VertexCount(), 4 * c.at.size()) << c.name;
        EXPECT_EQ(p.strands.strandQuads.indices.size(), 6 * c.at.size()) << c.name;
        // The counts are read as signed numbers. A negative one is taken as 0 and written back, so
        // the controller itself is changed by the build.
        if (static_cast<std::int32_t>(c.rows) < 0)
            EXPECT_EQ(p.parameters[1], 0u) << c.name << ": stored back as 0";
        if (static_cast<std::int32_t>(c.columns) < 0)
            EXPECT_EQ(p.parameters[2], 0u) << c.name << ": stored back as 0";
    }
}

TEST_F(Strands, TheDiscKeepsItsStrandsUntilRebuiltAndTooFewShapePointsBuildNothing) {
    Controller p = Layout(2, 3, 3);
    ASSERT_TRUE(Build(p, side));
    EXPECT_EQ(p.strands.discRebuild, 0);
    // Changing the row count alone has no effect on a disc: while discRebuild is 0 the stored
    // strands are used again.
    p.parameters[1] = 5;
    ASSERT_TRUE(Build(p, side));
    EXPECT_EQ(p.strands.strands.size(), 5u) << "kept";
    p.strands.discRebuild = 1;
    ASSERT_TRUE(Build(p, side));
    // Rows at 0, 0.25, 0.5, 0.75 and 1 against columns at 0, 0.5 and 1: the middle column keeps
    // all five, the outer two just the one at row 0.5. The place (0.25, 0) is 0.56 from the centre
    // and falls out.
    EXPECT_EQ(p.strands.strands.size(), 7u) << "rebuilt at 5 x 3";

    Controller grid = Layout(0, 1, 1);
    // The target triangle sits at points 4 to 6, so six points lack its last corner.
    const std::vector<Vec3> six(Prism.begin(), Prism.begin() + 6);
    EXPECT_FALSE(Geo::Build(object, grid, six, nullptr, side, nullptr));
    Controller reachless = Layout(0, 1, 1);
    // Small but not zero: a build with this value must already give up and leave no quads behind.
    reachless.shape[0] = 1e-4f;
    EXPECT_FALSE(Build(reachless, side));
    EXPECT_TRUE(reachless.strands.strandQuads.indices.empty());
}

// With a camera off the strand's axis, the side vector is the normalized cross product of the view
// direction and the strand. Each end gets two corners, 0.1 to either side: vertices 0 and 1 at the
// start, 2 and 3 at the end. Vertex 0 is P - 0.1 * s0, hence x = 0.6.
TEST_F(Strands, QuadCornersColoursAndTheViewFade) {
    Controller p = Layout(0, 1, 1);
    p.colours[0] = 0xFF204080u;
    p.colours[1] = 0x80FFFFFFu;
    p.baseAlpha = 0.5f;
    ASSERT_TRUE(Build(p, side));
    const auto& q = p.strands.strandQuads;
    // Start (0.5, 0.5, 0), end z = 1; seen from -y the sides run along x: s0 = unit((C - P) x D) = (-1, 0,
    // 0).
    const float want[4][3] = {{0.6f, 0.5f, 0}, {0.4f, 0.5f, 0}, {0.6f, 0.5f, 1}, {0.4f, 0.5f, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q.positions[3 * i + k], want[i][k], 1e-6f) << i << " " << k;
    // Vertex 0 belongs to the start and vertex 3 to the end, so these two lines cover both
    // colours. The base alpha applies to each.
    EXPECT_EQ(q.colours[0], Engine::FX::ScaleColor(0xFF204080u, 0.5f));
    EXPECT_EQ(q.colours[3], Engine::FX::ScaleColor(0x80FFFFFFu, 0.5f));

    // Seen exactly along itself the strand fades to nothing; additive colour only from c^2 > 0.25 on.
    const struct Case {
        const char* name;
        std::uint8_t additive;
        Engine::World::TransformValue camera;
        std::uint32_t startColour;
    } cases[] = {
        {"along itself", 0, CameraAt(0.5f, 0.5f, 30.0f), 0},
        {"from the side", 0, side, 0xFFFFFFFFu},
        {"additive, along", 1, CameraAt(0.5f, 0.5f, 30.0f),
         0x3F7F7F7Fu}, // c = 1: a = 0.25, colour bytes halved
        {"additive, side", 1, side, 0xFF7F7F7Fu},
    };
    for (const Case& c : cases) {
        Controller f = Layout(0, 1, 1);
        f.optionFlags[Geo::ViewFade] = 1;
        f.optionFlags[Geo::AdditiveColour] = c.additive;
        ASSERT_TRUE(Build(f, c.camera)) << c.name;
        // The start colour is opaque white by default. The plain fade scales all four bytes, down
        // to 0 along the axis. In the additive cases the colour bytes are 0x7F in both views and
        // the fade shows in the top byte: 255 * 0.25 = 63.75, cut to 0x3F. Corners are not
        // checked, since along the axis the cross product for the sides is zero.
        EXPECT_EQ(f.strands.strandQuads.colours[0], c.startColour) << c.name;
    }
}

TEST_F(Strands, CapsPerStrandOrSingleAtTheOrigin) {
    Controller p = Layout(0, 1, 2);
    p.optionFlags[Geo::Caps] = 1;
    p.colours[2] = 0xFF00FF00u;
    ASSERT_TRUE(Build(p, side));
    // A reference into the controller, so after the second build below it shows the new caps
    // without being fetched again.
    const auto& caps = p.strands.capQuads;
    ASSERT_EQ(caps.VertexCount(), 8u);
    // Looks at the capacity, not the size: two caps need 2 * 6 indices. A list left to grow as
    // quads are appended could end up with more room than that.
    EXPECT_EQ(caps.indices.capacity(), 12u) << "reserved exactly";
    // Strand 0 starts at (0.5, 1/3, 0); the frame's edges are x and y, the size the half width 0.1.
    const float want[4][2] = {
        {0.4f, 1 / 3.f - 0.1f}, {0.6f, 1 / 3.f - 0.1f}, {0.4f, 1 / 3.f + 0.1f}, {0.6f, 1 / 3.f + 0.1f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(caps.positions[3 * i], want[i][0], 1e-6f) << i;
        EXPECT_NEAR(caps.positions[3 * i + 1], want[i][1], 1e-6f) << i;
    }
    EXPECT_EQ(caps.colours[0], 0xFF00FF00u);
    EXPECT_EQ(p.strands.frame.normal.z, 1.0f);

    // One cap replaces the cap per strand, so the vertex count drops from 8 to 4 although the
    // layout still has two strands. The camera on the z axis looks straight along the cap's
    // normal, which leaves the colour at full strength.
    p.optionFlags[Geo::SingleCap] = 1;
    p.optionFlags[Geo::CapFacesView] = 1;
    ASSERT_TRUE(Build(p, CameraAt(0, 0, 10)));
    ASSERT_EQ(caps.VertexCount(), 4u);
    EXPECT_NEAR(caps.positions[0], -0.1f, 1e-6f) << "around the effect's origin";
    EXPECT_EQ(caps.colours[0], 0xFF00FF00u) << "facing the view fully";
}

// Rows and columns are 0 here because the strands come from the skin points, one each. A strand
// starts at the skinned point and its direction is the unit vector away from the target.
TEST_F(Strands, TheSkinnedLayoutPointsAwayFromItsTarget) {
    Engine::Resource::BoneTable bones;
    bones.bones.resize(1);
    bones.bones[0].id = 0;
    bones.bones[0].words = {1};
    // The second point gives full weight to bone 0 and also to bone 70. The latter is out of
    // range, so it must be passed over for the start to stay at y = 2.
    const Geo::SkinPoint points[2] = {{{1, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 0}},
                                      {{0, 2, 0}, {0, 70, 0, 0}, {255, 255, 0, 0}}};
    Geo::StrandSkin skin{points, &bones, {}};
    vur::ziz::GameObject target;
    target.worldTransform.matrix.SetTranslation({5, 0, 0});
    target.worldTransform.flags.hasTranslation = 1;

    Controller p = Layout(4, 0, 0);
    // Without a source index the second object itself is the target. With one, as further below,
    // the target is that object's child in the given slot.
    p.sourceIndex.reset();
    p.useTarget = 1;
    p.optionFlags[Geo::Caps] = 1;
    ASSERT_TRUE(Build(p, side, &skin, &target));
    EXPECT_EQ(p.optionFlags[Geo::Caps], 0) << "the skinned layout has no caps";
    // In world space the target at x = 5 would push the point at x = 1 towards -x. The expected +x
    // shows that the direction is taken in the target's frame.
    ASSERT_EQ(p.strands.strands.size(), 2u);
    // The target's own frame: its position is the origin there.
    EXPECT_NEAR(p.strands.strands[0].direction.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.strands.strands[1].start.y, 2.0f, 1e-5f) << "a bone index of 59 or more adds nothing";
    EXPECT_NEAR(p.strands.strands[1].direction.y, 1.0f, 1e-6f);

    // A child slot past the second object's children builds nothing.
    Controller slot = Layout(4, 0, 0);
    slot.sourceIndex = std::uint16_t{3};
    vur::ziz::GameObject parent;
    parent.childObjects = {&target, &target};
    EXPECT_FALSE(Build(slot, side, &skin, &parent));
    EXPECT_TRUE(slot.strands.strandQuads.indices.empty());
    EXPECT_TRUE(slot.strands.capQuads.indices.empty());
    slot.sourceIndex = std::uint16_t{1};
    EXPECT_TRUE(Build(slot, side, &skin, &parent));
    EXPECT_FALSE(Build(slot, side, nullptr, &parent)) << "no skin";
    // A placeholder entry (low bits 01) is no object.
    parent.childObjects[1] = reinterpret_cast<vur::ziz::GameObject*>(std::uintptr_t{0x1001});
    EXPECT_FALSE(Build(slot, side, &skin, &parent));
    // Takes the made-up pointer out before the parent is destroyed, so that nothing run at that
    // point can follow it.
    parent.childObjects.clear();
}

TEST_F(Strands, BonePosesLandInTheirRemappedSlots) {
    // The object's own bone 4 is moved 10 along x; the skin's bone entry names bone 4.
    object.childTransformCount = 8;
    // The array must hold as many entries as childTransformCount states.
    object.childTransforms.resize(8);
    object.childTransforms[4].matrix.SetTranslation({10, 0, 0});
    object.childTransforms[4].flags.hasTranslation = 1;
    Engine::Resource::BoneTable bones;
    bones.bones.resize(2);
    bones.bones[0].id = 4;
    bones.bones[0].words = {1};
    bones.bones[1].id = 5;
    bones.bones[1].words = {}; // no vertices: left out
    const struct Case {
        const char* name;
        std::vector<std::int32_t> remap;
        std::size_t slot;
    } cases[] = {
        {"no table", {}, 4},
        {"mapped", {0, 1, 2, 3, 6}, 6},
        {"an entry of -1 keeps the index", {-1, -1, -1, -1, -1}, 4},
        {"past the table the index stays", {9, 9}, 4},
        {"mapped past the slots: nothing", {0, 1, 2, 3, 70}, Geo::BonePoseSlots},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so a pose written by one case can't show up in the next.
        Geo::BonePoses poses;
        ASSERT_TRUE(Geo::GatherBonePoses(object, {{}, &bones, c.remap}, poses)) << c.name;
        // Checks every slot, so a pose written to a wrong place fails as well as a missing one. In
        // the last case the expected slot equals the slot count, which no slot matches: all must
        // stay at 0, yet the call still returns true.
        for (std::size_t slot = 0; slot < Geo::BonePoseSlots; ++slot)
            EXPECT_EQ(poses[slot].value.m[3][0], slot == c.slot ? 10.0f : 0.0f) << c.name << " slot " << slot;
    }
    Geo::BonePoses poses;
    EXPECT_FALSE(Geo::GatherBonePoses(object, {}, poses)) << "no bone list";
}

TEST_F(Strands, NoiseParametersReachTheirTerms) {
    using Engine::Math::Noise1D;
    using Engine::Math::Noise2D;
    // Parameters 1 and 2 (reach noise), 6 to 9 (start and end jitter) by their slots.
    Controller p = Layout(0, 1, 1);
    p.noise[0] = 0.5f;
    p.noise[1] = 2.0f;
    const Vec3 at{0.3f, 0.7f, 0};
    // An index of 0 or more picks one-dimensional noise. With -1 the position is sampled instead,
    // scaled by noise[1]: 0.3 * 2 = 0.6 and 0.7 * 2 = 1.4. In both cases noise[0] scales the
    // result, whose absolute value is added to the base width.
    EXPECT_FLOAT_EQ(Geo::NoiseWidth(p, 3.0f, at, 4, 1.0f), std::fabs(Noise1D(2.32412f * 5.0f) * 0.5f) + 1.0f);
    EXPECT_FLOAT_EQ(Geo::NoiseWidth(p, 3.0f, at, -1, 1.0f), std::fabs(Noise2D(0.6f, 1.4f) * 0.5f) + 1.0f);
    // The animated form multiplies the clock, 3 here, into the noise argument and drops the
    // absolute value. The sum can then fall below zero, which is why it is clamped.
    p.optionFlags[Geo::AnimatedReach] = 1;
    EXPECT_FLOAT_EQ(Geo::NoiseWidth(p, 3.0f, at, 4, 1.0f),
                    std::max(Noise1D(2.32412f * 5.0f * 3.0f) * 0.5f + 1.0f, 0.0f));
    EXPECT_EQ(Geo::NoiseWidth(p, 3.0f, at, 4, -5.0f), 0.0f) << "never below 0";

    Controller j = Layout(0, 1, 1);
    j.noise[2] = 0.25f; // start jitter amplitude and frequency
    j.noise[3] = 3.0f;
    j.noise[4] = 0.125f; // end jitter
    j.noise[5] = 5.0f;
    Geo::Strand s;
    // Jitter moves the triangle coordinates, and on Prism those are x and y directly. The start
    // samples at 0.5 * 3 = 1.5 and 0.25 * 3 = 0.75, the end at 0.5 * 5 = 2.5 and 0.25 * 5 = 1.25.
    // Start plus direction gives the end, so the direction is not normalized here.
    Geo::PlaceStrand(j, Prism, 0.0f, 0.5f, 0.25f, 0.5f, 0.25f, s);
    EXPECT_FLOAT_EQ(s.start.y, 0.25f + Noise2D(1.5f, 1.5f) * 0.25f);
    EXPECT_FLOAT_EQ(s.start.x, 0.5f + Noise2D(1.5f, 0.75f) * 0.25f);
    EXPECT_FLOAT_EQ(s.start.y + s.direction.y, 0.25f + Noise2D(2.5f, 2.5f) * 0.125f);
    EXPECT_FLOAT_EQ(s.start.x + s.direction.x, 0.5f + Noise2D(2.5f, 1.25f) * 0.125f);

    // The wandering layout: strand k of clock c.
    Controller w = Layout(1, 0, 0);
    // Word 3 is the clock and word 4 the strand count; this layout needs no rows or columns.
    w.parameters[3] = 40;
    w.parameters[4] = 3;
    ASSERT_TRUE(Build(w, side));
    ASSERT_EQ(w.strands.strands.size(), 3u);
    // Strand 2 rather than 0, since index 0 would cancel the factors that tell the strands apart.
    const Geo::Strand& k2 = w.strands.strands[2];
    EXPECT_FLOAT_EQ(k2.start.x, Noise2D(40 * 0.031416f, 2 * 0.888f + 0.01f) + 0.5f);
    EXPECT_FLOAT_EQ(k2.start.y, Noise2D(2 * 0.12345f + 0.01f, 40 * 0.00666f) + 0.5f);
    EXPECT_FLOAT_EQ(k2.start.x + k2.direction.x, Noise2D(40 * 0.031416f, 2 * 0.0846f + 0.51f) + 0.5f);
}

// A 16-bit index reaches 65536 vertices, which is 16384 quads of four. The largest signed counts
// must stop at that bound, and their product does not fit into 32 bits.
TEST_F(Strands, HugeCountsBuildNoMoreStrandsThanAQuadListTakes) {
    const struct Case {
        const char* name;
        Controller p;
    } cases[] = {
        {"grid", Layout(0, 0x7FFFFFFF, 0x7FFFFFFF)},
        {"checkerboard", Layout(5, 0x7FFFFFFF, 0x7FFFFFFF)},
        {"wandering", Layout(1, 0, 0)},
    };
    // Copies each case, because the build writes into the controller and the table is const.
    for (Case c : cases) {
        c.p.parameters[4] = 0x7FFFFFFF;
        c.p.optionFlags[Geo::Caps] = 1;
        ASSERT_TRUE(Build(c.p, side)) << c.name;
        EXPECT_EQ(c.p.strands.strands.size(), Geo::MaxStrands) << c.name;
        EXPECT_EQ(c.p.strands.strandQuads.VertexCount(), 65536u) << c.name;
        EXPECT_EQ(c.p.strands.capQuads.VertexCount(), 65536u) << c.name;
        EXPECT_EQ(c.p.strands.strandQuads.indices.back(), 65535u) << c.name;
    }
    // This layout reads its strands from the controller's own list. Of the 20000 entries, the 3616
    // beyond the bound are left out.
    Controller list = Layout(3, 0, 0);
    list.points.resize(20000);
    for (std::size_t k = 0; k < list.points.size(); ++k) {
        const float v[6] = {static_cast<float>(k), 0, 0, 0, 0, 1};
        std::memcpy(list.points[k].values, v, sizeof v);
    }
    ASSERT_TRUE(Build(list, side));
    EXPECT_EQ(list.strands.strandQuads.VertexCount(), 65536u);
    // Vertex 65535 is 4 * 16383 + 3, the second end corner of the last strand kept, so its z must
    // be 1.
    EXPECT_EQ(list.strands.strandQuads.positions[3 * 65535 + 2], 1.0f);
    // One more quad would pass the 16-bit indices: refused, the quads before it kept.
    Geo::AddStrandQuad(list, list.strands.strands[0], Vec3{0.5f, -20.0f, 0.5f}, {}, {}, 0.0f);
    // The refusal has to come before any of the arrays grows; otherwise vertices, indices and
    // colours would no longer match.
    EXPECT_EQ(list.strands.strandQuads.VertexCount(), 65536u);
    EXPECT_EQ(list.strands.strandQuads.indices.size(), 6u * 16384u);
    EXPECT_EQ(list.strands.strandQuads.colours.size(), 65536u);
}

// Draws the quads as wire frames for a person to look at. The test itself checks just that the
// build succeeds and the picture file exists.
TEST_F(Strands, TheStrandPictureShowsGridAndCaps) {
    Controller p = Layout(0, 4, 5);
    p.optionFlags[Geo::Caps] = 1;
    p.noise[2] = 0.05f; // start jitter
    p.noise[3] = 3.0f;
    p.shape[2] = 0.05f; // width noise
    p.widthNoiseFrequency = 2.0f;
    ASSERT_TRUE(Build(p, CameraAt(3.0f, -4.0f, 2.0f)));
    TestImage image(400, 400);
    auto draw = [&](const Geo::QuadList& q, std::uint32_t colour) {
        // Oblique projection: x plus half of y, z up.
        auto px = [&](std::size_t i) {
            return 60.0f + 220.0f * (q.positions[3 * i] + 0.5f * q.positions[3 * i + 1]);
        };
        // Image rows count downwards, so height is subtracted. Adding 0.4 of y also raises points
        // that lie further back.
        auto py = [&](std::size_t i) {
            return 360.0f - 250.0f * (q.positions[3 * i + 2] + 0.4f * q.positions[3 * i + 1]);
        };
        // Written as t + 2 < size so that an empty list ends the loop at once, where size - 2
        // would wrap around. The inner loop draws each triangle's three edges, the last one back
        // to its first corner.
        for (std::size_t t = 0; t + 2 < q.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const std::size_t i = q.indices[t + e], j = q.indices[t + (e + 1) % 3];
                image.Line(px(i), py(i), px(j), py(j), colour);
            }
    };
    draw(p.strands.strandQuads, 0xFF40C0FFu);
    // Drawn second, so the caps stay visible where they cross the strands.
    draw(p.strands.capQuads, 0xFFFFC040u);
    EXPECT_TRUE(std::filesystem::exists(image.Write("effect-strands")));
}

} // namespace
