/*
 * Serialises effect shape parameters in a layout that grows by version. Each threshold appends its
 * fields after those of the lower versions, so the order of the blocks is the byte order of the
 * section.
 */
#include "support/EffectShapeKit.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing::ModifierSections {

std::vector<std::uint8_t> EffectShape(const Engine::FX::EffectShape::Parameters& p, std::uint32_t version,
                                      std::uint32_t filler, std::uint32_t pathWord) {
    ByteWriter out;
    // The version is the second word, after a filler word. These five words make up the whole of
    // version 0, 20 bytes; version 1 adds 12 more.
    out.U32(filler).U32(version).F32(p.billboardSize).F32(p.billboardAspect).U32(filler);
    if (version >= 1)
        out.F32(p.shellOffset).F32(p.maxEdgeLength).U32(static_cast<std::uint32_t>(p.maxLevel));
    if (version >= 2)
        out.U32(p.partMask);
    if (version >= 3)
        out.F32(p.jitter);
    if (version >= 4)
        for (int i = 0; i < 8; ++i)
            out.U32(filler);
    if (version >= 5)
        for (const auto& g : p.groups)
            out.U32(g.materialSlot).F32(g.size).F32(g.shrink).F32(g.aspect);
    if (version >= 6)
        out.F32(p.fadeScale);
    if (version >= 7)
        out.U32((p.mode ? 1u : 0u) | (p.unscale ? 4u : 0u));
    if (version >= 8)
        out.F32(p.viewOffset);
    if (version >= 9)
        out.F32(p.materialFadeNear)
            .F32(p.materialFadeFar)
            .U32(p.pathMode ? pathWord : 0u)
            .F32(p.waveAmplitude)
            .F32(p.wavePhase)
            .F32(p.waveFrequency)
            .U32(p.pathNetworkKey);
    if (version >= 10)
        for (int i = 0; i < 3; ++i)
            out.U32(filler);
    return out.Take();
}

} // namespace Karnwick::Testing::ModifierSections
