// Render-manager nodes in the Vulkan frame: which nodes draw, with which material record, the camera
// axes in the items, screen-space nodes drawn once, nodes that show an object, and the object placement.
#include "render/scene/RenderNodePass.h"

#include "render/ObjectVisual.h"
#include "support/NodeKit.h"
#include "support/RenderNodeBuilder.h"
#include "support/SlotPanelKit.h"
#include "support/TextureFixtures.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render;
using Engine::Math::Vec3;
using Karnwick::Testing::NodeKit;
using Karnwick::Testing::NodeMaterials;
using Karnwick::Testing::RenderNodeBuilder;
using Node = vur::ziz::RenderManagerNode;
namespace Objects = Engine::World::Objects;

// A view whose rotation columns (the camera axes) are (0, 0, 1) and (1, 0, 0).
Engine::Math::Matrix4 TurnedView() {
    // The third column is (0, 1, 0). The rows are a cyclic shift of the identity's, so the matrix
    // is still a rotation without mirroring or scale, and a mix-up of rows and columns would show.
    Engine::Math::Matrix4 view = Engine::Math::Matrix4::Identity();
    view.m[0][0] = 0, view.m[0][1] = 1, view.m[0][2] = 0;
    view.m[1][0] = 0, view.m[1][1] = 0, view.m[1][2] = 1;
    view.m[2][0] = 1, view.m[2][1] = 0, view.m[2][2] = 0;
    return view;
}

// Nodes made through the builder land in the kit's AutoList, and Submit() runs that whole list
// into frame. The list and the frame both persist within a test, so a test that wants a fresh
// second draw must clear what it no longer needs.
class RenderNodePassTest : public testing::Test {
protected:
    // Screen nodes need a viewport. 640 by 480 is also the size behind the pixel values expected
    // in the tests.
    void SetUp() override { frame.width = 640, frame.height = 480; }

    // Only the camera matrix varies between tests; the second matrix stays the identity. Nodes
    // that show an object are not drawn here but noted in shown.
    void Submit(const Engine::Math::Matrix4& camera = Engine::Math::Matrix4::Identity()) {
        SubmitRenderManagerNodes(kit.List(vur::ziz::AutoList), camera, Engine::Math::Matrix4::Identity(), context,
                                 frame, [this](Node& node) { shown.push_back(&node); });
    }

    // A spray of one enabled particle (drawn as one square).
    static void OneParticle(Node& node) {
        // The particle and activeCount must be set together, so that the node has something to
        // draw and an empty frame can only mean that it was skipped.
        node.turnedBillboards.particles.resize(1);
        node.turnedBillboards.particles[0] = {1, 0, 0xFF00FF00u, 1.0f, 0, 0, {0, 0, 0}, {}, 0};
        node.turnedBillboards.activeCount = 1;
    }

    NodeKit kit;
    // The builder keeps working on kit, so kit has to be declared before it.
    RenderNodeBuilder nodes{kit};
    NodeFrameContext context;
    SceneFrame frame;
    std::vector<Node*> shown;
};

