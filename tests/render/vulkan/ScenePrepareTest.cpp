// The host side of the scene frame's preparation: which frames are refused (each fault by its own case),
// the DrawData and light-set records the scene shaders read, and the per-pixel DrawData positions.
#include "render/vulkan/ScenePrepare.h"

#include "support/SceneFrameBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

namespace R = Engine::Render;
namespace S = Engine::Render::Vulkan::Scene;
using Karnwick::Testing::SceneFrameBuilder;

// The storage range in bytes, 1,048,576, is far above what the frames here need, so a refusal
// under it comes from the spoiled field and not from the size limit.
constexpr std::uint64_t Range = 1u << 20;
const std::uint8_t normalTexel[4] = {0x80, 0x80, 0xFF, 0xFF};

R::MaterialRecord PerPixelMaterial() {
    R::MaterialRecord m;
    m.passKind = S::PerPixelSpecularTechnique;
    // The record keeps a pointer to the texel, so the texel sits at namespace scope and outlives
    // every frame built from this material.
    m.projectorTexture.data = normalTexel;
    m.projectorTexture.size = sizeof normalTexel;
    m.projectorTexture.width = m.projectorTexture.height = 1;
    // Lights 2 and 3 are the last pair that fits in four. Starting at 3 with two lights would
    // reach a fifth, which is one of the refused cases below.
    m.firstLight = 2;
    m.lightCount = 2;
    // The highest row accepted; the fault cases use 8 as the first one refused.
    m.specularLevel = 7;
    return m;
}

// Triangles with lights and a per-pixel draw (items), cached geometry with per-pixel data (opaque),
// ten billboards (halo), skinned triangles casting the player shadow (lightmap list).
R::SceneFrame ValidFrame() {
    auto geometry = std::make_shared<R::SceneGeometry>();
    geometry->vertices.resize(3);
    geometry->indices = {0, 1, 2};
    // One tangent vertex and one tangent skin entry per vertex make this a mesh with per-pixel
    // data. A fault case clears both in a copy to get a mesh without it.
    geometry->tangentVertices.resize(3);
    geometry->tangentSkin.resize(3);
    const std::vector<R::SceneVertex> triangle = {SceneFrameBuilder::Vertex(0, 0, 0),
                                                  SceneFrameBuilder::Vertex(1, 0, 0),
                                                  SceneFrameBuilder::Vertex(0, 1, 0)};
    R::LightSetRecord lights;
    lights.lightCount = 3;
    // The order of the calls fixes the indices the fault cases rely on: materials 0 and 1 belong
    // to the triangles in items, 2 to the opaque mesh, 3 to the billboards and 4 to the skinned
    // triangles. Adding or moving a call shifts them, and a case would then spoil a different item
    // than its name says.
    SceneFrameBuilder builder;
    builder.Triangles(triangle, {0, 1, 2}, {{}, PerPixelMaterial()})
        .Lights(lights)
        .PerPixelTriangles(std::vector<R::TangentVertex>(3), {0, 2, 1}, &lights)
        .Geometry(geometry, {{}}, SceneFrameBuilder::List::Opaque)
        .Quads(std::vector<R::BillboardQuad>(10), {{}}, SceneFrameBuilder::List::Halo)
        .Triangles(triangle, {0, 1, 2}, {{}}, SceneFrameBuilder::List::Late)
        .Skin(std::vector<R::Row4>(8))
        .PlayerShadowCaster(1);
    // The last item is the skinned one in the late list. It shares set 0 with the first triangles,
    // while the per-pixel draw has set 1, so the frame holds two light sets and index 2 is the
    // first one out of range.
    builder.LastItem().lightSet = 0;
    return builder.Take();
}

