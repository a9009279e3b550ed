#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/EffectSetSection.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/RenderEffectSections.h"

#include <bit>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t EffectSystemKey = 0x0A001E10u;
constexpr std::uint32_t EffectMaterialKey = 0x0A001E11u;
constexpr std::uint32_t EffectMeshKey = 0x0A001E12u;
constexpr std::uint32_t FadeMaterialKey = 0x0A001E13u;
constexpr std::uint32_t FadeListKey = 0x0A001E14u;
constexpr std::uint32_t ParticleMaterialKey = 0x0A001E15u;
constexpr std::uint32_t StrandMeshKey = 0x0A001E16u;
constexpr std::uint32_t StrandMaterialKey = 0x0A001E17u;
// Hierarchy and a visual record; the owner and the strand object also carry behaviour.
constexpr std::uint32_t ParticleObjectMask = 0x1000 | 0x4000;
constexpr std::uint32_t EffectOwnerMask = 0x1000 | 0x2000 | 0x4000;

std::vector<std::uint8_t> Triangle() {
    MeshFields mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return MeshResource(mesh);
}

// The strands' shape: the source triangle at z = 0, a spare point, the target triangle one unit above;
// both triangles are drawn.
std::vector<std::uint8_t> StrandPrism() {
    MeshFields mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    for (int v = 0; v < 7; ++v) {
        mesh.normals.insert(mesh.normals.end(), {0, 0, 1});
        mesh.colours.push_back(0xFF808080u);
        mesh.coordinates.insert(mesh.coordinates.end(), {0, 0});
    }
    mesh.colourCount = 7;
    MeshElementFields element;
    element.triangles = {{{0, 1, 2}, {0, 1, 2}}, {{4, 5, 6}, {4, 5, 6}}};
    mesh.elements = {element};
    return MeshResource(mesh);
}

// A material of one layer showing the texture (or its colour without one), fully opaque.
std::vector<std::uint8_t> OneLayerMaterial(std::uint32_t textureKey, std::uint32_t colour = 0x00FFFFFF) {
    MaterialFields material;
    material.colour = colour;
    MaterialLayerFields layer;
    layer.textureKey = textureKey;
    layer.wordE = 0xFF000000u;
    if (!textureKey)
        layer.layerFlags = 0x4000; // the material's colour
    material.layers.push_back(layer);
    return MaterialResource(material);
}

// An object on the effect row at y showing the triangle with the material (or list), and the chain.
std::vector<std::uint8_t> EffectTriangleObject(const char* name, float y, std::uint32_t materialKey,
                                               const ModifierChainWriter& chain) {
    GaoWriter object = DemoPlacedObject(name, -32.0f, y, 1.0f);
    object.mask = EffectOwnerMask;
    VisualRecordWriter visual(object.version, false);
    visual.primary = EffectMeshKey;
    visual.secondary = materialKey;
    object.visual = visual.Bytes();
    object.modifierFlag = 1;
    object.modifierChain = chain.Bytes();
    return object.Bytes();
}

} // namespace

EffectSetFixture DemoEffectSet() {
    EffectSetFixture set;
    set.emitters.push_back({.id = 1, .offset = {0, 0, 1}, .sourceKey = DemoParticleObjectKey});
    set.elements.push_back({.id = 2, .startAlpha = 255, .endAlpha = DemoEffectEndAlpha, .duration = 1.0f});
    set.timelines.push_back({.id = DemoEffectTimelineId,
                             .flags = 1,
                             .emitterKeys = {{1, 0.0f, 2.0f}},
                             .elementKeys = {{2, 0.5f}}});
    return set;
}

