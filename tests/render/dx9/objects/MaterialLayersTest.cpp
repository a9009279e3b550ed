/*
 * Exercises the way from a mesh group to its device draws: a group picks its material, the
 * material's layers become requests, shells multiply a request, and SubmitLayer turns a request
 * into vertices and a draw call. Some tests call one step on its own, with a hand-filled GroupDraw
 * where one is needed; others draw a whole kit object through the frame and count the draws. State
 * such as the depth bias has to be back at its resting value once a group is done.
 */
#include "render/dx9/objects/MaterialLayers.h"

#include "ObjectDrawSetup.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/RenderParameterSet.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "support/MeshObjectKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;

TEST(Dx9MaterialLayersTest, ShellsStepTheAlphaReferenceAndTheScalarDown) {
    MaterialLayer layer;
    layer.shellCount = 4;
    layer.shellSpacing = 2.0f;
    LayerRequest request;
    request.word = 0x10; // alpha test asked for by the layer
    std::uint8_t alphaReference = 77;
    std::vector<LayerRequest> submitted;
    DrawLayerPasses(layer, request, alphaReference,
                    [&submitted](const LayerRequest& r) { submitted.push_back(r); });
    ASSERT_EQ(submitted.size(), 4u);
    // Shell i of n takes 255 * (n - 1 - i) / n, cut to a whole number, as reference and spacing *
    // (n - 1 - i) / n as scalar. With four shells and a spacing of 2 the first gives 191.25, so
    // 191, and 1.5; the last gives 0 and 0. The starting 77 plays no part.
    const std::uint8_t references[] = {191, 127, 63, 0};
    const float scalars[] = {1.5f, 1.0f, 0.5f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(submitted[i].alphaReference, references[i]) << i;
        EXPECT_EQ(submitted[i].scalar, scalars[i]) << i;
        EXPECT_EQ((submitted[i].word & 0x10) != 0, i < 3) << "alpha test off for the last shell only";
    }
    EXPECT_EQ(alphaReference, 0);

    // No shells: one submission with the layer's own reference; shells with no pass: none.
    submitted.clear();
    // The assignment yields the variable itself, so the callee still works on alphaReference. A
    // default MaterialLayer is the state without shells, which differs from the shellCount of 0
    // set below: the first submits once, the second not at all.
    DrawLayerPasses(MaterialLayer{}, request, alphaReference = 9,
                    [&submitted](const LayerRequest& r) { submitted.push_back(r); });
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].alphaReference, 9);
    EXPECT_EQ(submitted[0].word, 0x10u);
    submitted.clear();
    layer.shellCount = 0;
    DrawLayerPasses(layer, request, alphaReference,
                    [&submitted](const LayerRequest& r) { submitted.push_back(r); });
    EXPECT_TRUE(submitted.empty());
}

TEST(Dx9MaterialLayersTest, AGroupTakesItsListEntryClampedAndANegativeIndexNone) {
    Material a, b;
    Engine::Resource::ListNode list;
    list.children = {&a, &b};
    Engine::Resource::ListNode empty;
    struct Case {
        const Engine::Resource::GraphicObject* material;
        std::uint32_t index;
        const Material* expected;
    };
    // A plain material ignores the index. In a list an index past the end falls back to the last
    // entry, 7 giving b, but 0xFFFFFFFF is kept out of that clamp and means no material. An empty
    // list has no last entry and gives null too.
    const Case cases[] = {
        {&a, 5, &a},
        {&list, 0, &a},
        {&list, 1, &b},
        {&list, 7, &b},
        {&list, 0xFFFFFFFFu, nullptr},
        {&empty, 0, nullptr},
        {nullptr, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupMaterial(c.material, c.index), c.expected) << c.index;
}

TEST(Dx9MaterialLayersTest, TranslucentGroupsDrawInTheSecondPass) {
    // The first two values are true throughout. Either the third or the fourth is enough for two
    // passes, the fifth cancels the fourth, and a false last argument rules out two passes
    // altogether.
    EXPECT_TRUE(UsesTwoPasses({true, true, true, false, false, false}, true));
    EXPECT_TRUE(UsesTwoPasses({true, true, false, true, false, false}, true));
    EXPECT_FALSE(UsesTwoPasses({true, true, false, true, true, false}, true));
    EXPECT_FALSE(UsesTwoPasses({true, true, true, false, false, false}, false));
    Material material;
    // Bit 7 (0x80) or bit 6 (0x40) sends the group to the second pass; a group without a material
    // goes with the opaque ones in the first.
    material.renderFlags = 0x83;
    EXPECT_EQ(GroupPass(&material), 1);
    material.renderFlags = 0x43;
    EXPECT_EQ(GroupPass(&material), 1);
    material.renderFlags = 0x3;
    EXPECT_EQ(GroupPass(&material), 0);
    EXPECT_EQ(GroupPass(nullptr), 0);
}

TEST(Dx9MaterialLayersTest, GroupsDrawTheirMaterialsLayersAndLeaveNoDepthBias) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> groupMaterials; // 0xFFFFFFFF: no material
        std::size_t draws;
    };
    // A group makes one draw per layer of its material. Index 9 is clamped to the second entry, so
    // 2 + 2; the group without a material has no layers but still makes a single untextured draw,
    // so 2 + 1.
    const Case cases[] = {
        {"two groups of two layers", {0, 1}, 4},
        {"an index past the list takes the last", {0, 9}, 4},
        {"index -1 draws untextured", {0, 0xFFFFFFFFu}, 3},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0}, true);
        kit.Material().layers.resize(2);
        kit.Material().renderFlags = 0x3 | 0x40; // a decal: depth bias while its layers draw
        kit.UseMaterialList(2);
        kit.Mesh().elements[0].material = c.groupMaterials[0];
        kit.Mesh().elements[1].material = c.groupMaterials[1];
        // Without this bit the 0x40 in the material flags would queue the object for the sorted
        // pass, and no draw would reach the device here.
        setup.context->flagWords.scene = 0x4; // a pass that draws translucent objects itself
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        EXPECT_EQ(setup.Draws().size(), c.draws) << c.name;
        EXPECT_EQ(setup.context->renderMode.depthBias, 0.0f) << c.name;
        EXPECT_EQ(setup.context->renderMode.slopeScaleDepthBias, 0.0f) << c.name;
    }
}

