// Triangle conversion into the scene frame's own lists, skin rows, light-set and geometry positions,
// and the scene build's callbacks and position providers.
#include "render/scene/TriangleConversion.h"
#include "animation/objects/SkinnedGeometry.h"
#include "render/SceneGeometry.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/SceneCallbacks.h"
#include "support/ModifierRecords.h"
#include "support/SceneKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Engine::Render;

// A scratch of the test's own: the process-wide one stays as it was.
struct ConversionFixture : ::testing::Test {
    // The scratch and the frame live for one test and gather state over its conversions, which is
    // how the tests see what a second batch does with the leftovers of the first.
    Scene::FrameScratch scratch;
    SceneFrame frame;
    // Two triangles sharing the edge 1-2, as a quad.
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    std::vector<std::uint16_t> indices = {0, 1, 2, 2, 1, 3};
    // Five coordinates for four vertices. The last, (0.5, 0.5), is reached only through a separate
    // texture index list.
    std::vector<float> uvs = {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f};

    // The positions are passed as a bare pointer into the fixture's list, so that list must not be
    // resized before the conversion. Without texture indices, a coordinate is looked up by the
    // vertex's position index.
    TriangleSources Sources(bool mesh) {
        TriangleSources s;
        s.indices = indices;
        s.vertexCount = 4;
        s.positions = positions.data();
        s.textureCoordinates = uvs;
        s.mesh = mesh;
        return s;
    }
    // The batch is a first index and a count. Each call fills a new item, while vertices and
    // indices are added to the shared frame.
    DrawItem Convert(const TriangleSources& sources, TriangleBatch batch, ConversionOptions options = {}) {
        DrawItem item;
        ConvertBatchTriangles(frame, scratch, batch, sources, options, item);
        return item;
    }
};

TEST_F(ConversionFixture, AVertexRepeatedWithinABatchIsEmittedOnceAndAgainInTheNextBatch) {
    for (const bool mesh : {true, false}) {
        // Only the frame is cleared. The scratch keeps its marks from the previous round, and they
        // must not pass for vertices of the new one.
        frame = {};
        const DrawItem first = Convert(Sources(mesh), {0, 6});
        EXPECT_EQ(first.indexCount, 6u) << mesh;
        EXPECT_EQ(frame.vertices.size(), 4u) << mesh;
        EXPECT_EQ(frame.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3})) << mesh;
        // The same triangles again: vertices are shared within a batch, not across batches. The
        // second batch therefore adds four more, and its indices count from the start of the
        // frame, so the first is 4 and not 0.
        const DrawItem second = Convert(Sources(mesh), {0, 6});
        EXPECT_EQ(second.firstIndex, 6u) << mesh;
        EXPECT_EQ(second.firstProjectionVertex, 4u) << mesh;
        EXPECT_EQ(frame.vertices.size(), 8u) << mesh;
        EXPECT_EQ(frame.indices[6], 4u) << mesh;
    }
}

