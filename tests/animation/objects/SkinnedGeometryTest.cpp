// Skinned meshes deformed on the processor in both mesh forms, compared with hand-computed vertices.
#include "animation/objects/SkinnedGeometry.h"
#include "resources/GraphicObjects.h"
#include "support/InterpolationKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

using namespace Karnwick::Testing;
using vur::ziz::GameObject;
namespace S = Engine::Animation::Skinning;
namespace R = Engine::Resource;

constexpr std::uint32_t WeightOne = 0x3F800000; // 1.0f, vertex 0

R::BoneTable::Bone Bone(std::uint16_t id, std::vector<std::uint32_t> words) {
    R::BoneTable::Bone bone;
    bone.id = id;
    bone.words = std::move(words);
    return bone;
}

// Two vertices at (0, 0, 0) and (0, 1, 0); the bone source's bone i sits at (i, 0, 0).
struct SkinnedMesh {
    R::MeshRecord mesh;
    SkinnedMesh() {
        mesh.vertexCount = 2;
        mesh.positions = {0, 0, 0, 0, 1, 0};
        mesh.normals = {0, 0, 1, 0, 0, 1};
        mesh.bones = std::make_unique<R::BoneTable>();
        // Bone 1 moves vertex 0; an entry without influences; bone 1 again moves vertex 1 (the weight's low
        // bits are the vertex, so the weight is a hair above 1).
        mesh.bones->bones = {Bone(1, {WeightOne}), Bone(0, {}), Bone(1, {WeightOne | 1})};
    }
};

// Bones with rotation, translation (up to 5 away) and, every other one, scale, their elements drawn by unit.
template <class Unit> void AddRandomBones(S::Geometry& skinned, int count, Unit& unit) {
    for (int b = 0; b < count; ++b) {
        Engine::Math::Transform::Value bone = Engine::Math::Transform::Value::Identity();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                bone.m[r][c] = unit() * (r == 3 ? 5.0f : 1.0f);
        skinned.boneMatrices.push_back(bone);
        skinned.boneFlags.push_back({1, 1, static_cast<std::uint8_t>(b % 2)});
    }
}

// The skinned positions, bit for bit, are the sums of the slots that count (a bone's row of three and a
// weight that is not 0) in slot order, worked out one vertex at a time; a vertex no slot counts for keeps
// its source.
void ExpectSlotBySlotSums(const S::Geometry& skinned, const vur::ziz::GaoMesh::OptimizedGeometry& g,
                          const std::vector<float>& source) {
    const std::size_t bones = skinned.boneMatrices.size();
    ASSERT_EQ(skinned.positions.size(), 3 * static_cast<std::size_t>(g.vertexCount));
    for (std::uint32_t v = 0; v < g.vertexCount; ++v) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        bool moved = false;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = g.streams.skinIndices[4 * v + k];
            const float w = g.streams.skinWeights[3 * v + k];
            if (index >= 0x8000 || index % 3 != 0 || index / 3 >= bones || w == 0.0f)
                continue;
            moved = true;
            float rows[4][4];
            S::BoneMatrixRows(rows, skinned.boneMatrices[index / 3], skinned.boneFlags[index / 3]);
            const float* p = &source[3 * v];
            for (int c = 0; c < 3; ++c)
                sum[c] += w * (p[0] * rows[0][c] + p[1] * rows[1][c] + p[2] * rows[2][c] + rows[3][c]);
        }
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(skinned.positions[3 * v + c]),
                      std::bit_cast<std::uint32_t>(moved ? sum[c] : source[3 * v + c]))
                << "vertex " << v << " component " << c;
    }
}

class SkinnedGeometry : public ::testing::Test {
protected:
    WorldBuilder world_;
    InterpolationKit kit_{world_};
};

