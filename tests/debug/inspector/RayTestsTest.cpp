// The inspector's ray tests: boxes in their own axes, triangles, spheres, upright cylinders with their caps,
// and an object's mesh in its own space with its bad elements and triangles skipped.
#include "debug/inspector/RayTests.h"

#include "core/math/Transform.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

#include "InspectorFixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Engine::Math::Vec3;

constexpr float Far = std::numeric_limits<float>::infinity();

Debug::BoxCorners AxisBox(const Vec3& low, const Vec3& high) {
    Debug::BoxCorners box;
    for (int i = 0; i < 8; ++i)
        box[i] = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
    return box;
}

TEST(RayTests, BoxesAreHitWhereTheRayEntersOrFromInsideWhereItLeaves) {
    const Debug::BoxCorners box = AxisBox({0, 0, 0}, {1, 2, 3});
    struct Case {
        Vec3 origin;
        Vec3 direction;
        bool hit;
        float distance;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {{-1, 1, 1}, {1, 0, 0}, true, 1},                // through the x faces
        {{0.5f, 1, 5}, {0, 0, -1}, true, 2},             // from above
        {{0.5f, 1, 1}, {1, 0, 0}, true, 0.5f},           // from inside: its exit
        {{2, 1, 1}, {1, 0, 0}, false, 0},                // pointing away
        {{-1, 3, 1}, {1, 0, 0}, false, 0},               // parallel, beside it
        {{-1, 2.00005f, 1}, {1, 0, 0}, true, 1},         // parallel, within the tolerance of its side
        {{-1, -1, 1}, {s, s, 0}, true, std::sqrt(2.0f)}, // across an edge
        {{-1, -2.5f, 1}, {s, s, 0}, false, 0},           // past the corner
    };
    for (const Case& c : cases) {
        float distance = -1;
        EXPECT_EQ(Debug::RayHitsBox({c.origin, c.direction}, box, distance), c.hit)
            << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        if (c.hit)
            EXPECT_NEAR(distance, c.distance, 1e-5f);
    }
    // An oriented box: the unit cube turned a quarter about z and moved to (5, 0, 0); its corner 0 at (5, 0,
    // 0), its x edge along +y, its y edge along -x.
    Debug::BoxCorners turned;
    for (int i = 0; i < 8; ++i)
        turned[i] = {5.0f - ((i & 2) ? 1.0f : 0.0f), (i & 1) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f};
    float distance = 0;
    ASSERT_TRUE(Debug::RayHitsBox({{0, 0.5f, 0.5f}, {1, 0, 0}}, turned, distance));
    EXPECT_NEAR(distance, 4, 1e-5f);
    EXPECT_FALSE(Debug::RayHitsBox({{0, 1.5f, 0.5f}, {1, 0, 0}}, turned, distance));
}

TEST(RayTests, TrianglesAreHitInsideTheirEdgesAndOnlyCloserThanTheBest) {
    const float a[3] = {0, 0, 0};
    const float b[3] = {1, 0, 0};
    const float c[3] = {0, 1, 0};
    float distance = Far;
    EXPECT_TRUE(Debug::RayHitsTriangle({{0.25f, 0.25f, 2}, {0, 0, -1}}, a, b, c, distance));
    EXPECT_FLOAT_EQ(distance, 2);
    distance = Far;
    EXPECT_TRUE(Debug::RayHitsTriangle({{0.25f, 0.25f, -3}, {0, 0, 1}}, a, b, c, distance)) << "its back";
    EXPECT_FLOAT_EQ(distance, 3);
    distance = 1.5f;
    EXPECT_FALSE(Debug::RayHitsTriangle({{0.25f, 0.25f, 2}, {0, 0, -1}}, a, b, c, distance)) << "not closer";
    EXPECT_FLOAT_EQ(distance, 1.5f);
    distance = Far;
    EXPECT_FALSE(Debug::RayHitsTriangle({{0.75f, 0.75f, 2}, {0, 0, -1}}, a, b, c, distance)) << "outside";
    EXPECT_FALSE(Debug::RayHitsTriangle({{0.25f, 0.25f, 2}, {0, 0, 1}}, a, b, c, distance)) << "behind";
    EXPECT_FALSE(Debug::RayHitsTriangle({{-1, 0.25f, 0}, {1, 0, 0}}, a, b, c, distance)) << "in its plane";
    EXPECT_FALSE(Debug::RayHitsTriangle({{-1, -1, 2}, {0, 0, -1}}, a, b, c, distance));
    EXPECT_EQ(distance, Far);
}

