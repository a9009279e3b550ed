// The surface scatter of the first game's effect shape: the jittered lattice over triangles, the pending
// batches dealt into groups, the billboards, the fade classes and the path lift.
#include "fx/geometry/Scatter.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "support/EffectShapeKit.h"
#include "support/ParticleKit.h"
#include "support/TestImage.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace Karnwick::Testing;
namespace Geo = Engine::FX::EffectGeometry;
namespace Shape = Engine::FX::EffectShape;
using Engine::Math::Vec3;

const Engine::Math::Transform::Value Identity = Engine::Math::Transform::Value::Identity();
const Engine::Math::Transform::Flags NoFlags{};

// Scatters without jitter over the mesh.
class Scatter : public ::testing::Test {
protected:
    std::size_t PointCount() const {
        std::size_t n = 0;
        for (const Geo::ScatterGroup& g : work.Groups())
            n += g.points.size();
        return n;
    }
    void Run(MeshKit& mesh) {
        Geo::ScatterOverMesh(shape, work, Geo::ScatterMesh::Of(mesh.Mesh()), Identity, NoFlags, Vec3{});
    }

    NoiseTableScope noise_;
    Shape::Parameters shape;
    Geo::ScatterWork work;
};

TEST_F(Scatter, LatticePointsPerTriangleByLevelEdgeLengthAndEdgeOrder) {
    Shape::NoiseTable.fill(0.0f);
    const struct Case {
        const char* name;
        std::vector<std::uint16_t> indices;
        std::int32_t level;
        float maxEdge;
        std::size_t points;
    } cases[] = {
        // (0, 1, 2): only the edge from corner 0 to corner 2 is this triangle's (0 < 2).
        {"level 1, one own edge", {0, 1, 2}, 1, 0.0f, 1},
        // (1, 0, 2): edges 1->0 (0 < 1) and 1->2 (1 < 2).
        {"level 1, two own edges", {1, 0, 2}, 1, 0.0f, 2},
        {"level 2: three interior points and three per own edge", {1, 0, 2}, 2, 0.0f, 3 + 6},
        {"level 3", {0, 1, 2}, 3, 0.0f, 21 + 7},
        {"a level above 8 is taken as 8", {0, 1, 2}, 40, 0.0f, 254 * 255 / 2 + 255},
        {"level 0 scatters nothing", {0, 1, 2}, 0, 0.0f, 0},
        {"edges shorter than the limit: nothing, not even on edges", {1, 0, 2}, 4, 2.5f, 0},
        // q = 4 > 1: one halving reaches 1, level 1.
        {"the edge limit picks the level", {1, 0, 2}, 4, 1.0f, 2},
        {"a triangle past the vertices is skipped", {0, 1, 9}, 2, 0.0f, 0},
    };
    for (const Case& c : cases) {
        MeshKit mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, std::vector<Vec3>(3, Vec3{0, 0, 1}), c.indices,
                     {{0, 3}});
        shape.maxLevel = c.level;
        shape.maxEdgeLength = c.maxEdge;
        Run(mesh);
        EXPECT_EQ(PointCount(), c.points) << c.name;
        EXPECT_LE(shape.maxLevel, 8) << c.name;
    }
}