TEST(Dx9MaterialLayersTest, DecalLayersDrawWithTheDepthBias) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    kit.Material().renderFlags = 0x43;
    // Calling DrawMeshGroups with a hand-made group goes past the object-level choice that would
    // put a translucent material off to a later pass.
    GroupDraw draw;
    draw.renderer = setup.context;
    draw.object = &kit.Object();
    draw.material = &kit.Material();
    draw.mesh = &kit.Mesh();
    draw.positions = kit.Mesh().positions.data();
    draw.vertexCount = 4;
    draw.flags = 0x0D22517F;
    DrawMeshGroups(draw);
    using Method = Engine::Render::DX9::D3D9::Method;
    const auto trace = Karnwick::Testing::Only(setup.fixture.Layer().Trace(),
                                               {Method::SetRenderState, Method::DrawPrimitiveUP});
    // Both start one past the last trace entry as a mark for not found. If the bias is never set
    // the first comparison fails, and if nothing is drawn the second does.
    std::size_t biasAt = trace.size(), drawAt = trace.size();
    for (std::size_t i = 0; i < trace.size(); ++i) {
        // Direct3D 9 takes the bias as the bit pattern of a float in a DWORD; this one is about
        // -0.000002, which pulls the decal towards the viewer.
        if (Karnwick::Testing::Matches(
                trace[i], Karnwick::Testing::Call(Method::SetRenderState, D3DRS_DEPTHBIAS, 0xB60637BDu)))
            biasAt = std::min(biasAt, i);
        if (trace[i].method == Method::DrawPrimitiveUP)
            drawAt = std::min(drawAt, i);
    }
    EXPECT_LT(biasAt, drawAt) << "the layer draws with the bias";
    EXPECT_LT(drawAt, trace.size());
    EXPECT_EQ(setup.context->renderMode.depthBias, 0.0f) << "back to 0 after the group";
    EXPECT_NE(setup.context->renderMode.dirtyGroups & DirtyGroup::DepthBias, 0u) << "and marked for upload";
}