TEST_F(RenderNodePassTest, TypesWithoutAWorldDrawContributeNothing) {
    // Types 7 and 11 do draw in other tests of this file, once the viewport has a size, so the
    // width of 0 below matters for them.
    for (const std::uint8_t type : {3, 7, 11, 14, 15, 16, 19, 25, 26, 0, 30})
        nodes.Make(type).Owned().Material();
    frame.width = 0; // the screen types are not drawn without a viewport, nor drawn in the world instead
    Submit();
    EXPECT_TRUE(frame.items.empty());
    EXPECT_TRUE(frame.materials.empty());
    EXPECT_TRUE(frame.vertices.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(RenderNodePassTest, ABeamDrawsThroughItsMaterialFacingTheCameraAxes) {
    nodes.Make(1).Material();
    Submit(TurnedView());
    ASSERT_EQ(frame.items.size(), 1u);
    const DrawItem& item = frame.items[0];
    ASSERT_EQ(item.materialCount, 1u);
    // Each test material has its own alpha, so the alpha in the record tells which material was
    // taken.
    EXPECT_FLOAT_EQ(frame.materials[item.firstMaterial].alpha, NodeMaterials::AlphaOf(0));
    // Each row is a camera axis times -0.5 with 0.5 added: axis (0, 0, 1) gives (0, 0, -0.5, 0.5).
    // A unit normal along the axis gets 0 and one against it gets 1.
    const float expected[2][4] = {{0, 0, -0.5f, 0.5f}, {-0.5f, 0, 0, 0.5f}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(item.normalToUv[r][c], expected[r][c]) << r << "," << c;
    EXPECT_GT(item.indexCount, 0u);
}

TEST_F(RenderNodePassTest, TheMaterialIndexPicksAListEntryOrSkipsTheNode) {
    struct Case {
        std::string name;
        std::size_t entries; // 0: a kind-5 material; SIZE_MAX: no material reference
        std::int32_t index;
        int expected; // the material number drawn, -1 none, -2 the default record
    };
    // Too large an index is clamped to the last entry and does not wrap: 7 into 3 entries gives 2,
    // where a remainder would give 1. A negative index or an empty list skips the node.
    const std::vector<Case> cases = {
        {"index 7 into 3 entries", 3, 7, 2},
        {"index 1 into 3 entries", 3, 1, 1},
        {"a negative index", 3, -1, -1},
        {"an empty list", 0, 0, -1},
        {"a single material ignores the index", SIZE_MAX - 1, 5, 0},
        {"no material reference", SIZE_MAX, 0, -2},
    };
    for (const Case& c : cases) {
        // Without clearing both, the nodes and items of earlier cases would be counted in this
        // one.
        kit.List(vur::ziz::AutoList).clear();
        frame.ResetForBuild();
        nodes.Make(13).Owned().Index(c.index);
        // SIZE_MAX - 1 stands for a single material and SIZE_MAX for none at all. Every other
        // count, 0 included, builds a list of that length.
        if (c.entries == SIZE_MAX - 1)
            nodes.Material();
        else if (c.entries != SIZE_MAX)
            nodes.MaterialList(c.entries);
        OneParticle(nodes.Get());
        Submit();
        if (c.expected == -1) {
            EXPECT_TRUE(frame.items.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(frame.items.size(), 1u) << c.name;
        const MaterialRecord& r = frame.materials[frame.items[0].firstMaterial];
        // Without a material reference the node still draws, and the default record is known here
        // by colour mode 3.
        if (c.expected == -2)
            EXPECT_EQ(r.colourMode, 3u) << c.name;
        else
            EXPECT_FLOAT_EQ(r.alpha, NodeMaterials::AlphaOf(static_cast<std::size_t>(c.expected))) << c.name;
    }
}

TEST_F(RenderNodePassTest, AListEntryThatIsNotAMaterialSkipsTheNode) {
    Engine::Resource::LightNode light;
    nodes.Make(13).Owned().MaterialList(1).Index(3);
    // The list now holds a material and then the light. Index 3 is clamped to 1, the light, so the
    // node is skipped instead of falling back to the material before it.
    static_cast<Engine::Resource::ListNode*>(nodes.Get().visual)->children.push_back(&light);
    OneParticle(nodes.Get());
    Submit();
    EXPECT_TRUE(frame.items.empty());
}

TEST_F(RenderNodePassTest, AnOwnerBoundNodeWhoseOwnerIsGoneOrUnseenIsSkipped) {
    context.camera.SetTranslation({0, -10, 0});
    const auto axial = [this](vur::ziz::GameObject& owner) {
        nodes.Make(21).Owned(owner).Material();
        nodes.Get().axialBillboard.axis = {1, 0, 0};
    };
    vur::ziz::GameObject& gone = kit.Builder().Object(0).Get(); // not the kit's: it goes during the test
    vur::ziz::GameObject& unseen = kit.Owner(NodeKit::Visual::Image);
    vur::ziz::GameObject& seen = kit.Owner(NodeKit::Visual::Image); // made first: it cannot take gone's place
    nodes.Make(2).Owned(gone).Material();
    axial(gone);
    axial(unseen);
    // A zero in this byte marks the owner as not seen, while the owner itself stays registered.
    unseen.bytes.projectedSize = 0;
    // The nodes were made while the owner lived, so they now hold a reference to an owner that is
    // gone, which is the case under test.
    Objects::Unregister(&gone);
    Submit();
    EXPECT_TRUE(frame.items.empty());

    // The three skipped nodes are still in the list, so the second submit goes over four nodes and
    // the single item comes from the new one alone.
    axial(seen);
    Submit();
    EXPECT_EQ(frame.items.size(), 1u) << "the same node with a live, seen owner draws";
}

TEST_F(RenderNodePassTest, ASegmentDrawsUntexturedVertexColours) {
    nodes.Make(8).Material();
    Node& segment = nodes.Get();
    segment.segment.enabled = 1;
    segment.segment.pointA = {0, 0, 5};
    segment.segment.pointB = {4, 0, 5};
    // The material is given a texture key on purpose: the checks below show that it does not reach
    // the records.
    nodes.Materials().At(0).layers[0].textureKey = 0x7E2C0001;
    context.camera.SetTranslation({0, -10, 0});
    Submit();
    ASSERT_EQ(frame.items.size(), 1u);
    // Every layer's record is checked, not only the first, since an item may have several.
    for (std::uint32_t i = 0; i < frame.items[0].materialCount; ++i) {
        const MaterialRecord& r = frame.materials[frame.items[0].firstMaterial + i];
        EXPECT_EQ(r.colourMode, 1u);
        EXPECT_EQ(r.passClass, 0u);
        EXPECT_EQ(r.litFlag, 0);
        EXPECT_EQ(r.texture.data, nullptr);
    }
}

TEST_F(RenderNodePassTest, NodesThatShowAnObjectGoToTheCallbackAndDisabledNodesAreSkipped) {
    nodes.Make(17).Owned();
    // Get() gives the node made last, so its address has to be taken before the next Make().
    Node* object = &nodes.Get();
    // Active alone is not enough: a node that is also suspended is skipped, as is one with no
    // flags and the null entry in the list.
    nodes.Make(17, Node::Active | Node::Suspended).Owned();
    nodes.Make(17, 0).Owned();
    kit.List(vur::ziz::AutoList).push_back(nullptr);
    Submit();
    EXPECT_EQ(shown, std::vector<Node*>{object});
}

TEST_F(RenderNodePassTest, AScreenNodeIsDrawnOnceInScreenSpace) {
    nodes.Make(7);
    Node& grid = nodes.Get();
    // One cell with a nonzero value is the smallest grid that draws.
    grid.screenGrid.rows = grid.screenGrid.columns = 1;
    grid.screenGrid.cells[0][0] = 2;
    Submit();
    // One item shows that the node is not drawn a second time by the world path.
    ASSERT_EQ(frame.items.size(), 1u);
    const MaterialRecord& r = frame.materials[frame.items[0].firstMaterial];
    EXPECT_EQ(frame.materials.size(), 1u);
    EXPECT_EQ(r.colourMode, 1u);
    EXPECT_EQ(r.depthWrite, 0);
    // Clip space is 2 units wide, so one pixel of a 640 pixel viewport is 2 / 640.
    EXPECT_EQ(frame.items[0].objectToClip[0][0], 2.0f / 640.0f) << "pixels to clip";

    // The return value tells whether the node was handled as a screen node: true with a viewport,
    // false without one, and false for a world type such as the beam.
    EXPECT_TRUE(SubmitScreenNode(grid, frame));
    frame.width = 0;
    EXPECT_FALSE(SubmitScreenNode(grid, frame));
    frame.width = 640;
    Node& beam = nodes.Make(1).Get();
    EXPECT_FALSE(SubmitScreenNode(beam, frame));
}

TEST_F(RenderNodePassTest, AnEnvelopeScreenIsDrawnFlatOverTheViewport) {
    nodes.Make(11);
    Node& fade = nodes.Get();
    fade.envelope.mode = 1;
    fade.envelope.changed = 1;
    fade.envelope.outColour = 0x80FF0000u;
    Submit();
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.vertices.size(), 4u);
    // Vertex 2 is the corner opposite the origin, so its position is the full viewport size in
    // pixels.
    EXPECT_EQ(frame.vertices[2].position[0], 640.0f);
    EXPECT_EQ(frame.vertices[2].position[1], 480.0f);
    // Alpha stays in the top byte while red and blue change places: 0x80FF0000 becomes 0x800000FF.
    EXPECT_EQ(frame.vertices[0].colour, 0x800000FFu) << "0xAARRGGBB turned into the frame's order";
}

TEST_F(RenderNodePassTest, AnObjectSpriteDrawsItsShapesWithTheirMaterialsAndFadedLayers) {
    vur::ziz::GameObject& object = kit.Builder().Object(0x1000 | 0x4000).Get();
    NodeMaterials materials;
    object.visual->materialTree = &materials.List(0, 2);
    materials.At(1).layers[0].layerFlags = 0x4400; // a fading layer: blend kind 2 with bit 10
    materials.At(1).layers[0].alpha = 0xFF;
    Node& sprite = nodes.Make(23).Get();
    // The rectangle is left, top, width and height as fractions of the viewport, followed further
    // on by the opacity 0.5, image A as 1 and image B as -1 for none.
    sprite.objectSprite = {{0.25f, 0.5f, 0.5f, 0.25f}, 0.0f, 0.5f, 1, -1, &object};
    Submit();
    ASSERT_EQ(frame.items.size(), 1u) << "a plain quad of image 1";
    const MaterialRecord& first = frame.materials[frame.items[0].firstMaterial];
    // 255 * 0.5 is 127.5, and the fraction is cut off, which leaves 127.
    EXPECT_FLOAT_EQ(first.alphaOverride, 127.0f / 255.0f) << "the layer's 0xFF faded by the opacity 0.5";
    // Vertices (left, top), (left, bottom), (right, top), (right, bottom): the third is (480, 240).
    const SceneVertex& corner = frame.vertices[frame.indices[frame.items[0].firstIndex + 2]];
    // Right is 0.25 + 0.5 = 0.75 of 640, which is 480, and top is 0.5 of 480, which is 240.
    EXPECT_EQ(corner.position[0], 480.0f);
    EXPECT_EQ(corner.position[1], 240.0f);

    // A gauge (image B 0) draws the whole gauge with image 1, then the fill with image 0; shape -3 first
    // fills the viewport with its tint.
    frame = {};
    // Assigning an empty frame also clears its size, and a screen node draws nothing without one.
    frame.width = 640;
    frame.height = 480;
    sprite.objectSprite.imageB = 0;
    Submit();
    ASSERT_EQ(frame.items.size(), 2u);
    // The fill comes after the whole gauge, so the second item carries material 0.
    EXPECT_FLOAT_EQ(frame.materials[frame.items[1].firstMaterial].alpha, NodeMaterials::AlphaOf(0));
    const std::size_t gauge = frame.items.size();
    frame = {};
    frame.width = 640;
    frame.height = 480;
    sprite.objectSprite.imageB = -3;
    Submit();
    EXPECT_EQ(frame.items.size(), 2u) << "the tint and the frame";
    EXPECT_EQ(gauge, 2u);
    // The materials are local to this test body and go before the fixture does, so the object must
    // not keep pointing at them.
    object.visual->materialTree = nullptr;
}

TEST_F(RenderNodePassTest, ASlotPanelDrawsItsSlotsWithTheOwnersMaterial) {
    Karnwick::Testing::HudScope hud(1, 0);
    vur::ziz::GameObject& owner = kit.Builder().Object(0x1000 | 0x4000).Get(); // not the kit's: it goes
    NodeMaterials materials;
    owner.visual->materialTree = &materials.List(0, 2);
    nodes.Make(24).Owned(owner);
    // The last argument is the image. Slot 0 asks for image 1, which exists, and slot 1 asks for 9
    // in a list of two.
    Karnwick::Testing::PutSlot(nodes.Get().slotPanel, 0, vur::ziz::SlotKind::Image, 0.1f, 0.1f, 0.2f, 0.2f, 1);
    Karnwick::Testing::PutSlot(nodes.Get().slotPanel, 1, vur::ziz::SlotKind::Image, 0.5f, 0.1f, 0.2f, 0.2f, 9);
    Submit();
    // A slot may give more than one item, so the count is only a lower bound and the checks look
    // at the first and the last item.
    ASSERT_GE(frame.items.size(), 2u);
    EXPECT_FLOAT_EQ(frame.materials[frame.items[0].firstMaterial].alpha, NodeMaterials::AlphaOf(1));
    EXPECT_FLOAT_EQ(frame.materials[frame.items.back().firstMaterial].alpha, NodeMaterials::AlphaOf(0))
        << "an image past the list takes element 0";

    const std::size_t items = frame.items.size();
    // After this the panel's owner reference leads nowhere. The node still counts as a screen
    // node, so a caller must not take the true result as proof that something was drawn.
    Objects::Unregister(&owner);
    EXPECT_TRUE(SubmitScreenNode(nodes.Get(), frame));
    EXPECT_EQ(frame.items.size(), items) << "no owner: nothing drawn, still a screen node";
}

// The u range and the lowest alpha of one item's vertices.
struct ItemSpan {
    float maxU = 0.0f;
    std::uint32_t minAlpha = 255;
};
// The vertices are reached through the indices, so only those the item really uses are counted.
// Both start values give way to the first vertex with a larger u or a lower alpha.
ItemSpan SpanOf(const SceneFrame& frame, const DrawItem& item) {
    ItemSpan span;
    for (std::uint32_t i = item.firstIndex; i < item.firstIndex + item.indexCount; ++i) {
        const SceneVertex& v = frame.vertices[frame.indices[i]];
        span.maxU = std::max(span.maxU, v.uv[0]);
        span.minAlpha = std::min(span.minAlpha, v.colour >> 24);
    }
    return span;
}

// The second game's twin pair (1, 33) at 1.0 and -1.0: each layer of the second gauge's image whose
// texture is at least 2 texels wide draws the gauge cut at u = 0.5 - 0.5 / width, its soft edge fading
// to alpha 0; a narrower layer draws the gauge whole.
TEST(RenderNodePassTwinGaugeTest, TheSecondTwinGaugeIsCutPerLayerAtTheMiddleOfItsTexture) {
    // The cuts follow from the widths: 0.5 - 0.5 / 2 = 0.25, 0.5 - 0.5 / 256 = 0.498046875 and 0.5
    // - 0.5 / 64 = 0.4921875. All are exact in binary, so the vectors can be compared without a
    // tolerance.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> widths; // one layer each
        std::vector<float> cuts;           // the u each clipped layer's item ends at
    } cases[] = {
        {"1 texel: unclipped", {1}, {}},
        {"2 texels", {2}, {0.25f}},
        {"256 texels", {256}, {0.498046875f}},
        {"layers of 1 and 64 texels", {1, 64}, {0.4921875f}},
    };
    for (const Case& c : cases) {
        Karnwick::Testing::HudScope hud(1, 0);
        SceneFrame frame;
        frame.width = 640, frame.height = 480;
        NodeFrameContext context;
        // Each case has its own kit, materials and frame, so no node or texture of one case
        // reaches the next.
        NodeKit caseKit;
        RenderNodeBuilder caseNodes{caseKit};
        vur::ziz::GameObject& owner = caseKit.Builder().Object(0x1000 | 0x4000).Get();
        NodeMaterials materials;
        Engine::Render::Material& material = materials.At(0);
        material.layers.resize(c.widths.size());
        std::vector<std::unique_ptr<Karnwick::Testing::StoreTexture>> textures;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            // Each layer has its own key, so that each can find a texture of its own width.
            material.layers[i].textureKey = 0x0C00A000u + static_cast<std::uint32_t>(i);
            material.layers[i].alpha = 255;
            // The textures are kept in the vector so that they are still alive when the nodes are
            // submitted.
            textures.push_back(std::make_unique<Karnwick::Testing::StoreTexture>(material.layers[i].textureKey,
                                                                                 c.widths[i], 2));
        }
        owner.visual->materialTree = &materials.List(0, 1);
        caseNodes.Make(24).Owned(owner);
        vur::ziz::NodeSlotPanel& panel = caseNodes.Get().slotPanel;
        Karnwick::Testing::PutTwinGauges(panel);
        // The twin gauges take opposite signs: slot 1 is the first gauge at 1.0 and slot 33 the
        // second at -1.0.
        panel.slots[1]->value = 1.0f;
        panel.slots[33]->value = -1.0f;
        SubmitRenderManagerNodes(caseKit.List(vur::ziz::AutoList), Engine::Math::Matrix4::Identity(),
                                 Engine::Math::Matrix4::Identity(), context, frame, nullptr);
        std::vector<float> cuts;
        std::size_t whole = 0;
        for (const DrawItem& item : frame.items) {
            const ItemSpan span = SpanOf(frame, item);
            // A cut is always below 0.5 while a whole gauge reaches the far edge of its texture,
            // so any limit between the two sorts the items.
            if (span.maxU < 0.99f) {
                cuts.push_back(span.maxU);
                EXPECT_EQ(span.minAlpha, 0u) << c.name << ": the soft edge ends at alpha 0";
            } else {
                ++whole;
            }
        }
        EXPECT_EQ(cuts, c.cuts) << c.name;
        // The first gauge, and each narrow layer of the second, draw whole.
        EXPECT_EQ(whole, 1 + c.widths.size() - c.cuts.size()) << c.name;
    }
}

TEST_F(RenderNodePassTest, TheAttachedObjectIsPlacedForItsDrawAndPutBack) {
    vur::ziz::GameObject& object = kit.Builder().Object(0x1000 | 0x4000).At(1, 2, 3).Get();
    // The byte starts at 0 so that both the 1 seen during the draw and the 0 put back afterwards
    // are visible changes.
    object.bytes.projectedSize = 0;
    struct Case {
        std::uint16_t flags;
        Vec3 drawnAt;
    };
    // With Active alone the node's point replaces the object's position. 0x100 adds the object's
    // own (1, 2, 3) to it, and 0x200 sends the point through the last function, which here adds
    // 100 to z.
    const Case cases[] = {
        {Node::Active, {10, 20, 30}},
        {Node::Active | 0x100, {11, 22, 33}},
        {Node::Active | 0x200, {10, 20, 30 + 100}},
    };
    for (const Case& c : cases) {
        Node& node = nodes.Make(17, c.flags).Attached(object, {10, 20, 30}).Get();
        std::vector<Vec3> drawn;
        std::vector<std::uint8_t> shownBytes;
        PlaceAttachedObject(
            node,
            [&](vur::ziz::GameObject& o) {
                // The placement lasts only for the length of this call, so the values are copied
                // out now and compared later.
                drawn.push_back(o.worldTransform.matrix.Translation());
                shownBytes.push_back(o.bytes.projectedSize);
            },
            [](const Vec3& p) { return Vec3{p.x, p.y, p.z + 100}; });
        ASSERT_EQ(drawn.size(), 1u) << c.flags;
        EXPECT_EQ(drawn[0].x, c.drawnAt.x) << c.flags;
        EXPECT_EQ(drawn[0].y, c.drawnAt.y) << c.flags;
        EXPECT_EQ(drawn[0].z, c.drawnAt.z) << c.flags;
        EXPECT_EQ(shownBytes[0], 1);
        EXPECT_EQ(object.worldTransform.matrix.Translation().z, 3.0f) << "position put back";
        EXPECT_EQ(object.bytes.projectedSize, 0) << "shown byte put back";
    }

    int calls = 0;
    // An object that must not be drawn does not reach the callback at all, so the count stays 0.
    object.flagWord |= 0x2; // hidden geometry and no geometry set: not drawn
    PlaceAttachedObject(nodes.Make(17).Attached(object, {}).Get(), [&](vur::ziz::GameObject&) { ++calls; }, {});
    // This object was never registered, so the node's reference to it cannot be resolved.
    vur::ziz::GameObject loose; // no token
    PlaceAttachedObject(nodes.Make(17).Attached(loose, {}).Get(), [&](vur::ziz::GameObject&) { ++calls; }, {});
    EXPECT_EQ(calls, 0);
}

TEST_F(RenderNodePassTest, AScreenPointIsUnprojectedThroughTheCamera) {
    Engine::Math::Matrix4 projection = Engine::Math::Matrix4::Identity();
    projection.m[0][0] = 2.0f;
    projection.m[1][1] = 4.0f;
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    camera.SetTranslation({100, 200, 300});
    Engine::Math::Transform::Flags flags;
    // x = 1: a = (2 - 1) * 8 / 2 = 4; y = 0: b = -8 / 4 = -2.
    Vec3 p = UnprojectNodePoint({1.0f, 0.0f, 8.0f}, projection, camera, flags);
    // The camera has no rotation here, so its translation is simply added: 100 + 4, 200 - 2 and
    // 300 + 8.
    EXPECT_EQ(p.x, 104.0f);
    EXPECT_EQ(p.y, 198.0f);
    EXPECT_EQ(p.z, 308.0f);
    // The fourth column holds a scale for each axis, used with hasScale set: x becomes 100 + 4 * 3
    // = 112 and z becomes 300 + 8 * 0.5 = 304.
    camera.m[0][3] = 3.0f, camera.m[1][3] = 1.0f, camera.m[2][3] = 0.5f;
    flags.hasScale = 1;
    p = UnprojectNodePoint({1.0f, 0.0f, 8.0f}, projection, camera, flags);
    EXPECT_EQ(p.x, 112.0f);
    EXPECT_EQ(p.z, 304.0f);
}

} // namespace