TEST_F(Scatter, LevelOneGivesEdgeMidpointsAndASharedEdgeIsEmittedOnce) {
    Shape::NoiseTable.fill(0.0f);
    shape.maxLevel = 1;
    // (2, 1, 0): corner 0 is vertex 2, corner 1 vertex 1, corner 2 vertex 0; edges 2->1 (1 < 2) and
    // 1->0 (0 < 1) are this triangle's, 2->0 is not.
    MeshKit one({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, std::vector<Vec3>(3, Vec3{0, 0, 1}), {2, 1, 0}, {{0, 3}});
    one.SetValues({0x11, 0x22, 0x33});
    Run(one);
    ASSERT_EQ(work.groupCount, 2u);
    const Geo::ScatterPoint& a = work.groups[0].points[0];
    const Geo::ScatterPoint& b = work.groups[1].points[0];
    EXPECT_EQ(a.position.x, 1.0f);
    EXPECT_EQ(a.position.y, 1.0f);
    EXPECT_EQ(a.value, 0x33u) << "the edge from corner 0 takes corner 0's value";
    EXPECT_EQ(b.position.x, 1.0f);
    EXPECT_EQ(b.position.y, 0.0f);
    EXPECT_EQ(b.value, 0x22u) << "the edge from corner 1 takes corner 1's value";

    // A quad of two triangles sharing the diagonal 0-2: its midpoint appears once.
    shape.maxLevel = 2;
    MeshKit quad = MeshKit::Quad(1.0f);
    Run(quad);
    int onDiagonal = 0;
    for (const Geo::ScatterGroup& g : work.Groups())
        for (const Geo::ScatterPoint& p : g.points)
            onDiagonal += std::fabs(p.position.x - p.position.y) < 1e-6f ? 1 : 0;
    EXPECT_EQ(onDiagonal, 3) << "three points along the shared edge at level 2";
    // Interior 3 + 3 and one own edge each: 0->2 in (0, 1, 2), 0->3 in (0, 2, 3).
    EXPECT_EQ(PointCount(), 6u + 6u);
}

TEST_F(Scatter, FullBatchesAreDealtIntoGroupsAndTheLastPointWrapsTheNoiseTable) {
    // Level 5 on one triangle: 465 interior points and 31 on its one own edge: 496 points, one full
    // batch then 240.
    MeshKit mesh({{0, 0, 0}, {32, 0, 0}, {0, 32, 0}}, std::vector<Vec3>(3, Vec3{0, 0, 1}), {0, 1, 2},
                 {{0, 3}});
    shape.maxLevel = 5;
    shape.jitter = 1.0f;
    shape.groups[2].shrink = 0.5f;
    Shape::NoiseTable.fill(0.0f);
    Run(mesh);
    const std::vector<Geo::ScatterPoint> plain(work.groups[3].points);
    ASSERT_EQ(work.groupCount, 8u);
    for (std::size_t g = 0; g < 8; ++g) {
        EXPECT_EQ(work.groups[g].index, g % 4) << g;
        EXPECT_EQ(work.groups[g].points.size(), g < 4 ? 64u : 60u) << g;
    }

    Shape::NoiseTable[0] = 0.25f;
    Shape::NoiseTable[5] = -0.5f;
    Run(mesh);
    // Point 255 of the first batch is the last of group 3: its second factor is entry 0 (step 2 is (0, 1)).
    const Geo::ScatterPoint& last = work.groups[3].points[63];
    EXPECT_EQ(last.position.x, plain[63].position.x);
    EXPECT_EQ(last.position.y, plain[63].position.y + 0.25f);
    // Point 0 takes entry 0 for its first factor (step 1 is (1, 0)).
    EXPECT_EQ(work.groups[0].points[0].position.x, 1.25f);
    // Size factors: upper bits from 1 - noise[j / 4] * shrink, lower bits j + vertex count.
    float shrunk = static_cast<float>(1.0 - (-0.5) * 0.5);
    std::uint32_t want = 0;
    std::memcpy(&want, &shrunk, 4);
    want = (want & 0xFFFF0000u) | (22u + 3u);
    std::uint32_t got = 0;
    std::memcpy(&got, &work.groups[2].points[5].sizeFactor, 4); // j = 2 + 4 * 5 = 22, noise[5]
    EXPECT_EQ(got, want);
    std::memcpy(&got, &work.groups[0].points[1].sizeFactor, 4); // j = 4: shrink 0 gives 1.0
    EXPECT_EQ(got, 0x3F800000u | (4u + 3u));

    shape.pathMode = 1; // no network: the path stays empty and lifts nothing
    Run(mesh);
    ASSERT_EQ(work.groupCount, 7u);
    for (std::size_t g = 4; g < 7; ++g)
        EXPECT_NE(work.groups[g].index, 1) << "the last flush of path mode never emits group 1";
    EXPECT_EQ(work.groups[1].index, 1) << "earlier flushes do";
}

TEST(ScatterFade, ClassifyFadeByLevelScaleModeAndPass) {
    const struct Case {
        std::uint32_t level;
        float scale;
        std::uint8_t mode;
        bool pass;
        int result;
    } cases[] = {
        {64, 0.7f, 1, true, 0},   {64, 1.0f, 1, true, 2},  {64, 1.0f, 1, false, 1},
        {64, 1.0f, 0, true, 0},   {64, 1.0f, 0, false, 2}, {255, 0.1f, 0, false, 0},
        {255, 1.0f, 0, false, 2}, {46, 1.0f, 0, false, 2}, {45, 1.0f, 0, false, 0},
    };
    for (const Case& c : cases) {
        Shape::Parameters p;
        p.fadeScale = c.scale;
        p.mode = c.mode;
        EXPECT_EQ(Geo::ClassifyFade(p, c.level, c.pass), c.result)
            << c.level << " " << c.scale << " " << int(c.mode) << " " << c.pass;
    }
}

TEST(ScatterBillboards, QuadCornersFollowTheViewColumns) {
    Engine::Math::Transform::Value view = Identity;
    // Columns: R = (0, 1, 0), U = (0, 0, 1).
    view.m[0][0] = 0;
    view.m[1][0] = 1;
    view.m[1][1] = 0;
    view.m[2][1] = 1;
    view.m[2][2] = 0;
    view.m[0][2] = 1;
    Geo::ScatterPoint p{{1, 2, 3}, 0, 2.0f};
    const auto quad = Geo::MakeBillboardQuad(p, view, 0.5, 3.0f, 0xABCDEF01u);
    const Vec3 want[4] = {{1, 2 + 3, 3 - 1}, {1, 2 - 3, 3 - 1}, {1, 2 - 3, 3 + 1}, {1, 2 + 3, 3 + 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].position.x, want[i].x) << i;
        EXPECT_EQ(quad[i].position.y, want[i].y) << i;
        EXPECT_EQ(quad[i].position.z, want[i].z) << i;
        EXPECT_EQ(quad[i].u, uv[i][0]) << i;
        EXPECT_EQ(quad[i].v, uv[i][1]) << i;
        EXPECT_EQ(quad[i].colour, 0xABCDEF01u) << i;
    }
}