// The colours an unlit layer's vertices reach the device with (D3DCOLOR: red in bits 16-23). The material
// record keeps 0xAARRGGBB, which Vulkan draws as it reads: a constant-colour layer of 0x00E0C040 is that
// gold, not its red and blue exchanged. A layer taking vertex colours on an object without baked colours
// is the neutral grey a mesh without prelit colours is on Vulkan, not black; baked colours stay theirs and
// a group without a material stays the black untextured draw.
TEST(Dx9MaterialLayersTest, UnlitLayersReachTheDeviceInTheColoursVulkanShows) {
    const std::vector<std::uint32_t> baked = {0xFF112233u, 0xFF112233u, 0xFF112233u, 0xFF112233u};
    struct Case {
        const char* name;
        std::uint32_t layerWord;
        bool material;
        bool baked;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"a constant-colour layer: the material's colour as stored", 0x4000, true, false, 0xFFE0C040u},
        {"a vertex-colour layer without baked colours: neutral grey", 0, true, false, 0xFF808080u},
        {"a vertex-colour layer with baked colours: theirs, red and blue exchanged", 0, true, true,
         0xFF332211u},
        {"no material: the untextured draw in black", 0, false, false, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Material().renderFlags = 0;
        // The top byte is 0 in the record, yet the expected device colour is 0xFFE0C040: the draw
        // supplies the opaque alpha itself.
        kit.Material().colour = 0x00E0C040u;
        kit.Material().layers[0].layerFlags = c.layerWord;
        GroupDraw draw;
        draw.renderer = setup.context;
        draw.object = &kit.Object();
        draw.material = c.material ? &kit.Material() : nullptr;
        draw.mesh = &kit.Mesh();
        draw.positions = kit.Mesh().positions.data();
        draw.vertexCount = 4;
        draw.flags = 0x0D22517F;
        if (c.baked) {
            draw.bakedColours = baked.data();
            draw.bakedColourCount = 4;
        }
        DrawMeshGroups(draw);
        const std::vector<BatchVertex>& vertices = setup.context->geometryBatch.Vertices();
        // The batch holds corners, not shared vertices: two triangles over the mesh's four
        // vertices make six entries.
        ASSERT_EQ(vertices.size(), 6u);
        for (const BatchVertex& v : vertices)
            EXPECT_EQ(v.colour, c.expected);
    }
}

} // namespace

namespace {

TEST(Dx9MaterialLayersTest, ModeTenGeneratesCoordinatesFromTheNormalsThroughTheStackTop) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    kit.Material().layers[0].layerFlags = 10u << 20;
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    const VertexShaderGenerator& generator = setup.context->vertexShaders;
    EXPECT_EQ(generator.pendingKey.chromeTexgen0, 1);
    EXPECT_EQ(generator.constants[21][3], 0.5f);
    EXPECT_EQ(generator.constants[22][3], 0.5f);
    EXPECT_EQ(setup.Draws().size(), 1u);

    // The first draw left the key at 1, so the 0 below shows that a draw without normals turns the
    // generation off again.
    kit.Mesh().normals.clear();
    kit.Material().layers[0].layerFlags = 10u << 20 | 0x10; // another word, so that the mode is sent again
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    EXPECT_EQ(setup.context->vertexShaders.pendingKey.chromeTexgen0, 0) << "no normals: nothing generated";
}

} // namespace

namespace {

TEST(Dx9MaterialLayersTest, ASecondPassReusesTheFirstSubmissionsCoordinatesOrDrawsNothing) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    kit.Material().layers[0].layerFlags = 1u << 8; // drawn a second time without depth writes
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    EXPECT_EQ(setup.Draws().size(), 2u);
    EXPECT_NE(setup.context->renderMode.word & (1u << 9), 0u) << "the second pass writes no depth";

    setup.fixture.Layer().Recorder().ClearTrace();
    GroupDraw draw;
    draw.renderer = setup.context;
    draw.object = &kit.Object();
    draw.mesh = &kit.Mesh();
    draw.positions = kit.Mesh().positions.data();
    draw.vertexCount = 4;
    // Carries the coordinates from the first submission to the second. A second pass takes them
    // from here, so while ready is false it draws nothing; both submissions have to be given the
    // same record.
    GroupDraw::UvRecord record;
    draw.uvRecord = &record;
    LayerRequest second;
    second.indexCount = 6;
    second.secondPass = true;
    SubmitLayer(draw, second);
    EXPECT_TRUE(setup.Draws().empty()) << "no first submission to take the coordinates from";
    LayerRequest first = second;
    first.secondPass = false;
    SubmitLayer(draw, first);
    EXPECT_TRUE(record.ready);
    // The same address as the mesh's stream: the record refers to the coordinates and holds no
    // copy, so they have to stay in place until the second pass is done.
    EXPECT_EQ(record.uvs, kit.Mesh().textureCoordinates.data());
    SubmitLayer(draw, second);
    EXPECT_EQ(setup.Draws().size(), 2u);
}

} // namespace

namespace {

// Bounds are checked for each group on its own. The second group's range would end at 8 of 6
// indices and is skipped whole, while a bad index in the first only removes that corner. Two
// corners left make no triangle, so there is no call; with the index put back, the first group
// draws although the second is still out of range.
TEST(Dx9MaterialLayersTest, AGroupOutsideTheIndexListIsNotDrawn) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0}, true);
    kit.Mesh().elements[1].firstIndex = 5; // 5 + 3 past the 6 indices
    kit.Mesh().positionIndices[0] = 4000;  // an index past the vertices: that corner is left out
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    EXPECT_EQ(setup.Draws().size(), 0u) << "the first group keeps two corners, the second is outside";
    kit.Mesh().positionIndices[0] = 0;
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    EXPECT_EQ(setup.Draws().size(), 1u);
}

} // namespace
