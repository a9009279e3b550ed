#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/WaveTrailKit.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t WaveMeshKey = 0x0A001B10u;
constexpr std::uint32_t PartTrailMaterialKey = 0x0A001B11u;
constexpr std::uint32_t BearerMeshKey = 0x0A001B12u;
constexpr std::uint32_t BoneTrailMaterialKey = 0x0A001B13u;
// Hierarchy, behaviour and a visual record.
constexpr std::uint32_t WaveSheetMask = 0x1000 | 0x2000 | 0x4000;
// Hierarchy, behaviour, a visual record and bone records.
constexpr std::uint32_t TrailBearerMask = 0x1000 | 0x2000 | 0x4000 | 0x200000;

// A 4 x 4 sheet of vertices one unit apart, its alpha rising along the rows.
std::vector<std::uint8_t> WaveSheetMesh() {
    MeshFields mesh;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            mesh.positions.insert(mesh.positions.end(),
                                  {static_cast<float>(column), static_cast<float>(row), 0.0f});
            mesh.colours.push_back((static_cast<std::uint32_t>(64 * row + 63) << 24) | 0x6080A0u);
        }
    mesh.colourCount = static_cast<std::uint32_t>(mesh.colours.size());
    // The renderers' form: the same grid as a stored vertex stream with tangents.
    mesh.options = DemoStoredGeometryOption;
    mesh.geometry = StoredGridGeometry(6, mesh.positions, 4, 4);
    return MeshResource(mesh);
}

// A small upright triangle the bearer shows (its draw reaches its modifiers' late work).
std::vector<std::uint8_t> BearerMesh() {
    MeshFields mesh;
    mesh.positions = {-0.2f, 0, 0, 0.2f, 0, 0, 0, 0, 0.4f};
    mesh.normals = {0, -1, 0, 0, -1, 0, 0, -1, 0};
    mesh.colours = {0xFF808080u, 0xFF808080u, 0xFF808080u};
    mesh.colourCount = 3;
    mesh.coordinates = {0, 0, 1, 0, 0.5f, 1};
    MeshElementFields element;
    element.triangles = {{{0, 1, 2}, {0, 1, 2}}};
    mesh.elements = {element};
    return MeshResource(mesh);
}

// A one-layer material showing its own colour, as the trails draw it.
std::vector<std::uint8_t> ColourMaterial(std::uint32_t colour) {
    MaterialFields material;
    material.colour = colour;
    MaterialLayerFields layer;
    layer.layerFlags = 0x4000; // the material's colour
    layer.wordE = 0xFF000000u;
    material.layers.push_back(layer);
    return MaterialResource(material);
}

} // namespace

DemoContent DemoWaveTrailContent() {
    namespace S = ModifierSections;
    DemoContent content;

    // The sheet waves along X, weighted by its vertex alpha.
    WaveSectionSpec wave;
    wave.flags = 0x1 | 0x10;
    wave.parameters = {{{0.25f, 0.25f, 1, 1}, {1.5f, 1.5f, 1, 1}, {0.2f, 0.2f, 1, 1}}};
    ModifierChainWriter sheetChain(false, DemoGame);
    sheetChain.Section(1, WaveSection(wave, DemoGame));
    GaoWriter sheet = DemoPlacedObject("wave sheet", -12.0f, 4.0f, 1.0f);
    sheet.mask = WaveSheetMask;
    VisualRecordWriter visual(sheet.version, false);
    visual.primary = WaveMeshKey;
    visual.renderFlags = DemoDrawnVisualFlags;
    sheet.visual = visual.Bytes();
    sheet.modifierFlag = 1;
    sheet.modifierChain = sheetChain.Bytes();
    content.objects.push_back({DemoWaveSheetKey, sheet.Bytes()});

    // The bearer swings to and fro and its two bones draw smooth ribbons behind them; its part trail
    // follows a point above it.
    TrailSectionSpec trail;
    trail.flags = 0x1;
    trail.bones = {{0, 0.5f}, {1, 0.25f}};
    trail.graphicKey = BoneTrailMaterialKey;
    trail.mode = 1;
    trail.segmentInterval = 0.05f;
    trail.trailId = 1;
    trail.pointOffset = {0.0f, 0.0f, 0.5f};
    ModifierChainWriter bearerChain(false, DemoGame);
    bearerChain.Section(42, S::Oscillation(0x1, 0.5f));
    bearerChain.Section(9, TrailSection(trail));
    // Beside its bone trails, a part trail (kind 46) of 16 points half a unit above it, in the material's
    // colour.
    S::TrailRenderFields partTrail;
    partTrail.attach[2] = 0.5f;
    partTrail.capacity = 16;
    partTrail.key = PartTrailMaterialKey;
    bearerChain.Section(46, S::TrailRender(partTrail));
    GaoWriter bearer = DemoPlacedObject("trail bearer", -12.0f, -4.0f, 1.0f);
    bearer.mask = TrailBearerMask;
    VisualRecordWriter bearerVisual(bearer.version, false);
    bearerVisual.primary = BearerMeshKey;
    bearerVisual.renderFlags = DemoDrawnVisualFlags;
    bearer.visual = bearerVisual.Bytes();
    bearer.childClassifications = {0x2, 0x2};
    bearer.modifierFlag = 1;
    bearer.modifierChain = bearerChain.Bytes();
    bearer.stateBits = DemoStepsModifiers;
    content.objects.push_back({DemoTrailBearerKey, bearer.Bytes()});

    PackWriter records;
    records.Record(WaveMeshKey, WaveSheetMesh());
    records.Record(BearerMeshKey, BearerMesh());
    // The chain asks for the bone trails' material (kind 9) before the part trail's (kind 46).
    records.Record(BoneTrailMaterialKey, ColourMaterial(DemoBoneTrailColour));
    records.Record(PartTrailMaterialKey, ColourMaterial(DemoPartTrailColour));
    content.records = records.Take();
    return content;
}

} // namespace Karnwick::Testing
