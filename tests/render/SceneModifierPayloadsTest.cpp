// Strands (kind 23) and part trails (kind 46) in the Vulkan scene frame: their items are built with the
// modifier's materials and end the frame's item list (strands with the attachment items, trails with the
// closing ones), with the fog of the visual's fog object (else the world's, none without fog).
#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/nodes/PartTrail.h"
#include "render/scene/MaterialPasses.h"
#include "support/FogVolumeKit.h"
#include "support/ModifierRecords.h"
#include "support/SceneKit.h"
#include "support/StrandKit.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace C = Engine::World::Components;
using namespace Engine::Render;
using namespace Karnwick::Testing;

// A material of one untextured layer showing its colour.
Material ColourMaterial(std::uint32_t colour) {
    Material m;
    m.colour = colour;
    m.layers.emplace_back().layerFlags = SceneKit::ConstantColour;
    return m;
}

// The constant colour the material's first record carries.
std::uint32_t RecordColour(Material& material) {
    std::vector<MaterialRecord> records;
    ExpandMaterialPasses(&material, false, records, nullptr, false, {});
    return records.empty() ? 0 : records.front().constantColour;
}

// The fog setting on for a test, put back afterwards.
struct FogOn {
    FogOn() { Engine::Config::CurrentSettings().video.fogEnabled = true; }
    ~FogOn() { Engine::Config::CurrentSettings().video.fogEnabled = saved; }
    bool saved = Engine::Config::CurrentSettings().video.fogEnabled;
};

struct StrandScene {
    // The materials outlive the kit: the strand modifier lets go of its graphic with its object.
    Material strandMaterial = ColourMaterial(0xFF112233u);
    Material capMaterial = ColourMaterial(0xFF445566u);
    Engine::Resource::ListNode materials;
    FogOn fog;
    SceneKit kit{1};
    Engine::Resource::MeshRecord prism;
    vur::ziz::GameObject* object = nullptr;
    C::Modifier* modifier = nullptr;

    explicit StrandScene(bool caps = true) {
        materials.children = {&strandMaterial, &capMaterial};
        object = &kit.Quad({0, -5, 0});
        ShapeAsPrism(prism);
        prism.type = Engine::Resource::GraphicMesh;
        object->visual->graphicTree = &prism;
        modifier = &AttachStrands(*object, WanderingStrands(3, caps), &materials);
    }
};

TEST(SceneModifierPayloadsTest, StrandsAndCapsEndTheItemsWithTheModifiersMaterialsAndTheFogObjectsRecord) {
    StrandScene scene;
    FogVolumeKit fogs(scene.kit.Render().Builder());
    vur::ziz::GameObject& volume = fogs.Volume({0, 0, 0}, 100, {0x0000FF00u, 1.0f, 30.0f, 0.5f});
    scene.object->visual->links.objects[1] = &volume;
    const SceneFrame& frame = scene.kit.Build();
    ASSERT_GE(frame.items.size(), 2u);
    const DrawItem& strands = frame.items[frame.items.size() - 2];
    const DrawItem& caps = frame.items.back();
    EXPECT_EQ(strands.indexCount, 3u * 6) << "three strands";
    EXPECT_EQ(caps.indexCount, 3u * 6) << "a cap on each strand";
    EXPECT_EQ(frame.materials[strands.firstMaterial].constantColour, RecordColour(scene.strandMaterial));
    EXPECT_EQ(frame.materials[caps.firstMaterial].constantColour, RecordColour(scene.capMaterial));
    for (const DrawItem* item : {&strands, &caps}) {
        EXPECT_EQ(item->fog.enabled, 1);
        EXPECT_EQ(item->fog.colour, 0x0000FF00u);
        EXPECT_FLOAT_EQ(item->fog.end, 30.0f);
    }
    scene.object->visual->links.objects[1] = nullptr;
}

TEST(SceneModifierPayloadsTest, StrandsThatDrawNothing) {
    struct Case {
        const char* name;
        void (*change)(StrandScene&);
    } cases[] = {
        {"visual flag 0x2000000", [](StrandScene& s) { s.object->visual->visualFlags |= 0x2000000u; }},
        {"layout 6",
         [](StrandScene& s) { C::PayloadAs<C::GeneratedSurfaceController>(*s.modifier)->parameters[0] = 6; }},
        {"too few shape points",
         [](StrandScene& s) {
             s.prism.vertexCount = 6;
             s.prism.positions.resize(18);
         }},
        {"skinned layout without a skin",
         [](StrandScene& s) { C::PayloadAs<C::GeneratedSurfaceController>(*s.modifier)->parameters[0] = 4; }},
    };
    for (const Case& c : cases) {
        StrandScene scene;
        scene.modifier->kind = 0;
        const std::size_t plain = scene.kit.Build().items.size();
        scene.modifier->kind = 23;
        c.change(scene);
        EXPECT_EQ(scene.kit.Build().items.size(), plain) << c.name;
    }
}

// A kind-46 trail of the object, stepped at two places, draws its ribbon with the modifier's material into
// the closing items; without fog on the visual its fog block is zero.
TEST(SceneModifierPayloadsTest, APartTrailDrawsItsRibbonWithTheModifiersMaterialAmongTheClosingItems) {
    Material trailMaterial = ColourMaterial(0xFF778899u);
    FogOn fog;
    SceneKit kit(1);
    FogVolumeKit fogs(kit.Render().Builder());
    fogs.Volume({0, 0, 0}, 100, {0x0000FF00u, 1.0f, 30.0f, 0.5f});
    vur::ziz::GameObject& bearer = kit.Quad({0, -5, 0});
    bearer.visual->visualFlags &= ~0x4000u;
    auto& payload = AttachPayload<C::TrailRenderFx>(bearer, 46, 0);
    C::Modifier& modifier = *bearer.modifiers.back();
    modifier.resourceSlot = &trailMaterial;
    vur::ziz::PartTrail& trail = payload.trail;
    trail.capacity = 4;
    trail.count = 4;
    trail.reset = 0;
    trail.startHalfWidth = trail.middleHalfWidth = trail.endHalfWidth = 0.2f;
    trail.middleIndex = 2;
    trail.headLength = trail.tailLength = 0.1f;
    trail.points = {{0, -5, 0}, {0.5f, -5, 0}, {1.0f, -5, 0}, {1.5f, -5, 0}};
    const SceneFrame& frame = kit.Build();
    ASSERT_FALSE(frame.items.empty());
    const DrawItem& ribbon = frame.items.back();
    EXPECT_EQ(ribbon.geometry, FrameTriangles);
    // Four samples: head and tail triangles and two per further sample.
    EXPECT_EQ(ribbon.indexCount, 3u * (2 + 2 * 3));
    EXPECT_EQ(frame.materials[ribbon.firstMaterial].constantColour, RecordColour(trailMaterial));
    EXPECT_EQ(ribbon.fog.enabled, 0) << "the visual has no fog bit";

    // Capacity 33 draws nothing.
    trail.capacity = 33;
    const std::size_t withTrail = frame.items.size();
    EXPECT_EQ(kit.Build().items.size(), withTrail - 1);
    modifier.resourceSlot = nullptr;
}

} // namespace