TEST(RayTests, SpheresAndCylindersAreHitExactly) {
    float distance = 0;
    EXPECT_TRUE(Debug::RayHitsSphere({{0, 0, 0}, {0, 1, 0}}, {0, 5, 0}, 1, distance));
    EXPECT_FLOAT_EQ(distance, 4);
    EXPECT_TRUE(Debug::RayHitsSphere({{0, 5, 0}, {0, 1, 0}}, {0, 5, 0}, 1, distance)) << "from inside";
    EXPECT_FLOAT_EQ(distance, 1);
    EXPECT_FALSE(Debug::RayHitsSphere({{0, 0, 0}, {0, -1, 0}}, {0, 5, 0}, 1, distance));
    EXPECT_FALSE(Debug::RayHitsSphere({{1.5f, 0, 0}, {0, 1, 0}}, {0, 5, 0}, 1, distance));

    struct Case {
        Vec3 origin;
        Vec3 direction;
        bool hit;
        float distance;
    };
    const float s = std::sqrt(0.5f);
    // Radius 1, half-height 2 around (0, 5, 0).
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, true, 4},                // its side
        {{0, 5, 10}, {0, 0, -1}, true, 8},              // its top cap
        {{0.5f, 5, -7}, {0, 0, 1}, true, 5},            // its bottom cap
        {{0, 0, 2.5f}, {0, 1, 0}, false, 0},            // above it
        {{0, 0, 1.99f}, {0, 1, 0}, true, 4},            // along the side just below the cap
        {{0, 5, 0}, {1, 0, 0}, true, 1},                // from inside: its exit
        {{1.5f, 5, 10}, {0, 0, -1}, false, 0},          // beside the caps
        {{0, 5, 3}, {0, s, -s}, true, std::sqrt(2.0f)}, // through the cap at z = 2, on its rim
    };
    for (const Case& c : cases) {
        distance = -1;
        EXPECT_EQ(Debug::RayHitsCylinder({c.origin, c.direction}, {0, 5, 0}, 1, 2, distance), c.hit)
            << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        if (c.hit)
            EXPECT_NEAR(distance, c.distance, 1e-5f);
    }
}

class MeshRayTest : public InspectorTest {};

TEST_F(MeshRayTest, MeshesAreTestedInTheObjectsOwnSpace) {
    // The quad stands upright at (0, 0, 0) facing -y, scaled by 2 along its own x: world x from -2 to 2.
    MeshObjectKit& quad = kit.Geometry({0, 0, 0});
    Engine::Math::Transform::SetScale(quad.Object().worldTransform.matrix, quad.Object().worldTransform.flags,
                                      {2, 1, 1});
    const Engine::Resource::MeshRecord& mesh = quad.Mesh();
    float best = Far;
    EXPECT_TRUE(Debug::RayHitsMesh({{1.5f, -10, 0.5f}, {0, 1, 0}}, quad.Object(), mesh, best));
    EXPECT_NEAR(best, 10, 1e-4f) << "the distance is the world's";
    best = Far;
    EXPECT_FALSE(Debug::RayHitsMesh({{2.5f, -10, 0.5f}, {0, 1, 0}}, quad.Object(), mesh, best));
    EXPECT_FALSE(Debug::RayHitsMesh({{0, -10, 1.5f}, {0, 1, 0}}, quad.Object(), mesh, best));
    best = 5;
    EXPECT_FALSE(Debug::RayHitsMesh({{0, -10, 0}, {0, 1, 0}}, quad.Object(), mesh, best)) << "not closer";
}

