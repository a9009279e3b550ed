/*
 * Decodes the effect settings of camera-zone sections, whose layout varies with version, section
 * kind and game. Each public reader works on a local cursor and local results, and writes its
 * outputs and the caller's cursor only after the last read has succeeded. ReadSettings decodes the
 * part that kinds 39 and 41 have in common; the kind-40 record shares only the flag word and
 * diffusion readers. Parts whose values are not kept are still stepped over, so that the cursor
 * stays aligned for what follows.
 */
#include "fx/ZoneSettings.h"

#include "world/components/framework/SectionCursor.h"

namespace Engine::FX::ScreenEffects {
namespace {

using Cursor = World::Components::SectionCursor;

// The flag word of a zone section: one byte in the oldest versions, else 16 bits.
bool ReadZoneFlags(Cursor& in, bool asByte, std::uint32_t& flags) {
    // A one-byte flag word ends at bit 7, so the parts under 0x100 and above cannot occur in those
    // versions.
    if (asByte) {
        std::uint8_t b = 0;
        if (!in.U8(b))
            return false;
        flags = b;
        return true;
    }
    std::uint16_t w = 0;
    if (!in.U16(w))
        return false;
    flags = w;
    return true;
}

// Six words: bit 0 switch-on, bit 2 flag; an ignored word; the second step; the first step; two ignored
// words. The steps keep their low bytes.
bool ReadDiffusionPart(Cursor& in, std::uint8_t (&bytes)[4]) {
    std::uint32_t w[6] = {};
    for (std::uint32_t& word : w)
        if (!in.U32(word))
            return false;
    // The words 5, 0, 20, 10, 0, 0 give the bytes 1, 1, 10, 20: the steps change places.
    bytes[0] = static_cast<std::uint8_t>(w[0] & 1u);
    bytes[1] = static_cast<std::uint8_t>((w[0] >> 2) & 1u);
    bytes[2] = static_cast<std::uint8_t>(w[3] & 0xFFu);
    bytes[3] = static_cast<std::uint8_t>(w[2] & 0xFFu);
    return true;
}

// The parts lie in the order of these blocks, not of their flag bits: 0x8 comes before 0x4, and
// 0x400 before 0x100. Moving a block or dropping a skip would shift every later read. On failure s
// may be partly filled, so callers pass a scratch record.
bool ReadSettings(Cursor& in, ZoneSettings& s, std::uint32_t f, std::uint32_t v, std::uint32_t kind,
                  int game) {
    const bool third = game == 2;
    std::uint32_t word = 0;
    if (f & 0x1) {
        if (!in.U32(word))
            return false;
        // The lowest byte comes first: 0x00C08040 gives 0x40, 0x80, 0xC0, and the top byte is
        // dropped.
        for (int i = 0; i < 3; ++i)
            s.burn[i] = static_cast<std::uint8_t>(word >> (8 * i));
        s.burnPresent = 1;
    }
    if (f & 0x2) {
        if (!in.U32(word))
            return false;
        for (int i = 0; i < 4; ++i)
            s.highlight[i] = static_cast<std::uint8_t>(word >> (8 * i));
        s.highlightPresent = 1;
    }
    if (f & 0x8) {
        if (!in.U32(s.smartBlur))
            return false;
        s.smartBlurPresent = 1;
    }
    if (f & 0x4) {
        if (!ReadDiffusionPart(in, s.diffusion))
            return false;
        s.diffusionPresent = 1;
    }
    if (f & 0x10) {
        float blend = 0.0f, gamma = 0.0f;
        std::uint32_t hue = 0, saturation = 0, high = 0, low = 0;
        if (!in.F32(blend) || !in.U32(hue) || !in.U32(saturation) || !in.F32(gamma) || !in.U32(high) ||
            !in.U32(low))
            return false;
        // The data holds blend, hue, saturation, gamma, high, low; this puts them in parameter
        // order and turns the integers into floats.
        const float values[6] = {blend, static_cast<float>(low), static_cast<float>(high),
                                 gamma, static_cast<float>(hue), static_cast<float>(saturation)};
        for (int i = 0; i < 6; ++i)
            s.monochrome[i] = values[i];
        s.monochromePresent = 1;
    }
    for (const std::uint32_t bit : {0x20u, 0x40u, 0x80u}) {
        if (!(f & bit))
            continue;
        if (!in.Skip(4))
            return false;
        // The 0x40 part grew by a word: in the third game a kind-39 section takes 4 bytes for it
        // at version 4 and 8 at version 5.
        if (bit == 0x40u && third && ((kind == 39 && v >= 5) || (kind == 41 && v >= 3)) && !in.Skip(4))
            return false;
    }
    if (third && kind == 39 && v > 3 && (f & 0x400) && !in.Skip(8))
        return false;
    if (f & 0x100) {
        if (!in.F32(s.brightness))
            return false;
        s.brightnessPresent = 1;
    }
    if (third && (f & 0x200) && ((kind == 39 && v >= 3) || (kind == 41 && v >= 2)) && !in.Skip(36))
        return false;
    // In other games or earlier versions a set 0x800 bit consumes nothing.
    if (third && ((kind == 39 && v >= 6) || (kind == 41 && v >= 4)) && (f & 0x800)) {
        if (!in.Floats(s.fog, 3))
            return false;
        s.fogPresent = 1;
    }
    return true;
}

} // namespace

bool ReadZoneSettings(ZoneSettings& out, std::uint32_t flags, std::uint32_t version, std::uint32_t kind,
                      int game, const std::uint8_t*& cursor, const std::uint8_t* end) {
    Cursor in(cursor, end);
    ZoneSettings read;
    if (!ReadSettings(in, read, flags, version, kind, game))
        return false;
    out = read;
    cursor = in.At();
    return true;
}

bool ReadZoneListSection(ZoneSettings& settings, std::vector<std::uint32_t>& keys, int game,
                         const std::uint8_t*& cursor, const std::uint8_t* end) {
    Cursor in(cursor, end);
    std::uint32_t version = 0, flags = 0, count = 0;
    ZoneSettings read;
    // The chain runs left to right, so it also spells out the section's layout. Versions 0 and 1
    // have one more word before the count. The count is checked against the remaining bytes before
    // anything is sized or looped by it.
    if (!in.U32(version) || !ReadZoneFlags(in, version == 0, flags) ||
        !ReadSettings(in, read, flags, version, 39, game) || (version < 2 && !in.Skip(4)) || !in.U32(count) ||
        !in.HasItems(count, 4))
        return false;
    std::vector<std::uint32_t> kept;
    kept.reserve(count < MaxZonePortals ? count : MaxZonePortals);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = 0;
        // The result can be ignored because HasItems has already covered all the keys. Keys past
        // the limit are read too, to bring the cursor to the section's end: of 12 keys, 48 bytes
        // are consumed and ten keys stay.
        in.U32(key);
        if (i < MaxZonePortals)
            kept.push_back(key);
    }
    settings = read;
    keys = std::move(kept);
    cursor = in.At();
    return true;
}

