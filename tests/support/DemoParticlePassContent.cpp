/*
 * Builds a particle system object and a second object whose modifier chain drives it. The two are
 * tied by key alone: both modifier sections end with the key under which the system object is
 * stored. Each object's visual names a record in the one pack filled here, particle fields for the
 * system and a small mesh for the source.
 */
#include "support/ByteWriter.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/GraphicObjectWriters.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"

#include <bit>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t BoundSystemRecordKey = 0x0A001E30u;
constexpr std::uint32_t BindingMeshKey = 0x0A001E31u;
constexpr std::uint32_t EmittingBit = 1u << 6;       // flag word A: the system emits and is stepped
constexpr std::uint32_t BudgetLimitedBit = 1u << 16; // flag word A: emission stops with the budget
constexpr std::uint32_t SystemMask = 0x1000 | 0x4000;
// The source has 0x2000 beyond the system's bits, as it is the one that carries a modifier chain.
constexpr std::uint32_t SourceMask = 0x1000 | 0x2000 | 0x4000;

// Four corners of a 2 by 2 square in the plane z = 0; only positions are filled in.
std::vector<std::uint8_t> Square() {
    MeshFields mesh;
    mesh.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    return MeshResource(mesh);
}

// Kind 30 without vertex lists: source 0, parameter, options, the particle object's key.
std::vector<std::uint8_t> BindingSection(std::uint32_t systemKey) {
    ByteWriter w;
    w.U32(0).U32(0).U32(0).U32(systemKey);
    return w.Take();
}

// Kind 44: flags, the offset range, the period range (fixed), the particle object's key.
std::vector<std::uint8_t> TriggerSection(std::uint32_t systemKey, float offset, float period) {
    ByteWriter w;
    w.U32(0).U32(0);
    // Each range is written as two equal ends, which fixes its value. The floats go in as their
    // bit patterns; a plain conversion to an integer would turn an offset of 0.1 into 0.
    w.U32(std::bit_cast<std::uint32_t>(offset)).U32(std::bit_cast<std::uint32_t>(offset)).U32(0).U32(0);
    w.U32(std::bit_cast<std::uint32_t>(period)).U32(std::bit_cast<std::uint32_t>(period));
    w.U32(systemKey);
    return w.Take();
}

} // namespace

DemoContent DemoParticlePassContent() {
    DemoContent content;

    GaoWriter system = DemoPlacedObject("bound particles", -36.0f, 0.0f, 1.0f);
    system.mask = SystemMask;
    VisualRecordWriter systemVisual(system.version, false);
    systemVisual.primary = BoundSystemRecordKey;
    system.visual = systemVisual.Bytes();
    content.objects.push_back({DemoBoundParticlesKey, system.Bytes()});

    ModifierChainWriter chain(false, DemoGame);
    chain.Section(30, BindingSection(DemoBoundParticlesKey));
    chain.Section(44, TriggerSection(DemoBoundParticlesKey, 0.1f, DemoTriggerPeriod));
    GaoWriter source = DemoPlacedObject("particle source", -36.0f, 4.0f, 1.0f);
    source.mask = SourceMask;
    VisualRecordWriter sourceVisual(source.version, false);
    sourceVisual.primary = BindingMeshKey;
    source.visual = sourceVisual.Bytes();
    source.modifierFlag = 1;
    // The bytes are taken after both sections have been added, the binding first and the trigger
    // second.
    source.modifierChain = chain.Bytes();
    content.objects.push_back({DemoParticleSourceKey, source.Bytes()});

    PackWriter records;
    ParticleFields fields;
    // The two bits give 0x10040: the system emits, but stops once its budget is spent, with a
    // capacity of 32 particles.
    fields.flagsA = EmittingBit | BudgetLimitedBit;
    fields.capacity = 32;
    records.Record(BoundSystemRecordKey, ParticleResource(fields, DemoGame));
    records.Record(BindingMeshKey, Square());
    content.records = records.Take();
    return content;
}

} // namespace Karnwick::Testing
