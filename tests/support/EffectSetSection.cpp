/*
 * Serialises an effect set into section bytes: the version and counts, the entry tables, all
 * timeline headers, and then all timeline keys. The version, the layout and the game decide which
 * optional parts appear. One spawn test governs the spawn count, entries and keys alike, so the
 * three cannot disagree.
 */
#include "support/EffectSetSection.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing {
namespace {

constexpr std::size_t PadBytes = 128;

void Floats(ByteWriter& out, const std::array<float, 3>& values) {
    for (float v : values)
        out.F32(v);
}

} // namespace

bool EffectSetHasSpawns(std::uint32_t version, int game) {
    // Game 2 at version 1 has no spawns, and at version 2 it does; other games have none at any
    // version.
    return game == 2 && version > 1;
}

std::vector<std::uint8_t> WriteEffectSet(const EffectSetFixture& set, std::uint32_t version, bool full,
                                         int game) {
    const bool spawns = EffectSetHasSpawns(version, game);
    const std::size_t pad = full ? PadBytes : 0;
    ByteWriter out;
    out.U32(version).I32(static_cast<std::int32_t>(set.emitters.size()));
    out.I32(static_cast<std::int32_t>(set.elements.size()));
    if (spawns)
        out.I32(static_cast<std::int32_t>(set.spawns.size()));
    out.I32(static_cast<std::int32_t>(set.timelines.size()));
    for (const EffectSetEmitter& e : set.emitters) {
        out.U32(e.id).U32(e.targetSlot).U32(e.flags);
        Floats(out, e.offset);
        Floats(out, e.angles);
        // The padding sits before the source key, not at the end of the entry. An emitter takes 36
        // + 4 = 40 bytes, or 168 with the padding.
        out.Fill(pad).U32(e.sourceKey);
    }
    for (const EffectSetElement& e : set.elements)
        out.U32(e.id)
            .I32(e.listIndex)
            .I32(e.elementIndex)
            .U32(e.flags)
            .I32(e.startAlpha)
            .I32(e.endAlpha)
            .F32(e.duration)
            .Fill(pad);
    if (spawns)
        for (const EffectSetSpawn& s : set.spawns) {
            out.U32(s.id).U32(s.targetSlot).U32(s.flags);
            Floats(out, s.offset);
            Floats(out, s.angles);
            // The fade flag is a single byte, so the three floats after it start at offset 41 of
            // an unpadded entry.
            out.Fill(pad).U32(s.templateKey).U8(s.fadeEnabled).F32(s.fadeIn).F32(s.hold).F32(s.fadeOut);
        }
    for (const EffectSetTimeline& t : set.timelines) {
        // The element count comes before the emitter count, although the keys below are written
        // emitters first.
        out.U32(t.id)
            .I32(static_cast<std::int32_t>(t.elementKeys.size()))
            .I32(static_cast<std::int32_t>(t.emitterKeys.size()));
        if (spawns)
            out.I32(static_cast<std::int32_t>(t.spawnKeys.size()));
        out.U32(t.flags).Fill(pad);
    }
    for (const EffectSetTimeline& t : set.timelines) {
        for (const EffectSetKey& k : t.emitterKeys) {
            out.U32(k.entryId).F32(k.start);
            // Emitter keys grow from 8 to 12 bytes after version 0, while element keys stay at 8.
            // Two emitter keys and one element key take 24 bytes in version 0 and 32 in version 1.
            if (version != 0)
                out.F32(k.length);
        }
        for (const EffectSetKey& k : t.elementKeys)
            out.U32(k.entryId).F32(k.start);
        if (spawns)
            for (const EffectSetKey& k : t.spawnKeys)
                out.U32(k.entryId).F32(k.start).F32(k.length);
    }
    return out.Take();
}

} // namespace Karnwick::Testing