// An object with a visual whose material tree is a list of two materials and a light.
class ScatterBatches : public Scatter {
protected:
    ScatterBatches() {
        first.layers.resize(2);
        first.layers[1].layerFlags = 0xFFFFFFFFu;
        second.layers.resize(1);
        list.children = {&first, &second, &light};
        visual.materialTree = &list;
        object.visual = &visual;
    }
    ~ScatterBatches() override { object.visual = nullptr; }

    Engine::Render::Material first, second;
    Engine::Resource::LightNode light;
    Engine::Resource::ListNode list;
    Engine::Render::ObjectVisual visual;
    vur::ziz::GameObject object;
};

TEST_F(ScatterBatches, EachGroupBecomesABatchWithItsMaterialSizeAndIndices) {
    Shape::NoiseTable.fill(0.0f);
    MeshKit mesh = MeshKit::Grid(4, 4);
    mesh.SetValues(std::vector<std::uint32_t>(25, 0x80FF0000u));
    shape.maxLevel = 2;
    shape.billboardSize = 0.1f;
    shape.groups[0] = {9, 2.0f, 0.0f, 1.0f}; // a slot past the list takes its last entry: the light
    shape.groups[1] = {1, 1.0f, 0.0f, 2.0f};
    shape.groups[2] = {0, 1.0f, 0.0f, 1.0f};
    shape.groups[3] = {1, 1.0f, 0.0f, 1.0f};
    const auto batches = Geo::GenerateEffectGeometry(object, shape, Geo::ScatterMesh::Of(mesh.Mesh()),
                                                     Identity, NoFlags, Vec3{}, 32, work);
    // Not a material: group 0 is skipped in every flush.
    ASSERT_EQ(batches.size(),
              3 * (work.groupCount / 4) + (work.groupCount % 4 > 1 ? work.groupCount % 4 - 1 : 0));
    ASSERT_GE(batches.size(), 3u);
    EXPECT_EQ(batches[0].material, &second);
    EXPECT_EQ(batches[1].material, &first);
    EXPECT_EQ(batches[2].material, &second);
    const Geo::ScatterGroup& group1 = work.groups[1];
    const auto& g = batches[0].geometry;
    ASSERT_EQ(g.VertexCount(), 4 * group1.points.size());
    ASSERT_EQ(g.indices.size(), 6 * group1.points.size());
    EXPECT_EQ(g.colours[5], 0x80FF0000u);
    const std::uint16_t second_[6] = {4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g.indices[6 + i], second_[i]);
    // Fade level 32 at scale 1: m = 0.5, w = 0.25; size 0.1 x 1 x 0.25 = 0.025, aspect 2: first corner
    // P + f (R 0.05 - U 0.025), the size factor's upper bits 1.0.
    float f = group1.points[0].sizeFactor;
    const Vec3& p = group1.points[0].position;
    EXPECT_FLOAT_EQ(g.positions[0], p.x + f * 0.05f);
    EXPECT_FLOAT_EQ(g.positions[1], p.y - f * 0.025f);
    EXPECT_TRUE(f > 0.99f && f < 1.01f);

    Shape::Parameters none = shape;
    object.visual = nullptr;
    EXPECT_TRUE(Geo::GenerateEffectGeometry(object, none, Geo::ScatterMesh::Of(mesh.Mesh()), Identity,
                                            NoFlags, Vec3{}, 255, work)
                    .empty());
}

