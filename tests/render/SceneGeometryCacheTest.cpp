// Scene geometry: the conversion of a mesh's optimized geometry into scene vertices, the cache's key,
// hash, remembered failures and eviction by use counts.
#include "render/SceneGeometryCache.h"

#include "render/ObjectVisual.h"
#include "support/GraphicObjectWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

namespace R = Engine::Render;
using Karnwick::Testing::BuildOptimizedGeometry;
using Karnwick::Testing::GeometryList;
using Karnwick::Testing::OptimizedGeometrySpec;
using MeshPtr = std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry>;

// Makes a key without prelit data. The key takes only the bare address of the mesh, so the
// caller's shared pointer has to keep the mesh alive while the key is in use.
R::SceneGeometryKey KeyOf(const MeshPtr& mesh, std::uint64_t bones = 0, std::uint8_t tangents = 0,
                          std::uint32_t colour = 0xFF102030u) {
    R::SceneGeometryKey key;
    key.mesh = mesh.get();
    key.constantColour = colour;
    key.boneCount = bones;
    key.tangents = tangents;
    return key;
}

// Vertex 1 is examined because its values differ from zero, so a field that was never filled
// cannot pass by chance. The key asks for three bones and for tangents, which brings both optional
// parts into the conversion.
TEST(SceneGeometry, VerticesTakeTheMeshListsAndTheKeysColourAndSkin) {
    const MeshPtr mesh = BuildOptimizedGeometry({7, 3, {0, 1, 2}, {}});
    const auto g = R::BuildSceneGeometry(*mesh, KeyOf(mesh, 3, 1));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->vertices.size(), 3u);
    const R::SceneVertex& v = g->vertices[1];
    EXPECT_EQ(v.position[0], 1.0f);
    EXPECT_EQ(v.position[2], 3.5f);
    EXPECT_EQ(v.uv[0], 0.25f);
    EXPECT_EQ(v.uv[1], 0.75f);
    EXPECT_EQ(v.colour, 0xFF102030u);
    EXPECT_EQ(v.normal[2], 1.0f);
    // The further colours take a fixed grey here and do not follow the first colour, unlike the
    // third colour of the frame builder's test vertices.
    EXPECT_EQ(v.secondColour, 0xFF808080u);
    EXPECT_EQ(v.thirdColour, 0xFF808080u);
    // Rows 3, 3, 7: bones 1 and 1; row 7 is not a bone's first row.
    EXPECT_EQ(v.skin.bones[0], 1);
    EXPECT_EQ(v.skin.bones[1], 1);
    EXPECT_EQ(v.skin.bones[2], -1);
    EXPECT_EQ(v.skin.bones[3], -1);
    EXPECT_EQ(v.skin.weights[0], 0.5f);
    EXPECT_EQ(v.skin.weights[2], 0.0f);
    EXPECT_EQ(g->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    ASSERT_EQ(g->tangentVertices.size(), 3u);
    ASSERT_EQ(g->tangentSkin.size(), 3u);
    EXPECT_EQ(g->tangentVertices[2].position[1], 4.0f);
    EXPECT_EQ(g->tangentVertices[2].tangent[0], 1.0f);
    EXPECT_EQ(g->tangentVertices[2].uv[0], 0.5f);
    // The tangent vertices have their skin in a separate list of the same length, and each entry
    // must match the skin of the ordinary vertex. The structure has no gaps between its fields, so
    // comparing its bytes is exact.
    EXPECT_EQ(std::memcmp(&g->tangentSkin[1], &v.skin, sizeof v.skin), 0);
}