bool ReadZoneLinkSection(ZoneSettings& settings, float& inner, float& outer, std::uint32_t& key, int game,
                         const std::uint8_t*& cursor, const std::uint8_t* end) {
    Cursor in(cursor, end);
    std::uint32_t version = 0, flags = 0, readKey = 0;
    float radii[2] = {};
    ZoneSettings read;
    // Here the radii and the key come before the settings, whereas in kind 39 the keys come after
    // them.
    if (!in.U32(version) || !ReadZoneFlags(in, version == 0, flags) || !in.Floats(radii, 2) ||
        !in.U32(readKey) || !ReadSettings(in, read, flags, version, 41, game))
        return false;
    settings = read;
    inner = radii[0];
    outer = radii[1];
    key = readKey;
    cursor = in.At();
    return true;
}

bool ReadZoneBlendRecord(ZoneBlendRecord& out, std::uint32_t version, int game, const std::uint8_t*& cursor,
                         const std::uint8_t* end) {
    Cursor in(cursor, end);
    const bool third = game == 2;
    std::uint32_t flags = 0;
    float times[4] = {};
    ZoneBlendRecord read;
    // This record keeps the one-byte flag word up to version 2, while kinds 39 and 41 widen it
    // from version 1.
    if (!ReadZoneFlags(in, version <= 2, flags) || !in.Floats(times, 4))
        return false;
    read.threshold = times[0];
    read.fadeIn = times[1];
    read.fadeOut = times[2];
    read.hold = times[3];
    if (flags & 0x4) {
        if (!ReadDiffusionPart(in, read.effect.colour))
            return false;
        read.effect.enabled = 1;
    }
    // Nothing here is kept, but the sizes matter, as the caller goes on reading from the cursor
    // this leaves.
    if (((flags & 0x80) && !in.Skip(4)) || (third && version > 3 && (flags & 0x400) && !in.Skip(8)) ||
        ((flags & 0x100) && !in.Skip(4)) || (third && version >= 5 && (flags & 0x800) && !in.Skip(12)))
        return false;
    out = read;
    cursor = in.At();
    return true;
}

} // namespace Engine::FX::ScreenEffects