TEST_F(ScatterBatches, PathModeSetsTheMaterialFadeFromTheViewDepthAxis) {
    shape.pathMode = 1;
    shape.materialFadeNear = 0.0f;
    shape.materialFadeFar = 1.0f;
    Engine::Math::Transform::Value view = Identity;
    view.m[2][2] = -0.5f;
    Geo::ApplyFadeToMaterials(shape, &list, view, Engine::Math::Transform::Flags{0, 1, 0});
    EXPECT_EQ(first.layers[0].layerFlags, 15u << 11);
    EXPECT_EQ(first.layers[1].layerFlags, 0xFFFF07FFu | (15u << 11));
    EXPECT_EQ(second.layers[0].layerFlags, 15u << 11);
    Geo::ApplyFadeToMaterials(shape, &first, view, NoFlags); // no rotation: z = 1
    EXPECT_EQ(first.layers[0].layerFlags, 31u << 11);
}

TEST_F(Scatter, PathHeightIsTheMeanOfSegmentProjectionsOrTheNearestPoint) {
    shape.pathMode = 1;
    shape.runWord = 1; // built
    shape.pathPoints = std::vector<Vec3>{{0, 0, 1}, {10, 0, 3}, {10, 10, 3}};
    const float s = 1.0f / std::sqrt(104.0f);
    shape.pathDirections = {{10 * s, 0, 2 * s}, {0, 1, 0}};
    const struct Case {
        Vec3 point;
        float z;
    } cases[] = {
        {{5, -3, 0}, 1.0f + 2.0f * 48.0f / 104.0f},                // projects onto segment 0 only
        {{9, 1, 0}, (1.0f + 2.0f * 88.0f / 104.0f + 3.0f) / 2.0f}, // onto both: their mean
        {{-4, -4, 9}, 1.0f}, // before the path: the nearest point is the first
        {{20, 20, 0}, 3.0f}, // past the end: the last
    };
    for (const Case& c : cases) {
        Vec3 x = c.point;
        Geo::PathHeightAt(shape, x);
        EXPECT_NEAR(x.z, c.z, 1e-5f) << c.point.x << " " << c.point.y;
    }

    // A wave of amplitude 0 lifts every corner to the path height plus the shell offset.
    shape.shellOffset = 0.5f;
    Engine::Math::Transform::Value moved = Identity;
    moved.m[3][0] = 1.0f;
    Vec3 corners[3] = {{3, -1, 7}, {4, -1, 7}, {3, 0, 7}};
    Geo::ApplyPathWave(shape, corners, moved, Engine::Math::Transform::Flags{1, 0, 0});
    for (const Vec3& c : corners)
        EXPECT_NEAR(c.z, 1.0f + 2.0f * (130.0f / 3.0f + 12.0f) / 104.0f + 0.5f, 1e-5f);
    EXPECT_EQ(corners[1].x, 4.0f) << "brought back into the object's space";

    Shape::Parameters unbuilt;
    unbuilt.pathMode = 1;
    Geo::BuildPathPolyline(unbuilt); // key 0 names no network
    EXPECT_TRUE(unbuilt.pathPoints.has_value());
    EXPECT_TRUE(unbuilt.pathPoints->empty());
    EXPECT_EQ(unbuilt.runWord & 1u, 1u);
    Vec3 y{1, 1, 9};
    Geo::PathHeightAt(unbuilt, y);
    EXPECT_EQ(y.z, 9.0f) << "no path, no change";
}

TEST_F(ScatterBatches, TheScatterPictureShowsTheBillboardsOverTheGrid) {
    Shape::NoiseTable.fill(0.0f);
    for (std::size_t i = 0; i < Shape::NoiseCount; ++i)
        Shape::NoiseTable[i] = static_cast<float>((i * 37) % 256) / 256.0f - 0.5f;
    MeshKit mesh = MeshKit::Grid(3, 3);
    shape.maxLevel = 2;
    shape.jitter = 0.6f;
    shape.billboardSize = 0.08f;
    list.children = {&first};
    const auto batches = Geo::GenerateEffectGeometry(object, shape, Geo::ScatterMesh::Of(mesh.Mesh()),
                                                     Identity, NoFlags, Vec3{}, 64, work);
    ASSERT_FALSE(batches.empty());
    TestImage image(400, 400);
    auto at = [](float v) { return 20.0f + v * 120.0f; };
    const std::uint32_t colours[4] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu, 0xFFFFFF40u};
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const auto& g = batches[b].geometry;
        for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const std::size_t i = g.indices[t + e], j = g.indices[t + (e + 1) % 3];
                image.Line(at(g.positions[3 * i]), at(g.positions[3 * i + 1]), at(g.positions[3 * j]),
                           at(g.positions[3 * j + 1]), colours[work.groups[b].index]);
            }
    }
    EXPECT_TRUE(std::filesystem::exists(image.Write("effect-scatter")));
}

} // namespace