TEST_F(MeshRayTest, BadIndicesSkinsAndUnusableMaterialsAreNotHit) {
    MeshObjectKit& quad = kit.Geometry({0, 0, 0}, "Quad");
    Engine::Resource::MeshRecord& mesh = quad.Mesh();
    const Debug::Ray lowerRight{{0.5f, -10, -0.5f}, {0, 1, 0}}; // the first triangle (0, 1, 2)
    const Debug::Ray upperLeft{{-0.5f, -10, 0.5f}, {0, 1, 0}};  // the second (0, 2, 3)
    float best = Far;
    ASSERT_TRUE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    best = Far;
    ASSERT_TRUE(Debug::RayHitsMesh(upperLeft, quad.Object(), mesh, best));
    // An index past the vertex count skips its triangle only.
    mesh.positionIndices[1] = 4;
    best = Far;
    EXPECT_FALSE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    EXPECT_TRUE(Debug::RayHitsMesh(upperLeft, quad.Object(), mesh, best));
    mesh.positionIndices[1] = 1;
    // An element reaching past the index buffer is skipped.
    mesh.elements = {{0, 0, 3}, {0, 3, 6}};
    best = Far;
    EXPECT_TRUE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    EXPECT_FALSE(Debug::RayHitsMesh(upperLeft, quad.Object(), mesh, best));
    // A declared vertex count below the positions' bounds the indices.
    mesh.elements = {{0, 0, 6}};
    mesh.vertexCount = 3;
    best = Far;
    EXPECT_TRUE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    EXPECT_FALSE(Debug::RayHitsMesh(upperLeft, quad.Object(), mesh, best));
    mesh.vertexCount = 4;
    // Replacement buffers take the place of the mesh's own: one triangle of the upper left.
    InspectorWorldKit::Replace(mesh, {-1, -1, 0, 1, 1, 0, -1, 1, 0}, {0, 1, 2}, {{0, 0, 3}});
    best = Far;
    EXPECT_FALSE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    EXPECT_TRUE(Debug::RayHitsMesh(upperLeft, quad.Object(), mesh, best));
    mesh.optimizedGeometry.reset();
    // An unusable material, a skin or no material set: nothing.
    quad.Material().layers[0].textureKey = MissingTextureKey;
    best = Far;
    EXPECT_FALSE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    quad.Material().layers[0].textureKey = FoundTextureKey;
    InspectorWorldKit::Skin(mesh, 1);
    EXPECT_FALSE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
    mesh.bones.reset();
    quad.UseNoMaterial();
    EXPECT_FALSE(Debug::RayHitsMesh(lowerRight, quad.Object(), mesh, best));
}

