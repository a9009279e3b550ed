// The dissolve's section: flags, timing, the emitter keys, the glow and flicker values by version, the
// two palettes and the bones, then the level offset and the burst target's key.
#include "fx/render_effects/Dissolve.h"

#include "world/components/framework/SectionCursor.h"

namespace Engine::FX::Dissolve {
namespace {

using World::Components::SectionCursor;

// The bits ReadSection takes from the flags word; it ignores the others.
constexpr std::uint32_t NoFinalBurstBit = 0x1;
constexpr std::uint32_t GlowFirstPaletteBit = 0x2;
constexpr std::uint32_t EmitBit = 0x8;

// The values a section carries, applied to the controller only once all of them were read.
struct SectionValues {
    std::uint32_t flags = 0;
    float duration = 0.0f, fadeOutDuration = 0.0f;
    std::uint32_t keys[4] = {};
    float glowRiseTime = 0.0f, glowHoldTime = 0.0f;
    std::uint32_t extraValue = 0;
    float glowBand = 0.0f;
    std::uint32_t glowColor = 0;
    float flickerRate = 0.0f, flickerAmplitude = 0.0f, glowFalloff = 0.0f, dimTime = 0.0f,
          brightenTime = 0.0f;
    // These defaults stand for sections too old to carry the fields, and ReadSection copies them
    // over whatever the controller held.
    std::int32_t firstPalette = 0, secondPalette = -1, startBone = 0;
    // Stays null below version 10; the spark code treats a null list as having no bones.
    std::shared_ptr<std::vector<Bone>> bones;
    float levelOffset = 0.0f;
};

// Has to match what ReadBone consumes. For version 15 that is 4 for the threshold, 56 for the two
// value lists, 1 skipped, 7 links, 1 flag byte and 8 for the last two floats, 77 in all.
std::uint64_t BoneBytes(std::uint32_t version) {
    if (version >= 15)
        return 77;
    if (version == 14)
        return 69;
    return version == 13 ? 33 : 32;
}

bool ReadBone(SectionCursor& in, std::uint32_t version, Bone& bone) {
    // With three links the remaining entries keep their defaults, NoBone for links and 0 for
    // values.
    const int n = version < 14 ? 3 : LinkCount;
    if (!in.F32(bone.threshold) || !in.Floats(bone.startValues, n) || !in.Floats(bone.endValues, n) ||
        !in.Skip(1))
        return false;
    for (int i = 0; i < n; ++i)
        if (!in.U8(bone.links[i]))
            return false;
    if (version >= 13) {
        std::uint8_t flags = 0;
        if (!in.U8(flags))
            return false;
        // The low four bits become the link flags and two higher bits choose the axis, 0x20
        // winning if both are set. A byte of 0x45 sets flags 0 and 2 and axis 2.
        for (int i = 0; i < 4; ++i)
            bone.linkFlags[i] = (flags >> i) & 1u;
        bone.axis = (flags & 0x20) ? 1u : (flags & 0x40) ? 2u : 0u;
    }
    return version < 15 || (in.F32(bone.endLevel) && in.F32(bone.axisLength));
}

bool ReadBones(SectionCursor& in, std::uint32_t version, SectionValues& out) {
    std::uint32_t count = 0;
    // The count is checked against the bytes left before the list is allocated, so a damaged count
    // cannot ask for a huge block.
    if (!in.U32(count) || !in.HasItems(count, BoneBytes(version)))
        return false;
    out.bones = std::make_shared<std::vector<Bone>>(count);
    for (Bone& bone : *out.bones)
        if (!ReadBone(in, version, bone))
            return false;
    return true;
}

// The reads follow the order of the bytes in the section, not the order in which versions added
// fields. A read moved or given the wrong version test shifts every value after it.
bool ReadValues(SectionCursor& in, std::uint32_t v, bool compact, SectionValues& s) {
    if (!in.U32(s.flags) || !in.F32(s.duration))
        return false;
    if (v >= 3 && !in.F32(s.fadeOutDuration))
        return false;
    // Four bytes that these versions carry in the non-compact layout; their value is not used.
    if (v >= 4 && v <= 7 && !compact && !in.Skip(4))
        return false;
    if (!in.U32(s.keys[0]))
        return false;
    if (v >= 5 && !in.U32(s.keys[1]))
        return false;
    // Version 0 ends after the first emitter key.
    if (v == 0)
        return true;
    if (!in.U32(s.keys[2]))
        return false;
    if (v >= 6 && (!in.F32(s.glowRiseTime) || !in.F32(s.glowHoldTime) || !in.U32(s.extraValue)))
        return false;
    if (v >= 7 && (!in.F32(s.glowBand) || !in.U32(s.glowColor)))
        return false;
    if (v >= 8 && (!in.F32(s.flickerRate) || !in.F32(s.flickerAmplitude) || !in.F32(s.glowFalloff) ||
                   !in.F32(s.dimTime) || !in.F32(s.brightenTime)))
        return false;
    if (v < 10)
        return true;
    // The order of the operands is the order of the reads: secondPalette, which came with version
    // 17, sits before startBone from version 11.
    if (!in.I32(s.firstPalette) || (v >= 17 && !in.I32(s.secondPalette)) || (v >= 11 && !in.I32(s.startBone)))
        return false;
    if (!ReadBones(in, v, s))
        return false;
    if (v >= 12 && !in.F32(s.levelOffset))
        return false;
    return v < 16 || in.U32(s.keys[3]);
}

} // namespace

// Sets only the values that come from the section. Apart from fadingOut, running state such as the
// clocks, sparks and phases is kept, and turning the keys into handles is left to the caller.
bool ReadSection(Controller& c, std::uint32_t version, bool compactLayout, const std::uint8_t*& cursor,
                 const std::uint8_t* end, std::uint32_t (&keys)[4]) {
    SectionCursor in(cursor, end);
    SectionValues s;
    if (!ReadValues(in, version, compactLayout, s))
        return false; // the bones read so far go with s
    c.noFinalBurst = (s.flags & NoFinalBurstBit) ? 1 : 0;
    c.glowFirstPalette = (s.flags & GlowFirstPaletteBit) ? 1 : 0;
    c.emitFlag = (s.flags & EmitBit) ? 1 : 0;
    c.fadingOut = 0;
    c.duration = s.duration;
    c.fadeOutDuration = s.fadeOutDuration;
    c.glowRiseTime = s.glowRiseTime;
    c.glowHoldTime = s.glowHoldTime;
    c.extraValue = s.extraValue;
    c.glowBand = s.glowBand;
    c.glowColor = s.glowColor;
    c.flickerRate = s.flickerRate;
    c.flickerAmplitude = s.flickerAmplitude;
    c.glowFalloff = s.glowFalloff;
    c.dimTime = s.dimTime;
    c.brightenTime = s.brightenTime;
    c.firstPalette = s.firstPalette;
    c.secondPalette = s.secondPalette;
    c.startBone = s.startBone;
    c.bones = std::move(s.bones);
    c.levelOffset = s.levelOffset;
    for (int i = 0; i < 4; ++i)
        keys[i] = s.keys[i];
    // The cursor moves only here, after nothing can fail any more.
    cursor = in.At();
    return true;
}

} // namespace Engine::FX::Dissolve