TEST(ScenePrepare, AValidFrameGetsOneDrawDataPerBatchThenItsPerPixelDraws) {
    S::PreparedRecords records;
    const R::SceneFrame frame = ValidFrame();
    // A null result means the frame was accepted; a refusal returns a non-null value.
    ASSERT_EQ(S::BuildSceneRecords(frame, Range, records), nullptr);
    // Opaque, items, halo, lightmap, then the per-pixel draw of the items' batch.
    ASSERT_EQ(records.drawData.size(), 5u);
    EXPECT_TRUE(records.perPixelItems);
    // One entry per batch: the position of its per-pixel DrawData, or -1 where it has none. Only
    // batch 1 has one, and it follows the four batches, at 4.
    EXPECT_EQ(records.perPixelDrawIndex, (std::vector<std::int32_t>{-1, 4, -1, -1}));
    EXPECT_EQ(records.drawData[0].lightSet, 0u) << "no light set: the empty set";
    // Record 0 is the empty set, so a frame's set n is stored at n + 1: set 0 becomes 1 here, and
    // the per-pixel draw's set 1 becomes 2.
    EXPECT_EQ(records.drawData[1].lightSet, 1u);
    EXPECT_EQ(records.drawData[3].lightSet, 1u);
    EXPECT_EQ(records.drawData[4].lightSet, 2u) << "the per-pixel draw's own set";
    EXPECT_EQ(records.drawData[3].firstSkinBone, 0u);
    EXPECT_EQ(records.drawData[1].firstSkinBone, S::NotSkinned);
    EXPECT_EQ(records.drawData[1].firstProjectionVertex, 0u);
    // The two frame triangles have three vertices each, so the second one's projection vertices
    // start behind the first one's, at 3.
    EXPECT_EQ(records.drawData[3].firstProjectionVertex, 3u);
    ASSERT_EQ(records.lightSets.size(), 3u);
    // The fourth ambient component carries the number of lights.
    EXPECT_EQ(records.lightSets[1].ambientCount[3], 3.0f);

    // An empty frame still has the empty light set; the records keep their storage.
    R::SceneFrame empty;
    empty.ResetForBuild();
    // A frame with no height is refused, so even an empty one needs a size to be accepted.
    empty.width = empty.height = 16;
    // The address is taken before the second build. Finding it unchanged on an empty vector shows
    // that the records were cleared in place and not allocated again.
    const S::DrawData* kept = records.drawData.data();
    ASSERT_EQ(S::BuildSceneRecords(empty, Range, records), nullptr);
    EXPECT_TRUE(records.drawData.empty());
    EXPECT_EQ(records.drawData.data(), kept);
    ASSERT_EQ(records.lightSets.size(), 1u);
    const S::LightSet zero;
    EXPECT_EQ(std::memcmp(&records.lightSets[0], &zero, sizeof zero), 0);
    EXPECT_TRUE(records.perPixelDrawIndex.empty());
}