// The mesh test takes its triangles several at a time; each must give what the one-triangle test gives
// in the mesh's order: the same hits and the same nearest distance to the bit, over tails of every length,
// elements starting anywhere, indices past the vertex count in any place, and edge values.
TEST_F(MeshRayTest, TrianglesTakenTogetherGiveTheOneTriangleTestsNearestHitToTheBit) {
    MeshObjectKit& quad = kit.Geometry({0, 0, 0});
    vur::ziz::GameObject& object = quad.Object();
    Engine::Resource::MeshRecord& mesh = quad.Mesh();
    std::mt19937 random(137);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    const float specials[] = {
        0.0f, -0.0f, 1e-40f, -1e-40f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
        Far,  1.0f,  -1.0f};
    constexpr int VertexCount = 64;
    mesh.positions.clear();
    for (int n = 0; n < 3 * (VertexCount + 8); ++n)
        mesh.positions.push_back(random() % 11 == 0 ? specials[random() % std::size(specials)]
                                                    : coordinate(random));
    // A triangle across the rays along +y (the object turns its x-y plane upright), at y = -5 in front of
    // the others, whose edges and corner they meet exactly.
    const float flat[] = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    std::copy(flat, flat + 9, mesh.positions.begin());
    mesh.vertexCount = VertexCount; // the 8 vertices past it are there but out of bounds
    mesh.positionIndices.clear();
    for (int n = 0; n < 3 * 103; ++n) {
        const int roll = static_cast<int>(random() % 40);
        mesh.positionIndices.push_back(static_cast<std::uint16_t>(roll == 0   ? VertexCount + random() % 8
                                                                  : roll == 1 ? 65535
                                                                              : random() % VertexCount));
    }
    for (int n = 0; n < 9; ++n) // the flat triangle, three times in a row, lanes 0-2 of a group
        mesh.positionIndices[36 + n] = static_cast<std::uint16_t>(n % 3);
    const std::vector<std::vector<Engine::Resource::MeshElement>> layouts = {
        {{0, 0, 309}},                            // 25 groups of four and a tail of three
        {{0, 0, 15}, {0, 15, 294}},               // five triangles, then groups from an odd place
        {{0, 0, 6}, {0, 6, 3}, {0, 9, 300}},      // tails of two and one
        {{0, 0, 12}, {0, 12, 297}, {0, 300, 99}}, // the last element past the index buffer
    };
    std::vector<Debug::Ray> rays;
    for (int n = 0; n < 60; ++n)
        rays.push_back({{coordinate(random), -10, coordinate(random)}, {0, 1, 0}});
    rays.push_back({{0, -10, 0}, {0, 1, 0}});        // the flat triangle's corner
    rays.push_back({{0.5f, -10, 0.5f}, {0, 1, 0}});  // its long edge
    rays.push_back({{0.25f, -10, 0}, {0, 1, 0}});    // its bottom edge
    rays.push_back({{0.25f, -5, 0.25f}, {0, 1, 0}}); // from its face: a distance of 0
    rays.push_back({{0.25f, -4, 0.25f}, {0, 1, 0}}); // past it: behind the origin
    rays.push_back({{-3, 0.5f, 0.1f}, {1, 0.01f, 0.02f}});
    const auto bits = [](float value) {
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    };
    int hits = 0;
    for (const auto& layout : layouts) {
        mesh.elements = layout;
        for (const Debug::Ray& ray : rays)
            for (const float start : {Far, 10.0f, 0.0f}) {
                // The ray in the object's space as the mesh test carries it.
                Engine::Math::Transform::Value inverse{};
                Engine::Math::Transform::Flags inverseFlags;
                Engine::Math::Transform::Invert(object.worldTransform.matrix, object.worldTransform.flags,
                                                inverse, inverseFlags);
                Debug::Ray local;
                Vec3 ahead;
                Engine::Math::Transform::TransformPoint(local.origin, inverse, inverseFlags, ray.origin);
                Engine::Math::Transform::TransformPoint(ahead, inverse, inverseFlags,
                                                        ray.origin + ray.direction);
                local.direction = ahead - local.origin;
                float expected = start;
                bool expectedHit = false;
                for (const Engine::Resource::MeshElement& element : layout) {
                    if (element.firstIndex + element.indexCount > mesh.positionIndices.size())
                        continue;
                    for (std::uint32_t i = element.firstIndex;
                         i + 3 <= element.firstIndex + element.indexCount; i += 3) {
                        const std::uint16_t* corner = &mesh.positionIndices[i];
                        if (corner[0] >= VertexCount || corner[1] >= VertexCount || corner[2] >= VertexCount)
                            continue;
                        expectedHit |= Debug::RayHitsTriangle(local, &mesh.positions[3 * corner[0]],
                                                              &mesh.positions[3 * corner[1]],
                                                              &mesh.positions[3 * corner[2]], expected);
                    }
                }
                float best = start;
                ASSERT_EQ(Debug::RayHitsMesh(ray, object, mesh, best), expectedHit)
                    << ray.origin.x << " " << ray.origin.z << " from " << start;
                ASSERT_EQ(bits(best), bits(expected))
                    << ray.origin.x << " " << ray.origin.z << " from " << start;
                hits += expectedHit;
            }
    }
    EXPECT_GT(hits, 100) << "the rays should meet many triangles";
}

} // namespace