DemoContent DemoEffectSetContent() {
    DemoContent content;

    // A particle-system object the set's emitter entry emits from; its sprites show the 2 x 2 sheet.
    GaoWriter particles = DemoPlacedObject("effect particles", -32.0f, 0.0f, 1.0f);
    particles.mask = ParticleObjectMask;
    VisualRecordWriter particleVisual(particles.version, false);
    particleVisual.primary = EffectSystemKey;
    particleVisual.secondary = ParticleMaterialKey;
    particleVisual.renderFlags = DemoDrawnVisualFlags;
    particles.visual = particleVisual.Bytes();
    content.objects.push_back({DemoParticleObjectKey, particles.Bytes()});

    // The set's owner: a triangle with a one-layer material whose alpha the timeline animates. Its kind-30
    // modifier binds the particle object, which puts that system in the world's particle list: it is
    // stepped and emits by rate, and both renderers draw it.
    ModifierChainWriter ownerChain(false, DemoGame);
    ownerChain.Section(47, WriteEffectSet(DemoEffectSet(), 1, false, DemoGame));
    ownerChain.Section(30, ModifierSections::MeshParticles(DemoParticleObjectKey));
    content.objects.push_back({DemoEffectSetOwnerKey, EffectTriangleObject("effect set owner", 4.0f,
                                                                           EffectMaterialKey, ownerChain)});

    // Strand parameters: a wandering strand set of three strands, reach 2, half width 0.25.
    std::array<std::uint32_t, 16> words{};
    words[0] = std::bit_cast<std::uint32_t>(2.0f);
    words[3] = std::bit_cast<std::uint32_t>(0.25f);
    words[10] = std::bit_cast<std::uint32_t>(1.0f);
    words[13] = words[14] = 0xFF80C0FFu;
    // The strands run from the visual's prism (its lower triangle) and show the modifier's material.
    ModifierChainWriter strandChain(false, DemoGame);
    strandChain.Section(23, ModifierSections::SurfaceParameters(1, 3, 5, words, StrandMaterialKey));
    GaoWriter strands = DemoPlacedObject("strand effect", -32.0f, 8.0f, 1.0f);
    strands.mask = EffectOwnerMask;
    VisualRecordWriter strandVisual(strands.version, false);
    strandVisual.primary = StrandMeshKey;
    strandVisual.renderFlags = DemoDrawnVisualFlags;
    strands.visual = strandVisual.Bytes();
    strands.modifierFlag = 1;
    strands.modifierChain = strandChain.Bytes();
    content.objects.push_back({DemoStrandEffectKey, strands.Bytes()});

    // A level fade (kind 28, sub-type 5) over the two children of a material list.
    ModifierChainWriter fadeChain(false, DemoGame);
    fadeChain.Section(
        28, ModifierSections::FxController(
                20, DemoPaletteFadeId, 5,
                PaletteFadePart(5, 20, {.duration = 1.0f, .listIndex = 0, .count = 2, .linkId = -1})));
    content.objects.push_back(
        {DemoPaletteFadeKey, EffectTriangleObject("palette fade", 12.0f, FadeListKey, fadeChain)});

    // A heat-shimmer visual (kind 28, sub-type 2): a 2 x 1.5 patch one unit above the triangle, seen from
    // up to 200 units away.
    ModifierChainWriter heatChain(false, DemoGame);
    heatChain.Section(28, ModifierSections::FxController(25, 0, 2,
                                                         HeatShimmerPart(25, {.offset = {0.0f, 0.0f, 1.0f},
                                                                              .width = DemoHeatPatchWidth,
                                                                              .height = 1.5f,
                                                                              .range = 200.0f})));
    content.objects.push_back(
        {DemoHeatSourceKey, EffectTriangleObject("heat source", 16.0f, EffectMaterialKey, heatChain)});

    PackWriter records;
    ParticleFields system;
    for (std::uint32_t& colour : system.colours)
        colour = 0xFF808080u; // neutral: the sprites show the sheet's own colours
    // In the order the objects ask for them (each object's visual, then its modifier chain).
    records.Record(EffectSystemKey, ParticleResource(system, DemoGame));
    records.Record(ParticleMaterialKey, OneLayerMaterial(DemoParticleSheetTexture));
    records.Record(EffectMeshKey, Triangle());
    MaterialFields material;
    material.layers.push_back({});
    records.Record(EffectMaterialKey, MaterialResource(material));
    records.Record(StrandMeshKey, StrandPrism());
    records.Record(StrandMaterialKey, OneLayerMaterial(0, DemoStrandColour));
    records.Record(FadeListKey, ListResource({FadeMaterialKey, FadeMaterialKey}));
    content.records = records.Take();
    PackWriter nested; // what the list names
    nested.Record(FadeMaterialKey, MaterialResource(material));
    content.nestedRecords = nested.Take();
    return content;
}

} // namespace Karnwick::Testing