TEST_F(SkinnedGeometry,
       TheOlderFormAddsEachBonesWeightedVerticesAndKeepsAnIdentityForABoneWithoutInfluences) {
    GameObject& object = kit_.BoneSource(2);
    SkinnedMesh m;
    const auto geometry = S::BuildGeometry(object, m.mesh, nullptr, m.mesh.positions.data(), 2, nullptr,
                                           S::OutputMode::WithNormals, nullptr);
    ASSERT_TRUE(geometry);
    EXPECT_FALSE(geometry->optimised);
    ASSERT_EQ(geometry->boneMatrices.size(), 3u);
    EXPECT_FLOAT_EQ(geometry->boneMatrices[0].m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(geometry->boneMatrices[1].m[3][0], 0.0f) << "identity";
    EXPECT_FLOAT_EQ(geometry->boneMatrices[1].m[0][0], 1.0f) << "identity";
    const float w = std::bit_cast<float>(WeightOne | 1);
    const std::vector<float> expected = {1, 0, 0, w, w, 0};
    ASSERT_EQ(geometry->positions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(geometry->positions[i], expected[i]) << i;
    EXPECT_EQ(geometry->normals.size(), 6u) << "no triangle: zero normals";

    EXPECT_EQ(S::DeformedPositions(object, m.mesh), geometry->positions);
    m.mesh.positions.pop_back();
    EXPECT_TRUE(S::DeformedPositions(object, m.mesh).empty()) << "positions short of the vertex count";
}

TEST_F(SkinnedGeometry, NothingIsBuiltWithoutTheSkinnedFlagABoneTableOrMatchingSources) {
    GameObject& object = kit_.BoneSource(2);
    SkinnedMesh m;
    object.flagWord &= ~vur::ziz::ObjectFlags::Children;
    EXPECT_FALSE(S::BuildGeometry(object, m.mesh, nullptr, m.mesh.positions.data(), 2, nullptr,
                                  S::OutputMode::Positions, nullptr));
    object.flagWord |= vur::ziz::ObjectFlags::Children;
    EXPECT_FALSE(S::BuildGeometry(object, m.mesh, nullptr, m.mesh.positions.data(), 3, nullptr,
                                  S::OutputMode::Positions, nullptr))
        << "a source of another vertex count";
    m.mesh.bones.reset();
    EXPECT_FALSE(S::BuildGeometry(object, m.mesh, nullptr, m.mesh.positions.data(), 2, nullptr,
                                  S::OutputMode::Positions, nullptr));
}

TEST_F(SkinnedGeometry, TheOptimisedFormSkipsBadSlotsAndFallsBackForAnotherKindOrShortIndices) {
    GameObject& object = kit_.BoneSource(2);
    SkinnedMesh m;
    vur::ziz::GaoMesh::OptimizedGeometry g;
    g.vertexFormat = 3;
    g.vertexCount = 2;
    // Vertex 0: bone 0 (index 0) with weight 1, index 4 (not a row of three) and a weight of 0 ignored.
    // Vertex 1: every slot ignored, so it keeps its source position.
    g.streams.skinIndices = {0, 4, 3, 0, 0, 0xFFFF, 4, 0};
    g.streams.skinWeights = {1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f};
    const struct {
        const char* what;
        std::uint32_t format;
        std::size_t indices;
        bool optimised;
    } cases[] = {{"kind 3", 3, 8, true},
                 {"kind 7", 7, 8, true},
                 {"kind 5", 5, 8, false},
                 {"4N - 4 indices", 3, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vur::ziz::GaoMesh::OptimizedGeometry form = g;
        form.vertexFormat = c.format;
        form.streams.skinIndices.resize(c.indices);
        const auto geometry = S::BuildGeometry(object, m.mesh, &form, m.mesh.positions.data(), 2, nullptr,
                                               S::OutputMode::Positions, nullptr);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->optimised, c.optimised);
        if (!c.optimised)
            continue;
        const std::vector<float> expected = {1, 0, 0, 0, 1, 0};
        EXPECT_EQ(geometry->positions, expected);
    }
    const auto matrices = S::BuildGeometry(object, m.mesh, &g, m.mesh.positions.data(), 2, nullptr,
                                           S::OutputMode::MatricesOnly, nullptr);
    ASSERT_TRUE(matrices);
    EXPECT_TRUE(matrices->matricesOnly);
    EXPECT_TRUE(matrices->positions.empty());
}

TEST_F(SkinnedGeometry, NormalsAndTangentsTurnWithTheirBonesAndAVertexNoSlotMovesKeepsItsSourceValues) {
    // One bone: a quarter turn about z (x to y) and a step of 1 along x.
    S::Geometry skinned;
    Engine::Math::Transform::Value bone = Engine::Math::Transform::Value::Identity();
    bone.m[0][0] = 0, bone.m[0][1] = 1;
    bone.m[1][0] = -1, bone.m[1][1] = 0;
    bone.m[3][0] = 1;
    skinned.boneMatrices = {bone};
    skinned.boneFlags = {{1, 1, 0}};
    vur::ziz::GaoMesh::OptimizedGeometry g;
    g.vertexFormat = 7;
    g.vertexCount = 2;
    // Vertex 0: bone 0 twice at half weight, index 4 ignored. Vertex 1: a weight of 0, index 0xFFFF and
    // index 3 (past the one bone).
    g.streams.skinIndices = {0, 0, 4, 0, 0, 0xFFFF, 3, 0};
    g.streams.skinWeights = {0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f};
    g.streams.normals = {1, 0, 0, 0, 0, 1};
    g.streams.extraVectors = {0, 0, 3, 2, 0, 0};
    const std::vector<float> source = {1, 0, 0, 0, 1, 0};
    skinned.SkinVertices(g, source.data(), true);
    EXPECT_EQ(skinned.positions, (std::vector<float>{1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(skinned.normals, (std::vector<float>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(skinned.tangents, (std::vector<float>{0, 0, 1, 2, 0, 0})) << "normalised when moved, else kept";
    skinned.SkinVertices(g, source.data(), false);
    EXPECT_EQ(skinned.positions, (std::vector<float>{1, 1, 0, 0, 1, 0}));
}

TEST_F(SkinnedGeometry, SkinnedPositionsAreTheSlotBySlotSumOfTheSlotsThatCountBitForBit) {
    // Five bones with rotation, scale and translation; slots with indices that are rows of three, that are
    // not, that lie past the bones or from 0x8000 on, weights of 0 and below 0. The expected positions are
    // summed slot by slot in slot order over the slots that count (a row of three of a bone, a weight that is
    // not 0), and a vertex no slot counts for keeps its source. Meshes of 1 to 4 and of 61 vertices, so
    // vertices are skinned in pairs and alone.
    constexpr int Bones = 5;
    S::Geometry skinned;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const auto unit = [&] { return static_cast<float>(next()) / 32768.0f - 1.0f; };
    AddRandomBones(skinned, Bones, unit);
    const std::uint16_t indexChoices[] = {0, 3, 6, 9, 12, 1, 5, 15, 30, 0x8000, 0xFFFF};
    for (const std::uint32_t n : {1u, 2u, 3u, 4u, 61u}) {
        SCOPED_TRACE(n);
        vur::ziz::GaoMesh::OptimizedGeometry g;
        g.vertexFormat = 7;
        g.vertexCount = n;
        std::vector<float> source;
        for (std::uint32_t v = 0; v < n; ++v) {
            for (int k = 0; k < 3; ++k) {
                source.push_back(unit() * 3.0f);
                g.streams.skinIndices.push_back(indexChoices[next() % std::size(indexChoices)]);
                const std::uint32_t pick = next() % 8;
                g.streams.skinWeights.push_back(pick == 0 ? 0.0f : pick == 1 ? -0.25f : unit());
            }
            g.streams.skinIndices.push_back(0);
        }
        skinned.SkinVertices(g, source.data(), false);
        ExpectSlotBySlotSums(skinned, g, source);
    }
}

TEST_F(SkinnedGeometry, MeshesOfUpToThirtyTwoBonesAndMoreGiveTheSlotBySlotSumsBitForBit) {
    // Meshes of 1 to 33 bones and of 15 to 100 vertices (whole groups of sixteen and what is left after
    // them), every slot drawing any bone's row of three, an index between rows, past the bones or from
    // 0x8000 on, and weights of 0, -0, below 0 or between -1 and 1; positions include -0. Expected: the sum
    // of the slots that count (a bone's row of three and a weight that is not 0) in slot order, or the
    // source for a vertex no slot counts for, worked out one vertex at a time.
    std::uint32_t seed = 977;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 12;
    };
    const auto unit = [&] { return static_cast<float>(next() % 65536) / 32768.0f - 1.0f; };
    struct Case {
        int bones;
        std::uint32_t vertices;
    };
    for (const Case c : {Case{1, 16}, Case{2, 15}, Case{16, 17}, Case{17, 100}, Case{31, 48}, Case{32, 100},
                         Case{33, 100}}) {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, " << c.vertices << " vertices");
        S::Geometry skinned;
        AddRandomBones(skinned, c.bones, unit);
        vur::ziz::GaoMesh::OptimizedGeometry g;
        g.vertexFormat = 3;
        g.vertexCount = c.vertices;
        std::vector<float> source;
        for (std::uint32_t v = 0; v < c.vertices; ++v) {
            for (int k = 0; k < 3; ++k) {
                source.push_back(next() % 16 == 0 ? -0.0f : unit() * 3.0f);
                const std::uint32_t pick = next() % 8;
                const std::uint32_t bone = next() % static_cast<std::uint32_t>(c.bones);
                const std::uint16_t index = pick == 0   ? static_cast<std::uint16_t>(3 * bone + 1 + next() % 2)
                                            : pick == 1 ? static_cast<std::uint16_t>(3 * c.bones + next() % 9)
                                            : pick == 2 ? static_cast<std::uint16_t>(0x8000 + next() % 0x8000)
                                                        : static_cast<std::uint16_t>(3 * bone);
                g.streams.skinIndices.push_back(index);
                const std::uint32_t weight = next() % 10;
                g.streams.skinWeights.push_back(weight == 0   ? 0.0f
                                                : weight == 1 ? -0.0f
                                                : weight == 2 ? -0.5f
                                                              : unit());
            }
            g.streams.skinIndices.push_back(static_cast<std::uint16_t>(next()));
        }
        skinned.SkinVertices(g, source.data(), false);
        ExpectSlotBySlotSums(skinned, g, source);
    }
}

TEST_F(SkinnedGeometry, AMirroredTriangleGetsTheNormalOfTheTriangleWithItsXNegated) {
    S::Geometry mirrored;
    mirrored.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    S::Geometry flipped;
    flipped.positions = {0, 0, 0, -1, 0, 0, 0, 1, 0};
    const std::uint16_t indices[] = {0, 1, 2, 0, 1, 9};
    std::vector<float> a;
    std::vector<float> b;
    mirrored.AccumulateNormals(3, indices, 6, true, a);
    flipped.AccumulateNormals(3, indices, 6, false, b);
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(std::fabs(a[2]), 1.0f);
}

} // namespace