TEST(ScenePrepare, EveryFaultRefusesTheFrame) {
    // Each case makes one change to a fresh valid frame. The range stays at its default except in
    // the cases that test the storage limit itself, where the frame may be left as it was.
    struct Case {
        const char* name;
        std::function<void(R::SceneFrame&)> spoil;
        std::uint64_t range = Range;
    } const cases[] = {
        {"no size", [](R::SceneFrame& f) { f.height = 0; }},
        {"index past the vertices", [](R::SceneFrame& f) { f.indices[4] = 6; }},
        {"triangle range past the indices", [](R::SceneFrame& f) { f.items[0].firstIndex = 4; }},
        {"partial triangle", [](R::SceneFrame& f) { f.items[0].indexCount = 2; }},
        {"billboards past the end", [](R::SceneFrame& f) { f.haloItems[0].firstIndex = 6; }},
        {"billboard count not whole", [](R::SceneFrame& f) { f.haloItems[0].indexCount = 57; }},
        {"billboard start not whole", [](R::SceneFrame& f) {
             // Indices 3 to 56 lie inside the 60 of the ten billboards and 54 is nine whole
             // billboards, so only the start, which is not a multiple of six, can cause the
             // refusal.
             f.haloItems[0].firstIndex = 3;
             f.haloItems[0].indexCount = 54;
         }},
        {"geometry that does not exist", [](R::SceneFrame& f) { f.opaqueItems[0].geometry = 1; }},
        {"empty item run", [](R::SceneFrame& f) { f.lateItems[0].materialCount = 0; }},
        {"item run outside", [](R::SceneFrame& f) { f.lateItems[0].firstMaterial = 5; }},
        {"light set out of range", [](R::SceneFrame& f) { f.opaqueItems[0].lightSet = 2; }},
        {"per-pixel light set out of range", [](R::SceneFrame& f) { f.items[0].pixelLightSet = 2; }},
        {"blended opaque item", [](R::SceneFrame& f) { f.materials[2].blendIndex = 1; }},
        {"opaque item without depth writes", [](R::SceneFrame& f) { f.materials[2].depthWrite = 0; }},
        {"opaque alpha-only item", [](R::SceneFrame& f) { f.materials[2].passClass = 2; }},
        {"blend mode 17", [](R::SceneFrame& f) { f.materials[3].blendIndex = 17; }},
        {"technique 13", [](R::SceneFrame& f) { f.materials[3].passKind = 13; }},
        {"per-pixel without a normal map", [](R::SceneFrame& f) { f.materials[1].projectorTexture = {}; }},
        {"per-pixel with three lights", [](R::SceneFrame& f) { f.materials[1].lightCount = 3; }},
        {"per-pixel with no light", [](R::SceneFrame& f) { f.materials[1].lightCount = 0; }},
        {"per-pixel lights past the fourth", [](R::SceneFrame& f) { f.materials[1].firstLight = 3; }},
        {"specular row 8", [](R::SceneFrame& f) { f.materials[1].specularLevel = 8; }},
        {"per-pixel draw without indices", [](R::SceneFrame& f) { f.items[0].tangentIndexCount = 0; }},
        {"per-pixel mesh without per-pixel data",
         [](R::SceneFrame& f) {
             // The mesh is copied and its pointer replaced, then the per-pixel draw is pointed at
             // mesh 0, so that its range names a mesh that exists but has no tangent vertices.
             auto bare = std::make_shared<R::SceneGeometry>(*f.geometries[0]);
             bare->tangentVertices.clear();
             bare->tangentSkin.clear();
             f.geometries[0] = bare;
             f.items[0].tangentGeometry = 0;
         }},
        {"per-pixel range on billboards", [](R::SceneFrame& f) { f.items[0].tangentGeometry = R::FrameQuads; }},
        {"per-pixel skin list too short", [](R::SceneFrame& f) { f.tangentSkin.pop_back(); }},
        {"per-pixel index past its vertices", [](R::SceneFrame& f) { f.tangentIndices[0] = 3; }},
        {"caster range outside", [](R::SceneFrame& f) { f.shadowCasters[0].indexCount = 9; }},
        {"caster item run outside", [](R::SceneFrame& f) { f.shadowCasters[0].materialCount = 2; }},
        {"caster position outside", [](R::SceneFrame& f) { f.playerShadow.casters[0] = {1}; }},
        {"three shadow projections", [](R::SceneFrame& f) { f.playerShadow.projectionCount = 3; }},
        {"more batches than the storage range", [](R::SceneFrame&) {}, 3 * sizeof(S::DrawData)},
        {"more DrawData than the storage range", [](R::SceneFrame&) {}, 4 * sizeof(S::DrawData)},
        {"more palette rows than the storage range",
         [](R::SceneFrame& f) { f.skinRows.resize(71); }, 5 * sizeof(S::DrawData)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R::SceneFrame f = ValidFrame();
        S::PreparedRecords records;
        // The untouched frame must pass first; otherwise a mistake in the builder would make every
        // case below succeed for the wrong reason.
        ASSERT_EQ(S::BuildSceneRecords(f, Range, records), nullptr);
        c.spoil(f);
        EXPECT_NE(S::BuildSceneRecords(f, c.range, records), nullptr);
    }
}

TEST(ScenePrepare, IndexRangesCountWholeTrianglesAndWholeBillboards) {
    R::SceneFrame f = ValidFrame(); // 10 billboards, 6 frame indices, a mesh of 3 indices
    // A billboard takes six indices, so ten give 60. An empty range may start exactly at the end
    // (60) but not past it (66), and a geometry that names nothing fails even when empty. With
    // first 0xFFFFFFFD and count 3 the 32-bit sum wraps to 0, so a check that adds them in 32 bits
    // would wrongly accept the range.
    struct Case {
        std::int32_t geometry;
        std::uint32_t first, count;
        bool valid;
    } const cases[] = {
        {R::FrameQuads, 0, 60, true},  {R::FrameQuads, 54, 6, true},   {R::FrameQuads, 60, 0, true},
        {R::FrameQuads, 6, 60, false}, {R::FrameQuads, 0, 59, false},  {R::FrameQuads, 66, 0, false},
        {R::FrameTriangles, 3, 3, true}, {R::FrameTriangles, 3, 6, false}, {R::FrameTriangles, 0, 4, false},
        {0, 0, 3, true},               {0, 3, 0, true},                {0, 0xFFFFFFFDu, 3, false},
        {1, 0, 0, false},              {-3, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::IndexRangeValid(f, c.geometry, c.first, c.count), c.valid)
            << c.geometry << " " << c.first << " " << c.count;
}

TEST(ScenePrepare, DrawDataCarriesFogNormalsAndReusesAnEqualMatrix) {
    R::DrawItem batch;
    // Powers of two have exact reciprocals, so the normals 0.5, 0.25 and 0.125 can be compared
    // without a tolerance.
    batch.objectToWorld[0][0] = 2.0f;
    batch.objectToWorld[1][1] = 4.0f;
    batch.objectToWorld[2][2] = 8.0f;
    batch.objectToWorld[3][0] = 5.0f; // translation does not reach the normals
    batch.cameraPosition[1] = 3.0f;
    batch.normalizeTangentBasis = 1;
    batch.fog = {1, {}, 0x00336699u, 10.0f, 30.0f, 0.75f};
    S::DrawData data;
    // The flag chooses between the batch's own draw (false) and its per-pixel variant (true). The
    // null pointer means there is no previous DrawData whose normals could be reused.
    S::BuildDrawData(batch, false, nullptr, data);
    const float normals[3][4] = {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(data.normalToWorld[r][c], normals[r][c]) << r << c;
    // The lowest byte of the packed colour comes first: 0x00336699 gives 0x99, 0x66, 0x33, each
    // over 255. The fourth value is the fog's maximum.
    const float fogColour[4] = {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0.75f};
    // The third value is the reciprocal of the fog's length: 1 / (30 - 10) = 0.05.
    const float fogRange[4] = {10.0f, 30.0f, 0.05f, 0.0f};
    EXPECT_EQ(std::memcmp(data.fogColorDensity, fogColour, sizeof fogColour), 0);
    EXPECT_EQ(std::memcmp(data.fogRange, fogRange, sizeof fogRange), 0);
    EXPECT_EQ(data.cameraPosition[1], 3.0f);
    EXPECT_EQ(data.normalizeTangentBasis, 1.0f);
    EXPECT_EQ(data.lightSet, 0u);

    // An equal matrix takes the previous normals as they are (here deliberately not its inverse).
    S::DrawData previous = data;
    // No inversion of this matrix gives 9, so finding it in the result proves that the normals
    // were copied.
    previous.normalToWorld[0][0] = 9.0f;
    S::DrawData reused;
    S::BuildDrawData(batch, false, &previous, reused);
    EXPECT_EQ(reused.normalToWorld[0][0], 9.0f);
    // Only the translation changes. The right normals stay the same, but the whole matrix is
    // compared, so they are computed again and the 9 disappears.
    batch.objectToWorld[3][2] = 1.0f;
    S::BuildDrawData(batch, false, &previous, reused);
    EXPECT_EQ(reused.normalToWorld[0][0], 0.5f) << "a differing matrix is inverted";

    // Equal start and end give a factor of 0 instead of a division by zero, and the fog stays on.
    // Fog that is disabled, has a maximum of 0 or ends at infinity is written as all zeros. From
    // -3e38 to 3e38 the length exceeds the largest float, and the factor is again 0 with the fog
    // on.
    struct FogCase {
        R::FogRecord fog;
        float range[4];
        bool fogged;
    } const fogCases[] = {
        {{1, {}, 0, 20.0f, 20.0f, 1.0f}, {20.0f, 20.0f, 0.0f, 0.0f}, true},
        {{0, {}, 0, 10.0f, 20.0f, 1.0f}, {}, false},
        {{1, {}, 0, 10.0f, 20.0f, 0.0f}, {}, false},
        {{1, {}, 0, 10.0f, INFINITY, 1.0f}, {}, false},
        {{1, {}, 0, -3e38f, 3e38f, 1.0f}, {-3e38f, 3e38f, 0.0f, 0.0f}, true},
    };
    for (const FogCase& c : fogCases) {
        batch.fog = c.fog;
        // The same DrawData serves every case, so an unfogged batch has to overwrite the values
        // left by the one before.
        S::BuildDrawData(batch, false, nullptr, data);
        EXPECT_EQ(std::memcmp(data.fogRange, c.range, sizeof c.range), 0) << c.fog.start << " " << c.fog.end;
        EXPECT_EQ(data.fogColorDensity[3], c.fogged ? c.fog.maximum : 0.0f);
    }

    // A singular matrix gives zero normals; the per-pixel variant takes its own set and projection pair.
    batch.objectToWorld[2][2] = 0.0f;
    batch.pixelLightSet = 4;
    batch.tangentFirstProjectionVertex = 7;
    batch.tangentFirstProjectionInput = 9;
    S::BuildDrawData(batch, true, nullptr, data);
    const float zero[3][4] = {};
    EXPECT_EQ(std::memcmp(data.normalToWorld, zero, sizeof zero), 0);
    // The per-pixel set is shifted by the empty set as well: 4 becomes 5.
    EXPECT_EQ(data.lightSet, 5u);
    EXPECT_EQ(data.firstProjectionVertex, 7u);
    EXPECT_EQ(data.firstProjectionInput, 9u);
}

TEST(ScenePrepare, LightSetsTakeAtMostFourLights) {
    R::SceneFrame f;
    f.ResetForBuild();
    R::LightSetRecord record;
    record.ambient[0] = 0.25f;
    record.lightCount = 6;
    record.lightingEnabled = 1;
    // Each light gets its own index as x, so a light copied to the wrong place would show.
    for (std::uint32_t i = 0; i < R::MaxSetLights; ++i)
        record.lights[i] = {{1.0f * i, 2, 3}, {0, -1, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, R::SpotLight, 4, 8,
                            0.9f, 0.7f};
    f.lightSets = {record, R::LightSetRecord{}};
    std::vector<S::LightSet> sets;
    S::BuildLightSets(f, sets);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].ambientCount[0], 0.25f);
    // Six lights were asked for and four are stored; the count is cut to match, so it never runs
    // past the stored lights.
    EXPECT_EQ(sets[1].ambientCount[3], 4.0f);
    EXPECT_EQ(sets[1].lightingEnabled, 1.0f);
    const S::Light& light = sets[1].lights[3];
    // Five rows of four floats. The first three rows carry a vector and a scalar each, the fourth
    // holds 0.9 and 0.7 with two zeros, and the record's fourth vector comes last. The comparison
    // is by bytes, so the order of the fields matters.
    const float expected[20] = {3, 2, 3, 4, 0, -1, 0, 8, 0.5f, 0.5f, 0.5f, 4, 0.9f, 0.7f, 0, 0, 1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(&light, expected, sizeof expected), 0);
    EXPECT_EQ(sets[2].lightingEnabled, 0.0f);
    EXPECT_EQ(sets[2].ambientCount[3], 0.0f);
}

} // namespace
