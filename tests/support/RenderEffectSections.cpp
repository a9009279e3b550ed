/*
 * Builds the bytes of effect sections field by field, in the order and with the fields that a
 * given version has, so that tests can feed a reader any layout. Each part function appends to one
 * ByteWriter and lets version checks add or leave out fields, so the order of the statements is
 * the format itself. HeatShimmerPayload goes the other way round: it builds the object a reader
 * should end up with, from the same fields that HeatShimmerPart writes.
 */
#include "support/RenderEffectSections.h"

#include "support/ByteWriter.h"
#include "world/components/payloads/EffectPayloads.h"

#include <bit>

namespace Karnwick::Testing {

std::vector<std::uint8_t> PaletteFadePart(std::uint32_t subType, std::uint32_t version,
                                          const PaletteFadeFields& f) {
    ByteWriter out;
    // Version 17 carries filler alone and version 18 puts filler before the fields. Version 24 has
    // six words: the four fields, linkId and timelineId. Below 17 the part is empty.
    if (subType == 4) {
        if (version == 17)
            out.Fill(16);
        if (version == 18)
            out.Fill(4);
        if (version >= 18)
            out.F32(f.duration).I32(f.listIndex).I32(f.lowAlpha).I32(f.highAlpha);
        if (version >= 19)
            out.I32(f.linkId);
        if (version >= 24)
            out.I32(f.timelineId);
    } else if (version >= 19) {
        out.F32(f.duration).I32(f.listIndex).I32(f.count).I32(f.linkId).U32(0);
        if (version >= 20)
            out.I32(f.baseAlpha);
    }
    return out.Data();
}

std::vector<std::uint8_t> DissolvePart(std::uint32_t v, bool compact, const DissolveFields& f) {
    ByteWriter out;
    out.U32(f.flags).F32(f.duration);
    if (v >= 3)
        out.F32(f.fadeOutDuration);
    if (v >= 4 && v <= 7 && !compact)
        out.U32(0);
    out.U32(f.keys[0]);
    if (v >= 5)
        out.U32(f.keys[1]);
    // Version 0 ends after flags, duration and one key: 12 bytes.
    if (v == 0)
        return out.Data();
    out.U32(f.keys[2]);
    if (v >= 6)
        out.F32(f.glowRiseTime).F32(f.glowHoldTime).U32(f.extraValue);
    if (v >= 7)
        out.F32(f.glowBand).U32(f.glowColor);
    if (v >= 8)
        out.F32(f.flickerRate).F32(f.flickerAmplitude).F32(f.glowFalloff).F32(f.dimTime).F32(f.brightenTime);
    if (v < 10)
        return out.Data();
    out.I32(f.firstPalette);
    if (v >= 17)
        out.I32(f.secondPalette);
    if (v >= 11)
        out.I32(f.startBone);
    // A set boneCount changes just the number written; the loop below still writes the bones in
    // the list, so a test can make the two disagree.
    out.U32(f.boneCount.value_or(static_cast<std::uint32_t>(f.bones.size())));
    // Versions before 14 take the first three of the seven values and links. A bone is then 4 + 12
    // + 12 + 1 + 3 = 32 bytes at version 10, and 4 + 28 + 28 + 1 + 7 + 1 + 8 = 77 at version 15.
    const int n = v < 14 ? 3 : 7;
    for (const DissolveBoneFields& bone : f.bones) {
        out.F32(bone.threshold);
        for (int i = 0; i < n; ++i)
            out.F32(bone.startValues[i]);
        for (int i = 0; i < n; ++i)
            out.F32(bone.endValues[i]);
        out.U8(0);
        for (int i = 0; i < n; ++i)
            out.U8(bone.links[i]);
        if (v >= 13)
            out.U8(bone.flagByte);
        if (v >= 15)
            out.F32(bone.endLevel).F32(bone.axisLength);
    }
    if (v >= 12)
        out.F32(f.levelOffset);
    if (v >= 16)
        out.U32(f.keys[3]);
    return out.Data();
}

std::vector<std::uint8_t> HeatShimmerPart(std::uint32_t version, const HeatShimmerFields& fields,
                                          bool firstGame) {
    ByteWriter out;
    out.F32(fields.offset[0]).F32(fields.offset[1]).F32(fields.offset[2]).F32(fields.width);
    if (!firstGame) {
        if (version >= 22)
            out.F32(fields.height);
        if (version >= 23)
            out.F32(fields.range);
        if (version >= 25)
            out.U32(fields.scaleByTransform ? 1 : 0);
    }
    return out.Take();
}

std::shared_ptr<Engine::World::Components::FxController> HeatShimmerPayload(const HeatShimmerFields& fields) {
    namespace C = Engine::World::Components;
    auto fx = std::make_shared<C::FxController>();
    fx->a = std::make_unique<C::FxSelectorA>();
    C::FxSelectorA& a = *fx->a;
    a.subKind = 2;
    // The slots are integer words, so the float's bits are kept, not its rounded value: 1.0f
    // becomes 0x3F800000.
    for (int i = 0; i < 3; ++i)
        a.values[i] = std::bit_cast<std::uint32_t>(fields.offset[i]);
    a.values[3] = std::bit_cast<std::uint32_t>(fields.width);
    a.value5 = std::bit_cast<std::uint32_t>(fields.height);
    a.value6 = std::bit_cast<std::uint32_t>(fields.range);
    a.firstFlag = fields.scaleByTransform ? 1 : 0;
    return fx;
}

} // namespace Karnwick::Testing