// A skin index counts matrix rows, three to a bone, so the bone is the row divided by three. Row 6
// gives bone 2, which is below the count of 3, while row 9 gives bone 3 and is refused. Row 7 is
// refused because it is not divisible by three.
TEST(SceneGeometry, SkinSlotsNeedAWholeBoneBelowTheCountAndAWeight) {
    struct Case {
        const char* name;
        std::uint16_t row;
        // The test on the weight is for zero and not for a positive value. NaN is unequal to zero
        // and passes, where a comparison with greater than zero would drop it.
        float weight;
        std::uint64_t bones;
        std::int16_t bone; // -1: the slot stays empty
    } const cases[] = {
        {"row 6 of three bones", 6, 0.5f, 3, 2},
        {"row 7 is no bone's first row", 7, 0.5f, 3, -1},
        {"weight 0", 3, 0.0f, 3, -1},
        {"NaN weight counts as a weight", 3, std::numeric_limits<float>::quiet_NaN(), 3, 1},
        {"bone equal to the count", 9, 0.5f, 3, -1},
        {"negative row", 0xFFFD, 0.5f, 3, -1},
    };
    for (const Case& c : cases) {
        MeshPtr mesh = BuildOptimizedGeometry({3, 1, {0}, {}});
        // Only the first slot of the single vertex is changed, so the expected bone depends on
        // nothing but the row, weight and count of the case. 0xFFFD is -3 when read as a signed
        // number.
        mesh->streams.skinIndices[0] = c.row;
        mesh->streams.skinWeights[0] = c.weight;
        const R::SkinInfluences s = R::ReadSkinInfluences(*mesh, 0, c.bones);
        EXPECT_EQ(s.bones[0], c.bone) << c.name;
        // A refused slot must lose its weight as well as its bone, or the sum of weights would
        // still count an influence that names no bone.
        if (c.bone < 0)
            EXPECT_EQ(s.weights[0], 0.0f) << c.name;
        EXPECT_EQ(s.bones[3], -1) << c.name;
    }
}

