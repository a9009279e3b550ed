// The kind-1 section: version, flags, initial phase, the three parameters (one float each before version
// 26, four from it on), the vertex range id and, in the third game's later versions, the speed response.
#include "core/AppState.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/wave/WaveDeformation.h"

namespace Engine::FX::WaveDeformation {
namespace {

using World::Components::SectionCursor;

// The older single float becomes both minimum and maximum, so EvaluateParameter returns it
// whatever the noise gives: 0.4 stays 0.4.
bool ReadParameter(SectionCursor& in, std::uint32_t version, Parameter& out) {
    if (version < 26) {
        float value = 0.0f;
        if (!in.RawF32(value))
            return false;
        out = {value, value, 1.0f, 1.0f};
        return true;
    }
    return in.RawF32(out.minimum) && in.RawF32(out.maximum) && in.RawF32(out.noiseAmplitude) &&
           in.RawF32(out.noiseFrequency);
}

// The lowest set bit wins, so flags 0x6 give 2 and not 3; with none of the three bits the deformer
// is off.
std::uint32_t AxisModeOf(std::uint32_t flags) {
    if (flags & 0x1)
        return 1;
    if (flags & 0x2)
        return 2;
    if (flags & 0x4)
        return 3;
    return 0;
}

} // namespace

bool ReadSection(Deformer& deformer, const std::uint8_t*& cursor, const std::uint8_t* end) {
    if (!cursor || !end || cursor > end)
        return false;
    SectionCursor in(cursor, end);
    // Reading goes into a copy, so a section that ends early leaves the deformer whole. Starting
    // from the old values also means a speed limit or smoothing absent from the section keeps what
    // it had.
    Deformer read = deformer;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    if (!in.U32(version) || !in.U32(flags) || !in.RawF32(read.phase))
        return false;
    if (!ReadParameter(in, version, read.amplitudeParameter) ||
        !ReadParameter(in, version, read.frequencyParameter) ||
        !ReadParameter(in, version, read.speedParameter))
        return false;
    std::int32_t rangeId = -1;
    if (!in.I32(rangeId))
        return false;
    // The four bytes are present in every version and must be consumed, but before version 25
    // their value is dropped and the whole mesh waves.
    read.vertexRangeId = version >= 25 ? rangeId : -1;
    if (Core::CurrentGame() == 2) {
        if (version > 26 && !in.RawF32(read.speedLimit))
            return false;
        if (version > 27 && !in.RawF32(read.smoothing))
            return false;
    }
    read.axisMode = AxisModeOf(flags);
    read.cross = (flags & 0x8) ? 1u : 0u;
    // Bit 0x20 counts only together with 0x10: 0x10 gives 1, 0x30 gives 2, and 0x20 alone gives 0.
    read.weightMode = (flags & 0x10) ? ((flags & 0x20) ? 2u : 1u) : 0u;
    read.animated = (flags & 0x40) ? 1 : 0;
    deformer = read;
    cursor = in.At();
    return true;
}

} // namespace Engine::FX::WaveDeformation
