#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackedColour.h"
#include "support/VertexStreamWriter.h"
#include "world/components/framework/Modifier.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t FloorMeshKey = 0x0A002810u;
constexpr std::uint32_t BoxMeshKey = 0x0A002811u;
constexpr std::uint32_t PanelMeshKey = 0x0A002812u;
constexpr std::uint32_t FloorMaterialKey = 0x0A002820u;
constexpr std::uint32_t BoxMaterialKey = 0x0A002821u;
constexpr std::uint32_t PanelMaterialKey = 0x0A002822u;
constexpr std::uint32_t PlayerMaterialKey = 0x0A002823u;
constexpr std::uint32_t LampLightKey = 0x0A002830u;
constexpr std::uint32_t FogLightKey = 0x0A002831u;

// Drawn (the state word). The boxes and the panel are drawn while the view's frustum holds their bounds;
// the lights and the floor (larger than its bounds) are always in view.
constexpr std::uint32_t SceneStateFlags = 0x40000u;
constexpr std::uint32_t AlwaysInView = 0x10000000u;
// With a visual record.
constexpr std::uint32_t VisualMask = 0x1000 | 0x2000 | 0x4000;
// Materials drawn, level of detail, fog, depth test; 0x800 draws both faces.
constexpr std::uint32_t SceneVisualFlags = 0x01004009u | 0x800u;
// Unlit (0x40: its colours are its own) or lit by the lights that reach it (0x20 with 0x100).
constexpr std::uint32_t UnlitVisual = SceneVisualFlags | 0x40u;
constexpr std::uint32_t LitVisual = SceneVisualFlags | 0x20u | 0x100u;
// A layer's colour source 2: the material's own colour.
constexpr std::uint32_t ConstantColourLayer = 0x4000u;

std::vector<std::uint8_t> StoredMesh(const std::vector<StreamVertex>& vertices, const std::vector<std::uint16_t>& indices) {
    MeshFields mesh;
    for (const StreamVertex& v : vertices)
        mesh.positions.insert(mesh.positions.end(), {v.position[0], v.position[1], v.position[2]});
    mesh.options = DemoStoredGeometryOption;
    mesh.geometry = StoredGeometry(2, vertices, indices);
    return MeshResource(mesh);
}

// A floor of 4 x 4 cells, 4 units each, centred on its origin, facing up, its texture repeated per cell.
std::vector<std::uint8_t> FloorMesh() {
    MeshFields mesh;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
            mesh.positions.insert(mesh.positions.end(), {4.0f * column - 8.0f, 4.0f * row - 8.0f, 0.0f});
    mesh.options = DemoStoredGeometryOption;
    mesh.geometry = StoredGridGeometry(2, mesh.positions, 5, 5);
    return MeshResource(mesh);
}

// A cube of side 2 around its origin: four vertices and two triangles per face, each face its normal.
std::vector<std::uint8_t> BoxMesh() {
    std::vector<StreamVertex> vertices;
    std::vector<std::uint16_t> indices;
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f}) {
            const float* n = axes[axis];
            const float* u = axes[(axis + 1) % 3];
            const float* w = axes[(axis + 2) % 3];
            const std::uint16_t base = static_cast<std::uint16_t>(vertices.size());
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
                StreamVertex& v = vertices.emplace_back();
                for (int k = 0; k < 3; ++k) {
                    v.position[k] = side * n[k] + a * u[k] + b * w[k];
                    v.normal[k] = side * n[k];
                }
                v.uv[0] = (a + 1) / 2, v.uv[1] = (b + 1) / 2;
            }
            indices.insert(indices.end(), {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                           static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 1),
                                           static_cast<std::uint16_t>(base + 3)});
        }
    return StoredMesh(vertices, indices);
}

// An upright panel of 2 x 2 in its x-z plane.
std::vector<std::uint8_t> PanelMesh() {
    std::vector<StreamVertex> vertices(4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].position[0] = corners[i][0];
        vertices[i].position[2] = corners[i][1];
        vertices[i].normal[1] = 1.0f;
        vertices[i].uv[0] = (corners[i][0] + 1) / 2, vertices[i].uv[1] = (corners[i][1] + 1) / 2;
    }
    return StoredMesh(vertices, {0, 1, 2, 2, 1, 3});
}

std::vector<std::uint8_t> Material(std::uint32_t colour, std::uint32_t renderFlags, std::uint32_t layerFlags,
                                  std::uint32_t textureKey, std::uint8_t alpha = 255) {
    MaterialFields material;
    material.colour = colour;
    material.renderFlags = renderFlags;
    MaterialLayerFields layer;
    layer.layerFlags = layerFlags;
    layer.textureKey = textureKey;
    layer.wordE = std::uint32_t{alpha} << 24;
    material.layers.push_back(layer);
    return MaterialResource(material);
}