// Two kinds of damage are told apart. A short optional list costs only the fields that need it,
// while short positions, no vertices or an index equal to the vertex count leave nothing to draw
// and give null. Tangents also need complete texture coordinates, so cutting those removes both
// tangent lists.
TEST(SceneGeometry, IncompleteListsLeaveTheirFieldsEmptyAndBrokenMeshesGiveNull) {
    struct Case {
        const char* name;
        OptimizedGeometrySpec spec;
        std::uint64_t bones;
        bool built;
        bool normals;
        bool skin;
        bool tangents;
    } const cases[] = {
        {"complete", {7, 3, {0, 1, 2}, {}}, 4, true, true, true, true},
        {"no bones asked", {7, 3, {0, 1, 2}, {}}, 0, true, true, false, true},
        {"normals short", {7, 3, {0, 1, 2}, {GeometryList::Normals}}, 4, true, false, true, false},
        {"weights short", {7, 3, {0, 1, 2}, {GeometryList::Weights}}, 4, true, true, false, true},
        {"tangents short", {7, 3, {0, 1, 2}, {GeometryList::Tangents}}, 4, true, true, true, false},
        {"coordinates short", {6, 3, {0, 1, 2}, {GeometryList::Coordinates}}, 0, true, true, false, false},
        {"positions short", {7, 3, {0, 1, 2}, {GeometryList::Positions}}, 4, false, false, false, false},
        {"no vertices", {8, 0, {}, {}}, 0, false, false, false, false},
        {"index N", {8, 3, {0, 1, 3}, {}}, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const MeshPtr mesh = BuildOptimizedGeometry(c.spec);
        // Tangents are asked for in every case, so their absence comes from the mesh and not from
        // the key.
        const auto g = R::BuildSceneGeometry(*mesh, KeyOf(mesh, c.bones, 1));
        ASSERT_EQ(g != nullptr, c.built) << c.name;
        if (!g)
            continue;
        // The last vertex is the one a shortened list does not reach, so its fields show whether
        // the list was used.
        const R::SceneVertex& last = g->vertices[2];
        EXPECT_EQ(last.normal[2], c.normals ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(last.skin.bones[0] != -1, c.skin) << c.name;
        EXPECT_EQ(g->tangentVertices.size(), c.tangents ? 3u : 0u) << c.name;
        EXPECT_EQ(g->tangentSkin.size(), g->tangentVertices.size()) << c.name;
        // A short coordinate list still gives the vertices it reaches.
        EXPECT_EQ(g->vertices[1].uv[0], 0.25f) << c.name;
    }
}

// The same visual is keyed under different conditions, and each condition takes away one thing
// that the first key has.
TEST(SceneGeometryKey, MakeKeyTakesPrelitColoursAndTangentsOnlyWhenTheyAreUsable) {
    const MeshPtr mesh = BuildOptimizedGeometry({7, 3, {0, 1, 2}, {}});
    R::ObjectVisual visual;
    visual.secondaryData = std::make_shared<R::SecondaryVertexData>();
    // One colour word for each of the three vertices. The number has to match the mesh before the
    // data counts as prelit colours.
    visual.secondaryData->firstWords = {1, 2, 3};

    const R::SceneGeometryKey prelit =
        R::SceneGeometryCache::MakeKey(visual, 0x40, *mesh, true, 0xFF0000FFu, 5);
    EXPECT_EQ(prelit.secondary, visual.secondaryData);
    // With the constant colour left at 0, objects that share the data but differ in that colour
    // get equal keys and can share one converted geometry.
    EXPECT_EQ(prelit.constantColour, 0u) << "the constant colour takes no part beside the data";
    EXPECT_EQ(prelit.boneCount, 5u);
    EXPECT_EQ(prelit.tangents, 1);
    EXPECT_TRUE(R::HasPrelitColours(visual, 0x40, *mesh));
    const auto prelitGeometry = R::BuildSceneGeometry(*mesh, prelit);
    ASSERT_NE(prelitGeometry, nullptr);
    EXPECT_EQ(prelitGeometry->vertices[1].colour, 2u) << "the data's colour of the vertex";

    const R::SceneGeometryKey plain =
        R::SceneGeometryCache::MakeKey(visual, 0x20, *mesh, false, 0xFF0000FFu, 0);
    EXPECT_EQ(plain.secondary, nullptr);
    EXPECT_EQ(plain.constantColour, 0xFF0000FFu);
    EXPECT_EQ(plain.tangents, 0);
    EXPECT_FALSE(R::HasPrelitColours(visual, 0x20, *mesh));

    // The visual's data is shortened in place, so the same flag and mesh as in the first key now
    // fail on the number of colours alone.
    visual.secondaryData->firstWords.pop_back();
    EXPECT_EQ(R::SceneGeometryCache::MakeKey(visual, 0x40, *mesh, true, 7, 0).secondary, nullptr)
        << "two colours for three vertices";
    EXPECT_FALSE(R::HasPrelitColours(visual, 0x40, *mesh));

    // This mesh and the next are both keyed with tangents requested, so the 0 is decided by the
    // mesh: one is of a kind that gives none, the other has a list that is too short.
    const MeshPtr skinnedOnly = BuildOptimizedGeometry({3, 3, {0, 1, 2}, {}});
    EXPECT_EQ(R::SceneGeometryCache::MakeKey(visual, 0, *skinnedOnly, true, 0, 0).tangents, 0) << "kind 3";
    const MeshPtr shortTangents = BuildOptimizedGeometry({6, 3, {0, 1, 2}, {GeometryList::Tangents}});
    EXPECT_EQ(R::SceneGeometryCache::MakeKey(visual, 0, *shortTangents, true, 0, 0).tangents, 0);
}

TEST(SceneGeometryKey, TheHashFollowsItsFormulaAndEveryFieldTakesPart) {
    R::SceneGeometryKey key;
    // The address is invented and must never be followed. Hashing and comparing use only its bits,
    // and a fixed value makes the expected hash the same on each run.
    key.mesh =
        reinterpret_cast<const vur::ziz::GaoMesh::OptimizedGeometry*>(std::uintptr_t{0x1122334455667788});
    key.constantColour = 0xFF808080u;
    key.boneCount = 12;
    key.tangents = 1;
    // Computed by hand from the rules: FNV-1a of the pointer bytes, then four combining steps.
    const auto fnv = [](std::uint64_t bits) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < 8; ++i) {
            h ^= (bits >> (8 * i)) & 0xFF;
            h *= 0x100000001b3ull;
        }
        return h;
    };
    std::uint64_t seed = fnv(0x1122334455667788ull);
    // The mesh hash is the starting seed, and the missing data enters as the hash of a null
    // pointer, not as 0. Colour, bone count and tangents follow as plain numbers. The order
    // matters, because each step also mixes in the seed reached so far.
    for (const std::uint64_t v : {fnv(0), std::uint64_t{0xFF808080u}, std::uint64_t{12}, std::uint64_t{1}})
        seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    EXPECT_EQ(R::SceneGeometryKey::Hash(key), seed);

    R::SceneGeometryKey other = key;
    EXPECT_TRUE(other == key);
    other.boneCount = 13;
    EXPECT_FALSE(other == key);
    EXPECT_NE(R::SceneGeometryKey::Hash(other), R::SceneGeometryKey::Hash(key));
    // Each comparison starts again from the original key, so a single changed field has to make
    // the difference.
    other = key;
    other.tangents = 0;
    EXPECT_FALSE(other == key);
    other = key;
    other.secondary = std::make_shared<R::SecondaryVertexData>();
    EXPECT_FALSE(other == key);
}

