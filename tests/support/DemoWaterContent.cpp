#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackedColour.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t WaterMeshKey = 0x0A001710u;
constexpr std::uint32_t WaterMaterialKey = 0x0A001711u;
constexpr float WaterX = 4.0f;
constexpr float WaterY = -20.0f;
constexpr float WaterZ = DemoSceneFloorHeight + 0.2f;

// A blended blue-green of constant colour: the scene build takes a blended surface with a water
// modifier for a water surface, which refracts what lies behind it.
std::vector<std::uint8_t> WaterMaterial() {
    MaterialFields material;
    material.colour = GameColour(0x30, 0x60, 0x80); // the water tint
    material.renderFlags = 0x40; // blended
    MaterialLayerFields layer;
    layer.layerFlags = 0x4000u | 0x10000u; // the constant colour
    layer.wordE = std::uint32_t{128} << 24;
    material.layers.push_back(layer);
    return MaterialResource(material);
}

// A flat grid of 3 x 3 vertices 4 units apart, every vertex opaque: two by two cells of water.
std::vector<std::uint8_t> WaterMesh() {
    MeshFields mesh;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            mesh.positions.insert(mesh.positions.end(), {4.0f * column, 4.0f * row, 0.0f});
            mesh.colours.push_back(0xFFFFFFFFu);
        }
    mesh.colourCount = static_cast<std::uint32_t>(mesh.colours.size());
    // The renderers' form: the same grid as a stored vertex stream with normals.
    mesh.options = DemoStoredGeometryOption;
    mesh.geometry = StoredGridGeometry(2, mesh.positions, 3, 3);
    return MeshResource(mesh);
}

GaoWriter WithSection(const char* name, float x, float y, float z, std::uint32_t kind,
                      const std::vector<std::uint8_t>& section) {
    GaoWriter object = DemoPlacedObject(name, x, y, z);
    object.mask = 0x1000 | 0x2000;
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(kind, section);
    object.modifierFlag = 1;
    object.modifierChain = chain.Bytes();
    return object;
}

} // namespace

DemoContent DemoWaterContent() {
    // The water shows the grid mesh and carries a rippling surface over it. It lies just above the far
    // corner of the drawn scene's floor, beside what the program's picture checks, so that the floor
    // shows through it.
    GaoWriter water = WithSection("water", WaterX, WaterY, WaterZ, 21, ModifierSections::WaterSurface(3, true));
    water.mask |= 0x4000;
    // Drawn and always in view, its visual drawn with depth test on both faces.
    water.stateFlags = 0x40000u | 0x10000000u;
    VisualRecordWriter visual(water.version, false);
    visual.primary = WaterMeshKey;
    visual.secondary = WaterMaterialKey;
    visual.renderFlags = 0x01004009u | 0x800u;
    water.visual = visual.Bytes();
    // A three-point floater dropped onto the water, and a wind source blowing beside it.
    GaoWriter floater =
        WithSection("floater", WaterX + 4, WaterY + 4, WaterZ + 2, 24, ModifierSections::Floater(9, 1.0f, /*threePoint=*/true));
    ModifierSections::WindFields wind;
    wind.minimum = wind.maximum = 2.0f;
    GaoWriter source = WithSection("wind source", WaterX - 4, WaterY + 4, WaterZ + 1, 27, ModifierSections::WindSource(2, wind));

    PackWriter records;
    records.Record(WaterMeshKey, WaterMesh());
    records.Record(WaterMaterialKey, WaterMaterial());
    return {{{DemoWaterKey, water.Bytes()},
             {DemoFloaterKey, floater.Bytes()},
             {DemoWindSourceKey, source.Bytes()}},
            records.Take(),
            {},
            {},
            {}};
}

} // namespace Karnwick::Testing