// Without a mesh, a vertex is identified by its position index together with its texture index, so
// (2, 2) and (2, 4) are two vertices.
TEST_F(ConversionFixture, WithoutAMeshOnePositionWithTwoTextureIndicesGivesTwoVertices) {
    std::vector<std::uint16_t> textureIndices = {0, 1, 2, 4, 1, 3}; // vertex 2 once with 2, once with 4
    TriangleSources sources = Sources(false);
    sources.textureIndices = textureIndices;
    Convert(sources, {0, 6});
    // Emission order is (0,0), (1,1), (2,2), (2,4), (3,3), with (1,1) reused in the second
    // triangle. Entry 3 is thus the second copy of position 2, with y = 1 and the coordinate 0.5.
    ASSERT_EQ(frame.vertices.size(), 5u);
    EXPECT_FLOAT_EQ(frame.vertices[3].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(frame.vertices[3].position[1], 1.0f);
}

// The two faults are handled at different levels: a bad index drops its triangle alone, and a bad
// range drops the whole batch.
TEST_F(ConversionFixture, OutOfRangeTrianglesAndBatchesConvertNothing) {
    // Index 9 is not below the vertex count of 4, so the first triangle goes and the second still
    // gives its 3 indices.
    indices = {0, 1, 9, 0, 1, 2};
    DrawItem item = Convert(Sources(true), {0, 6});
    EXPECT_EQ(item.indexCount, 3u);
    EXPECT_EQ(frame.vertices.size(), 3u);
    // Indices 3 to 8 run past the list of 6. The usable half is not converted either, and the
    // frame stays at 3 vertices.
    item = Convert(Sources(true), {3, 6});
    EXPECT_EQ(item.indexCount, 0u);
    EXPECT_EQ(frame.vertices.size(), 3u);
}

// The scratch marks which vertices the current batch has emitted by writing the batch's stamp, so
// it needn't be cleared for each batch. The danger is the moment the stamp overflows and old marks
// could match again.
TEST_F(ConversionFixture, TheDenseStampWrapsToOne) {
    // Leaves marks for vertices 0 to 2 in the scratch, which the batch after the overflow must not
    // take for its own.
    Convert(Sources(true), {0, 3});
    // The largest 32-bit value, so the next step overflows. The stamp continues at 1 and skips 0.
    scratch.denseStamp = 0xFFFFFFFFu;
    const DrawItem item = Convert(Sources(true), {0, 6});
    EXPECT_EQ(scratch.denseStamp, 1u);
    EXPECT_EQ(item.indexCount, 6u);
    EXPECT_EQ(frame.vertices.size(), 3u + 4u);
    // A stale entry of the old stamp is not taken for this batch's vertex.
    EXPECT_EQ(frame.indices[3], 3u);
}

TEST_F(ConversionFixture, ColourListsApplyOnlyToVerticesTheyHold) {
    // Count first, then one colour per vertex: this list holds vertices 0 and 1 only.
    const std::vector<std::uint32_t> colours = {2, 0x00FF0000u, 0x0000FF00u};
    TriangleSources sources = Sources(false);
    sources.colourList = colours;
    ConversionOptions options;
    // The fallback for vertices beyond the list's count, here 2 and 3.
    options.batchColour = 0xFF808080u;
    Convert(sources, {0, 6}, options);
    ASSERT_EQ(frame.vertices.size(), 4u);
    // 0x00FF0000 becomes 0x000000FF. Green sits in the middle byte, so the next entry is unchanged
    // by the exchange.
    EXPECT_EQ(frame.vertices[0].colour, 0x000000FFu); // red and blue exchanged
    EXPECT_EQ(frame.vertices[1].colour, 0x0000FF00u);
    EXPECT_EQ(frame.vertices[2].colour, 0xFF808080u);
    EXPECT_EQ(frame.vertices[3].colour, 0xFF808080u);
}

// Each emitted vertex gets a matching projection input of four floats: the normal first, then the
// view depth.
TEST_F(ConversionFixture, ProjectionInputsCarryNormalsAndViewDepth) {
    std::vector<float> normals(12, 0.0f);
    for (int v = 0; v < 4; ++v)
        normals[v * 3 + 2] = 1.0f;
    TriangleSources sources = Sources(true);
    sources.meshNormals = normals;
    ConversionOptions options;
    options.projectionInputs = true;
    options.viewDepth[1] = 2.0f; // depth = 2y + 3
    options.viewDepth[3] = 3.0f;
    Convert(sources, {0, 6}, options);
    ASSERT_EQ(frame.projectionInputs.size(), 4u);
    EXPECT_FLOAT_EQ(frame.projectionInputs[3][2], 1.0f);
    // Vertex 3 is at (1, 1, 0), so its depth is 2 x 1 + 3 = 5.
    EXPECT_FLOAT_EQ(frame.projectionInputs[3][3], 5.0f);
}

// A bone's scale is kept apart from its rotation, in the fourth column, and has to be multiplied
// into the rows. The bone's flags say which parts of the matrix count.
TEST(SceneRowsTest, ABoneWithScaleAndRotationGivesScaledRowsAndItsTranslation) {
    Engine::Animation::Skinning::Geometry skin;
    Engine::Math::Transform::Value bone = Engine::Math::Transform::Value::Identity();
    // A quarter turn about z, scale (2, 1, 1) kept in the fourth column, translation (5, 6, 7).
    bone.m[0][0] = 0, bone.m[0][1] = 1, bone.m[1][0] = -1, bone.m[1][1] = 0;
    bone.m[0][3] = 2, bone.m[1][3] = 1, bone.m[2][3] = 1;
    bone.m[3][0] = 5, bone.m[3][1] = 6, bone.m[3][2] = 7;
    skin.boneMatrices = {Engine::Math::Transform::Value::Identity(), bone};
    skin.boneFlags = {{}, {1, 1, 1}};
    SceneFrame frame;
    // Four rows are there already, one bone's worth, so the two bones take rows 4 to 11 and the
    // list grows to 12.
    frame.skinRows.resize(4);
    // -1 means that this submission's rows haven't been added yet. The first call records their
    // place here, and the second returns it without adding them again.
    std::int32_t slot = -1;
    EXPECT_EQ(AppendSkinRows(slot, frame, skin), 1u);
    ASSERT_EQ(frame.skinRows.size(), 12u);
    EXPECT_EQ(frame.skinRows[4], (Row4{1, 0, 0, 0})); // no rotation, no scale: the unit rows
    // The rotation row (0, 1, 0) times its scale of 2. The next row has scale 1 and stays as it
    // is, and the translation in the last row is not scaled.
    EXPECT_EQ(frame.skinRows[8], (Row4{0, 2, 0, 0}));
    EXPECT_EQ(frame.skinRows[9], (Row4{-1, 0, 0, 0}));
    EXPECT_EQ(frame.skinRows[11], (Row4{5, 6, 7, 0}));
    // The second call for the submission appends nothing.
    EXPECT_EQ(AppendSkinRows(slot, frame, skin), 1u);
    EXPECT_EQ(frame.skinRows.size(), 12u);
}

// Both lists add an entry the first time they see a key and afterwards return its index.
TEST(SceneRowsTest, LightSetsAndGeometriesEnterTheFrameOnce) {
    SceneFrame frame;
    LightSetCache cache;
    LightSetRecord record;
    record.lightingEnabled = 1;
    EXPECT_EQ(LightSetCache::Index(cache, frame, record, 1, true), 0u);
    // Key 1 is already known, so its entry 0 is returned and the different last argument has no
    // effect.
    EXPECT_EQ(LightSetCache::Index(cache, frame, record, 1, false), 0u);
    // A new key adds an entry. The false argument turns lighting off in it although the record
    // itself has lighting enabled.
    EXPECT_EQ(LightSetCache::Index(cache, frame, record, 2, false), 1u);
    ASSERT_EQ(frame.lightSets.size(), 2u);
    EXPECT_EQ(frame.lightSets[1].lightingEnabled, 0);

    Scene::FrameScratch scratch;
    // Two separate objects with equal contents. They get an index each, because the pointer is
    // what identifies a geometry.
    auto a = std::make_shared<const SceneGeometry>();
    auto b = std::make_shared<const SceneGeometry>();
    EXPECT_EQ(scratch.GeometryIndex(frame, a), 0u);
    EXPECT_EQ(scratch.GeometryIndex(frame, b), 1u);
    EXPECT_EQ(scratch.GeometryIndex(frame, a), 0u);
    EXPECT_EQ(frame.geometries.size(), 2u);
}

TEST(SceneRowsTest, SmallPredicates) {
    vur::ziz::GaoMesh::OptimizedGeometry mesh;
    mesh.vertexFormat = 7;
    // Two vertices need 2 x 4 = 8 skin indices and 2 x 3 = 6 weights. With one weight fewer, the
    // skin no longer counts as complete.
    mesh.vertexCount = 2;
    mesh.streams.skinIndices.assign(8, 0);
    mesh.streams.skinWeights.assign(6, 0.0f);
    EXPECT_TRUE(HasCompleteSkin(mesh));
    mesh.streams.skinWeights.pop_back();
    EXPECT_FALSE(HasCompleteSkin(mesh));
    const std::uint16_t indices[] = {0, 1, 2};
    // The arguments after the list are its length and the limit, which is exclusive: a highest
    // index of 2 passes under 3 and fails under 2.
    EXPECT_TRUE(IndicesBelow(indices, 3, 3));
    EXPECT_FALSE(IndicesBelow(indices, 3, 2));
    MaterialRecord records[2];
    EXPECT_FALSE(HasProjectorPass(records));
    // Set on the second record, so looking at the first alone would not find it. The layer bit
    // below is placed the same way.
    records[1].passKind = 9;
    EXPECT_TRUE(HasProjectorPass(records));
    std::vector<MaterialLayer> layers(2);
    EXPECT_FALSE(HasLayerExtraBit(layers));
    layers[1].extraFlags = 0x10000;
    EXPECT_TRUE(HasLayerExtraBit(layers));
}

// The object itself is a normal quad. Only its model instance is missing, and that alone must keep
// items and material records out of the frame.
TEST(SceneCallbacksTest, ARemovedModelInstanceSubmitsNothing) {
    Karnwick::Testing::SceneKit kit(1);
    vur::ziz::GameObject& model = kit.Quad({0, -5, 0});
    Scene::FrameScratch& scratch = Scene::Scratch();
    SceneFrame frame;
    SubmissionContext context;
    context.frame = &frame;
    context.scratch = &scratch;
    context.world = &kit.World();
    Engine::World::ModelInstances::Identity gone; // its state no longer exists
    SubmitModelInstanceCallback{&context}(model, model.worldTransform, gone);
    EXPECT_TRUE(frame.opaqueItems.empty());
    EXPECT_TRUE(frame.items.empty());
    EXPECT_TRUE(frame.materials.empty());
}

// Copies of the provider share one geometry and one stale flag, so the skinning done through one
// copy serves the others until the flag is set again.
TEST(SceneCallbacksTest, TheSkinningProviderSkinsOnceUntilMarkedStale) {
    auto mesh = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    mesh->vertexCount = 2;
    mesh->streams.positions = {1, 2, 3, 4, 5, 6};
    SkinningPositionProvider provider;
    provider.geometry = std::make_shared<Engine::Animation::Skinning::Geometry>();
    provider.mesh = mesh;
    provider.stale = std::make_shared<bool>(true);
    // Copying the provider copies its shared pointers, not the data behind them.
    const SkinningPositionProvider second = provider;
    // The flag starts out true, so this call does the skinning and clears it. The geometry has no
    // bones, and the mesh's positions come through unchanged.
    EXPECT_EQ(provider(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(*provider.stale);
    provider.geometry->positions[0] = 99.0f; // a second skinning would put 1 back
    EXPECT_EQ(second()[0], 99.0f);
    *provider.stale = true;
    // The flag was set through the first provider and is seen by the second, which skins again and
    // overwrites the 99.
    EXPECT_EQ(second()[0], 1.0f);
}

// The providers return references, so each list has to live as long as a caller may read it.
TEST(SceneCallbacksTest, ProvidersReturnTheirLists) {
    const PositionList* empty = nullptr;
    {
        EmptyPositionProvider provider;
        empty = &provider();
    }
    EXPECT_TRUE(empty->empty()); // still valid after the provider went
    auto owned = std::make_shared<const PositionList>(PositionList{1, 2, 3});
    // The address is the same as the owner's, so the list is handed out without a copy.
    EXPECT_EQ(&OwningPositionProvider{owned}(), owned.get());
    auto holder = std::make_shared<std::vector<PositionList>>(1, PositionList{4, 5, 6});
    // Keeps two things: a share in the container and a pointer to one list inside it. Without the
    // share, the reset below would free the list that is read afterwards.
    BorrowingPositionProvider borrowing{holder, &(*holder)[0]};
    holder.reset();
    EXPECT_EQ(borrowing()[2], 6.0f);
}

// A value animator's outputs move the layer its value names in the frame's material records: u by
// output A and v by output B when valid, the alpha override from the frame index when valid; a slot
// above 9 or a switched-off animator moves nothing.
TEST(LayerOverridesTest, AValueAnimatorMovesItsLayerInTheMaterialRecords) {
    // The last three members are expected results; the others configure the animator.
    struct Case {
        const char* name;
        std::uint32_t slot;
        std::uint32_t flags;
        std::uint8_t aValid, bValid, frameValid;
        float u, v;
        float alphaOverride;
    } cases[] = {
        {"output A only", 0, 0, 1, 0, 0, 0.25f, 0.0f, 10.0f / 255.0f},
        {"both outputs and the frame", 0, 0, 1, 1, 1, 0.25f, -0.5f, 128.0f / 255.0f},
        {"slot 10", 10, 0, 1, 1, 1, 0.0f, 0.0f, 10.0f / 255.0f},
        {"switched off", 0, 0x2000000, 1, 1, 1, 0.0f, 0.0f, 10.0f / 255.0f},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so the frame holds one material record and no animator from
        // an earlier case.
        Karnwick::Testing::SceneKit kit(1);
        // Alpha override asked for by the layer (flag 0x400, default 10), u scaled by 2.
        Engine::Render::Material& material = kit.NewMaterial(0xFFFFFFFFu, 0, 0x400);
        // The default alpha sits in the second byte of the flags. It comes out as 10/255, about
        // 0.04, unless a valid frame index replaces it, as 128/255 does in the second case.
        material.layers[0].extraFlags = 10u << 8;
        material.layers[0].uv.scaleU = 2.0f;
        material.layers[0].uv.scaleV = 1.0f;
        material.layers[0].uv.scrollU = material.layers[0].uv.scrollV = 1;
        vur::ziz::GameObject& quad = kit.Quad({0, -5, 0}, &material);
        quad.flagWord |= 0x2000;
        Karnwick::Testing::AttachValueAnimator(quad, c.flags,
                                               {c.slot, c.aValid != 0, c.bValid != 0, c.frameValid != 0});
        const Engine::Render::SceneFrame& frame = kit.Build();
        // Must stop the test on failure, because the first record is read next.
        ASSERT_EQ(frame.materials.size(), 1u) << c.name;
        const Engine::Render::MaterialRecord& record = frame.materials[0];
        // Holds for the cases where the animator moves nothing too, since the layer has coordinate
        // settings of its own.
        EXPECT_EQ(record.uvAnimated, 1) << c.name;
        // The layer's scale survives the animator: element 0 is the u scale, while elements 4 and
        // 5 hold the offsets in u and v.
        EXPECT_FLOAT_EQ(record.uvMatrix[0], 2.0f) << c.name;
        EXPECT_FLOAT_EQ(record.uvMatrix[4], c.u) << c.name;
        EXPECT_FLOAT_EQ(record.uvMatrix[5], c.v) << c.name;
        EXPECT_FLOAT_EQ(record.alphaOverride, c.alphaOverride) << c.name;
    }
}

} // namespace