// An object drawn with a mesh and a material; its bounds are the default box of side 2 around it, which
// holds a box or the panel.
GaoWriter Shown(const char* name, float x, float y, float z, std::uint32_t mesh, std::uint32_t material,
                std::uint32_t visualFlags = SceneVisualFlags) {
    GaoWriter object = DemoPlacedObject(name, x, y, z);
    object.mask = VisualMask;
    object.stateFlags = SceneStateFlags;
    VisualRecordWriter visual(object.version, false);
    visual.primary = mesh;
    visual.secondary = material;
    visual.renderFlags = visualFlags;
    object.visual = visual.Bytes();
    return object;
}

GaoWriter LightObject(const char* name, float x, float y, float z, std::uint32_t light) {
    GaoWriter object = DemoPlacedObject(name, x, y, z);
    object.mask = 0x1000 | 0x2000 | 0x10; // the light key is read with the behaviour section
    object.stateFlags = SceneStateFlags | AlwaysInView;
    object.graphicKey = light;
    return object;
}

} // namespace

DemoContent DemoSceneContent(std::uint32_t keyOffset) {
    DemoContent content;
    const std::uint32_t k = keyOffset;
    // The floor lies two units below the camera's eye, ahead of it (the camera looks along -y).
    GaoWriter floor = Shown("floor", 0, -12, DemoSceneFloorHeight, FloorMeshKey + k, FloorMaterialKey + k, UnlitVisual);
    floor.stateFlags |= AlwaysInView;
    content.objects.push_back({DemoSceneFloorKey + k, floor.Bytes()});
    content.objects.push_back({DemoSceneBoxKey + k, Shown("box", 0, DemoSceneBoxY, DemoSceneFloorHeight + 1, BoxMeshKey + k,
                                                      BoxMaterialKey + k, LitVisual).Bytes()});
    content.objects.push_back({DemoScenePanelKey + k, Shown("glass panel", 3, -7, DemoSceneFloorHeight + 1, PanelMeshKey + k,
                                                        PanelMaterialKey + k).Bytes()});
    // The player: a box with a shadow controller and a halo over it (its sprite the player's material).
    GaoWriter player = Shown("player", -3, -8, DemoSceneFloorHeight + 1, BoxMeshKey + k, PlayerMaterialKey + k);
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(6, ModifierSections::Shadow(false, 0, NoResource, 0));
    ModifierSections::HaloSection halo;
    halo.haloSize = 1.5f;
    halo.offset[2] = 1.5f;
    halo.graphicKey = PlayerMaterialKey + k;
    chain.Section(32, ModifierSections::Halo(halo), Engine::World::Components::ModifierActive);
    player.modifierFlag = 1;
    player.modifierChain = chain.Bytes();
    content.objects.push_back({DemoScenePlayerKey + k, player.Bytes()});
    content.objects.push_back({DemoSceneLampKey + k, LightObject("lamp", -1.5f, -8, 1.5f, LampLightKey + k).Bytes()});
    // A fog volume around the camera, thin near it and denser far away.
    GaoWriter fogVolume = LightObject("fog volume", 0, 0, 0, FogLightKey + k);
    fogVolume.box = {-60, -60, -60, 60, 60, 60};
    content.objects.push_back({DemoSceneFogKey + k, fogVolume.Bytes()});

    PackWriter records;
    // In the order the objects name them.
    records.Record(FloorMeshKey + k, FloorMesh());
    // Untextured: no texture record of the demo's packs reaches the texture store yet.
    records.Record(FloorMaterialKey + k, Material(0x00FFFFFFu, 0, 0, 0));
    records.Record(BoxMeshKey + k, BoxMesh());
    records.Record(BoxMaterialKey + k, Material(0x00FFFFFFu, 0x1, 0, 0));
    records.Record(PanelMeshKey + k, PanelMesh());
    // Blend kind 1 (alpha blending) at alpha 160: the floor shows through the glass.
    records.Record(PanelMaterialKey + k, Material(0x0040A0FFu, 0x40, ConstantColourLayer | 0x10000u, 0, 160));
    records.Record(PlayerMaterialKey + k, Material(0x00E0C040u, 0, ConstantColourLayer, 0));
    LightFields lamp;
    lamp.flags = 0x200200u | (2u << 24); // enabled, vertex-lit point light of group 2 (the visual flags' low byte
                                          // names the groups a visual leaves out)
    lamp.colour = GameColour(0xFF, 0xC0, 0x80); // a warm white
    lamp.nearRange = 4.0f;
    lamp.farRange = 12.0f;
    records.Record(LampLightKey + k, LightResource(lamp, DemoGame));
    LightFields fog;
    fog.flags = 0x200000u | 3u;
    fog.colour = GameColour(0x30, 0x40, 0x60);
    fog.nearRange = 10.0f;
    fog.farRange = 60.0f;
    fog.parameters[0] = 0.6f;
    records.Record(FogLightKey + k, LightResource(fog, DemoGame));
    content.records = records.Take();
    return content;
}

} // namespace Karnwick::Testing