// The number of conversions is followed beside the number of entries, since equal results alone
// would not show that a second request did no work.
TEST(SceneGeometryCache, EachKeyConvertsOnceAndFailuresAreRemembered) {
    R::SceneGeometryCache cache;
    EXPECT_EQ(cache.Acquire(nullptr, R::SceneGeometryKey{}), nullptr);
    EXPECT_EQ(cache.Size(), 0u) << "a null mesh makes no entry";

    const MeshPtr mesh = BuildOptimizedGeometry({7, 3, {0, 1, 2}, {}});
    const auto a = cache.Acquire(mesh, KeyOf(mesh, 4, 1));
    const auto again = cache.Acquire(mesh, KeyOf(mesh, 4, 1));
    EXPECT_EQ(a, again);
    // Bone count and tangents change the converted data, so each combination gets its own entry
    // even though the mesh is the same.
    const auto fewerBones = cache.Acquire(mesh, KeyOf(mesh, 2, 1));
    const auto noTangents = cache.Acquire(mesh, KeyOf(mesh, 4, 0));
    EXPECT_NE(fewerBones, a);
    EXPECT_NE(noTangents, a);
    EXPECT_TRUE(noTangents->tangentVertices.empty());
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Conversions(), 3u);

    // Index 3 does not exist among three vertices, so the conversion fails. The null result is
    // stored like any other, which raises both counters from 3 to 4 once for the two requests.
    const MeshPtr broken = BuildOptimizedGeometry({7, 3, {0, 1, 3}, {}});
    EXPECT_EQ(cache.Acquire(broken, KeyOf(broken)), nullptr);
    EXPECT_EQ(cache.Acquire(broken, KeyOf(broken)), nullptr);
    EXPECT_EQ(cache.Conversions(), 4u) << "the failed conversion is not tried again";
    EXPECT_EQ(cache.Size(), 4u);

    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    // A count of 1 leaves only the test's own pointer. The geometry held in the first result
    // therefore does not keep the mesh alive either.
    EXPECT_EQ(mesh.use_count(), 1) << "Clear releases the meshes";
    EXPECT_EQ(a->vertices.size(), 3u) << "geometry still held stays valid";
}

// An entry's fate depends on who else uses its mesh and its prelit data, not on who holds the
// converted geometry. The three entries cover a mesh that goes away, a mesh that stays, and a mesh
// that stays while its data goes away.
TEST(SceneGeometryCache, EvictionDropsEntriesOnlyTheCacheStillUses) {
    R::SceneGeometryCache cache;
    MeshPtr gone = BuildOptimizedGeometry({7, 3, {0, 1, 2}, {}});
    const MeshPtr kept = BuildOptimizedGeometry({6, 3, {0, 1, 2}, {}});
    auto data = std::make_shared<R::SecondaryVertexData>();
    data->firstWords = {1, 2, 3};

    auto heldByFrame = cache.Acquire(gone, KeyOf(gone));
    cache.Acquire(kept, KeyOf(kept));
    R::SceneGeometryKey withData = KeyOf(kept);
    withData.secondary = data;
    // The colour is cleared as the cache's own key making does when prelit data is present.
    withData.constantColour = 0;
    cache.Acquire(kept, withData);
    // The local key shares ownership of the data. Unless it lets go here, the data would still
    // count as used elsewhere after the reset below, and its entry would survive.
    withData = {};
    ASSERT_EQ(cache.Size(), 3u);

    cache.EvictUnreferenced();
    EXPECT_EQ(cache.Size(), 3u) << "every mesh and the data are still used elsewhere";

    // The last object showing the first mesh is gone while a frame still holds its geometry.
    gone.reset();
    data.reset();
    // Two of the three entries go: the one whose mesh only the cache still owned, and the one
    // whose data only the cache still owned, although its mesh is in use.
    cache.EvictUnreferenced();
    EXPECT_EQ(cache.Size(), 1u);
    ASSERT_NE(heldByFrame, nullptr);
    EXPECT_EQ(heldByFrame->vertices[2].position[0], 2.0f) << "the frame's reference keeps the geometry";
    EXPECT_EQ(cache.Acquire(kept, KeyOf(kept))->vertices.size(), 3u);
    EXPECT_EQ(cache.Conversions(), 3u) << "the surviving entry is not converted again";
}

} // namespace
