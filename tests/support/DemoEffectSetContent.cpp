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
// Hierarchy and a visual record; the owner and the strand object also carry behaviour.
constexpr std::uint32_t ParticleObjectMask = 0x1000 | 0x4000;
constexpr std::uint32_t EffectOwnerMask = 0x1000 | 0x2000 | 0x4000;

std::vector<std::uint8_t> Triangle() {
    MeshFields mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return MeshResource(mesh);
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

    // A particle-system object the set's emitter entry emits from.
    GaoWriter particles = DemoPlacedObject("effect particles", -32.0f, 0.0f, 1.0f);
    particles.mask = ParticleObjectMask;
    VisualRecordWriter particleVisual(particles.version, false);
    particleVisual.primary = EffectSystemKey;
    particles.visual = particleVisual.Bytes();
    content.objects.push_back({DemoParticleObjectKey, particles.Bytes()});

    // The set's owner: a triangle with a one-layer material whose alpha the timeline animates.
    ModifierChainWriter ownerChain(false, DemoGame);
    ownerChain.Section(47, WriteEffectSet(DemoEffectSet(), 1, false, DemoGame));
    content.objects.push_back({DemoEffectSetOwnerKey, EffectTriangleObject("effect set owner", 4.0f,
                                                                           EffectMaterialKey, ownerChain)});

    // Strand parameters: a wandering strand set of three strands, reach 2, half width 0.25.
    std::array<std::uint32_t, 16> words{};
    words[0] = std::bit_cast<std::uint32_t>(2.0f);
    words[3] = std::bit_cast<std::uint32_t>(0.25f);
    words[10] = std::bit_cast<std::uint32_t>(1.0f);
    words[13] = words[14] = 0xFF80C0FFu;
    ModifierChainWriter strandChain(false, DemoGame);
    strandChain.Section(23, ModifierSections::SurfaceParameters(1, 3, 5, words));
    GaoWriter strands = DemoPlacedObject("strand effect", -32.0f, 8.0f, 1.0f);
    strands.mask = 0x1000 | 0x2000;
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
    records.Record(EffectSystemKey, ParticleResource(ParticleFields{}, DemoGame));
    records.Record(EffectMeshKey, Triangle());
    MaterialFields material;
    material.layers.push_back({});
    records.Record(EffectMaterialKey, MaterialResource(material));
    records.Record(FadeListKey, ListResource({FadeMaterialKey, FadeMaterialKey}));
    content.records = records.Take();
    PackWriter nested; // what the list names
    nested.Record(FadeMaterialKey, MaterialResource(material));
    content.nestedRecords = nested.Take();
    return content;
}

} // namespace Karnwick::Testing
