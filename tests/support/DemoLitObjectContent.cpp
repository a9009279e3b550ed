#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackedColour.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t LitMeshKey = 0x0A002610u;
constexpr std::uint32_t LitMaterialKey = DemoLitMaterialKey;
constexpr std::uint32_t LitLightNodeKey = 0x0A002612u;
// Hierarchy and a visual record.
constexpr std::uint32_t LitObjectMask = 0x1000 | 0x4000;
constexpr std::uint32_t ObjectModifiers = 0x2000;
// Hierarchy, behaviour (whose section names the light's graphic) and a light.
constexpr std::uint32_t LitLightMask = 0x1000 | 0x2000 | 0x10;

// A unit quad facing +z: four vertices, their uvs, two triangles of material 0.
std::vector<std::uint8_t> LitQuadMesh() {
    MeshFields mesh;
    mesh.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.colours = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
    mesh.colourCount = 4;
    mesh.coordinates = {0, 0, 1, 0, 1, 1, 0, 1};
    MeshElementFields element;
    element.triangles = {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}};
    mesh.elements = {element};
    return MeshResource(mesh);
}

} // namespace

DemoContent DemoLitObjectContent() {
    DemoContent content;

    GaoWriter object = DemoPlacedObject("lit quad", 12.0f, 4.0f, 1.0f);
    object.mask = LitObjectMask;
    VisualRecordWriter visual(object.version, false);
    visual.primary = LitMeshKey;
    visual.secondary = LitMaterialKey;
    visual.renderFlags = DemoDrawnVisualFlags;
    object.visual = visual.Bytes();
    // Its first layer drifts: a sine of both outputs, a quarter texture each way over four seconds.
    object.mask |= ObjectModifiers;
    object.modifierFlag = 1;
    ModifierSections::SineAnimation sine;
    sine.amplitude = 0.25f;
    sine.end = 4.0f;
    sine.period = 4.0f;
    ModifierChainWriter drift(false, DemoGame);
    drift.Section(37, ModifierSections::LayerSine(sine));
    object.modifierChain = drift.Bytes();
    content.objects.push_back({DemoLitObjectKey, object.Bytes()});

    // A second quad beside it carrying a halo that shows the quad's material.
    GaoWriter lamp = DemoPlacedObject("halo lamp", 14.0f, 4.0f, 1.0f);
    lamp.mask = LitObjectMask | ObjectModifiers;
    lamp.visual = visual.Bytes();
    lamp.modifierFlag = 1;
    ModifierSections::HaloSection halo;
    halo.graphicKey = LitMaterialKey;
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(32, ModifierSections::Halo(halo));
    lamp.modifierChain = chain.Bytes();
    content.objects.push_back({DemoHaloLampKey, lamp.Bytes()});

    GaoWriter light = DemoPlacedObject("quad light", 12.0f, 4.0f, 3.0f);
    light.mask = LitLightMask;
    light.graphicKey = LitLightNodeKey;
    content.objects.push_back({DemoLitLightKey, light.Bytes()});

    // Two textured layers: the base and a second one drawn over it.
    MaterialFields material;
    material.renderFlags = 0x3;
    for (const std::uint32_t texture : DemoLitLayerTextures) {
        MaterialLayerFields layer;
        layer.textureKey = texture;
        layer.wordE = 0xFF000000u;
        material.layers.push_back(layer);
    }
    // The first layer's coordinates go through its transform (u shifted by a quarter), which the value
    // animator's offsets move.
    material.layers[0].u = 0x3F803E80u;
    LightFields lightNode;
    // An enabled, vertex-lit point light of group 8, which has no group bit: the quad's visual flags
    // (low byte 0x3F) leave out groups 0 to 5 only.
    lightNode.flags = 0x200200u | (8u << 24);
    lightNode.colour = GameColour(0xC0, 0xA0, 0x80);
    lightNode.farRange = 10.0f;

    PackWriter records;
    records.Record(LitMeshKey, LitQuadMesh());
    records.Record(LitMaterialKey, MaterialResource(material));
    records.Record(LitLightNodeKey, LightResource(lightNode, DemoGame));
    content.records = records.Take();
    return content;
}

} // namespace Karnwick::Testing
