/*
 * Builds modifier chains as raw bytes. The payload functions return the body of one section, whose
 * length often depends on the layout, version or mode passed in; Section stores it with its kind
 * and flags, and Bytes frames the stored sections in the order they were added. PayloadOffset
 * repeats the framing arithmetic of Bytes, so the two must change together. The payload functions
 * share no state with the writer, so the caller must give both the same layout and game.
 */
#include "support/ModifierChainWriter.h"

namespace Karnwick::Testing {

// A mask sets bit 29 whatever the game, while Bytes writes the mask word only when the game is not
// 0. The payload is copied, so a temporary may be passed.
ModifierChainWriter& ModifierChainWriter::Section(std::uint32_t kind,
                                                  const std::vector<std::uint8_t>& payload,
                                                  std::uint32_t flags, std::optional<std::uint32_t> mask) {
    if (mask)
        flags |= 0x20000000u;
    entries_.push_back({kind, flags, mask, payload});
    return *this;
}

// Each section is closed by the kind of the one after it, so only the first kind is written up
// front and 0xFFFFFFFF closes the last. With no sections the result is empty, without even the end
// word.
std::vector<std::uint8_t> ModifierChainWriter::Bytes() const {
    ByteWriter out;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (i == 0)
            out.U32(e.kind);
        out.U32(e.flags);
        if (e.mask && game_ != 0)
            out.U32(*e.mask);
        out.Bytes(e.payload);
        out.U32(i + 1 < entries_.size() ? entries_[i + 1].kind : 0xFFFFFFFFu);
    }
    return out.Take();
}

// Counts the first kind, then flags, mask, payload and next kind per section. With two unmasked
// sections and a first payload of 4 bytes, payload 0 is at 8 and payload 1 at 8 + 4 + 4 + 4 = 20.
// Once a section exists, an index past the last gives the length of the chain.
std::size_t ModifierChainWriter::PayloadOffset(std::size_t index) const {
    std::size_t at = 4;
    for (std::size_t i = 0; i <= index && i < entries_.size(); ++i) {
        at += 4 + (entries_[i].mask && game_ != 0 ? 4 : 0);
        if (i == index)
            return at;
        at += entries_[i].payload.size() + 4;
    }
    return at;
}

namespace ModifierSections {

std::vector<std::uint8_t> Follower(bool full) {
    return full ? ByteWriter().U32(0).Take() : std::vector<std::uint8_t>{};
}

// The parameter word lies at byte 36 in the full layout and 24 in the compact one.
std::vector<std::uint8_t> Shadow(bool full, std::uint32_t options, std::uint32_t textureKey,
                                 std::uint32_t parameter, std::uint32_t extension) {
    ByteWriter out;
    if (full)
        out.U32(0);
    out.U32(options).U32(textureKey);
    out.Fill(full ? 24 : 16);
    out.U32(parameter);
    out.Fill(full ? 28 : 25);
    // Nothing here checks the game, so bit 9 adds the extension word in either layout. An
    // extension of 0 or 1 ends the section there; a larger one is followed by one more word.
    if (options & 0x200) {
        out.U32(extension);
        if (extension > 1)
            out.U32(0);
    }
    return out.Take();
}

// The link id is written before the key, the reverse of the argument order. The section has 28
// bytes up to version 28 and 32 from 29 on.
std::vector<std::uint8_t> ObjectLink(std::uint32_t version, std::uint32_t key, std::int32_t linkId,
                                     std::int32_t childSlot) {
    ByteWriter out;
    out.U32(version).U32(0x107).F32(2.5f).I32(linkId).U32(key).Fill(8);
    if (version > 28)
        out.I32(childSlot);
    return out.Take();
}

// Below mode 3 the two extra words push the later fields back, giving 48 bytes instead of 40.
std::vector<std::uint8_t> Halo(const HaloSection& h) {
    ByteWriter out;
    out.U32(h.mode).F32(h.occlusionSize);
    if (h.mode < 3)
        out.U32(0);
    out.F32(h.haloSize);
    if (h.mode < 3)
        out.U32(0);
    out.F32(h.pull).F32(h.offset[0]).F32(h.offset[1]).F32(h.offset[2]).F32(h.lowIntensity).F32(h.highIntensity);
    out.U32(h.graphicKey);
    return out.Take();
}

std::vector<std::uint8_t> Attachment(bool full, float x, float y, float z) {
    ByteWriter out;
    if (full)
        out.U32(0);
    out.U32(0).F32(x).F32(y).F32(z).U32(0);
    return out.Take();
}

namespace {
// A volume is a type byte and six floats, 25 bytes, so whatever follows it is no longer aligned to
// four bytes.
void Box(ByteWriter& out) {
    out.U8(1);
    for (int i = 0; i < 6; ++i)
        out.F32(static_cast<float>(i));
}
} // namespace

// Entries of the first list carry the value 7, those of the second 8, which tells them apart when
// read back.
std::vector<std::uint8_t> SpatialSound(std::uint32_t mode, const std::vector<std::uint32_t>& first,
                                       const std::vector<std::uint32_t>& second) {
    ByteWriter out;
    out.U32(0).U32(3).U32(mode);
    out.U32(static_cast<std::uint32_t>(first.size()));
    for (std::uint32_t id : first)
        out.U32(id).U32(7);
    out.U32(static_cast<std::uint32_t>(second.size()));
    for (std::uint32_t id : second)
        out.U32(id).U32(8);
    Box(out);
    // The second box is written only for a non-empty second list with mode bit 4 clear. One id in
    // each list gives 86 bytes, or 61 with the bit set.
    if (!second.empty() && !(mode & 0x10))
        Box(out);
    return out.Take();
}

std::vector<std::uint8_t> SpatialSoundBox(std::uint32_t mode,
                                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& first,
                                          const std::array<float, 6>& box) {
    ByteWriter out;
    out.U32(0).U32(3).U32(mode);
    out.U32(static_cast<std::uint32_t>(first.size()));
    for (const auto& [id, value] : first)
        out.U32(id).U32(value);
    out.U32(0);
    out.U8(1);
    for (const float v : box)
        out.F32(v);
    return out.Take();
}

// The length takes the first word, where the type 3 writers put 0. It is independent of the filler
// count, so a section can announce more bytes than it holds.
std::vector<std::uint8_t> SpatialSoundSkip(std::uint32_t type, std::uint32_t length, std::size_t bytes) {
    return ByteWriter().U32(length).U32(type).Fill(bytes, 0xAB).Take();
}

std::vector<std::uint8_t> Kind16(bool full, std::uint32_t mode) {
    ByteWriter out;
    out.U32(mode);
    if (mode == 256) {
        for (std::uint32_t i = 0; i < 9; ++i)
            out.U32(100 + i);
        if (full)
            out.Fill(256);
    }
    return out.Take();
}

// The extra word of version 3 sits before the eleven floats and moves them by 4 bytes, while the
// float of version 2 is added after them.
std::vector<std::uint8_t> Spring(std::uint32_t version) {
    ByteWriter out;
    out.U32(version);
    if (version == 0)
        return out.Take();
    if (version >= 3)
        out.U32(4);
    for (int i = 0; i < 11; ++i)
        out.F32(0.5f);
    if (version >= 2)
        out.F32(0.25f);
    return out.Take();
}

// The sixteen words hold their own index, so a misplaced read shows as a wrong number. Version 1
// ends with the key, at 88 bytes; from version 2 the id makes it 92.
std::vector<std::uint8_t> Surface(bool full, std::uint32_t version, std::uint32_t key, std::uint32_t id) {
    (void)full;
    ByteWriter out;
    out.U32(version);
    if (version == 0)
        return out.Take();
    out.U32(0x1).U32(0).U32(11).U32(12); // options, type 0 and its two words
    for (std::uint32_t i = 0; i < 16; ++i)
        out.U32(i);
    out.U32(key);
    if (version >= 2)
        out.U32(id);
    return out.Take();
}

// Has the same 92-byte order as Surface from version 2 on, with the caller's values in the type
// and parameter places.
std::vector<std::uint8_t> SurfaceParameters(std::uint32_t type, std::uint32_t first, std::uint32_t second,
                                            const std::array<std::uint32_t, 16>& words, std::uint32_t key) {
    ByteWriter out;
    out.U32(4).U32(0).U32(type).U32(first).U32(second);
    for (std::uint32_t word : words)
        out.U32(word);
    return out.U32(key).U32(0).Take();
}

std::vector<std::uint8_t> MeshParticles(std::uint32_t particleKey) {
    return ByteWriter().U32(0).U32(0).U32(0).U32(particleKey).Take();
}

std::vector<std::uint8_t> ThreeLink(float value) {
    return ByteWriter().U32(0).U32(0).U32(0).F32(value).Take();
}

std::vector<std::uint8_t> ScaleFactors(float value) {
    ByteWriter out;
    out.U32(0);
    for (int i = 0; i < 9; ++i)
        out.F32(value);
    return out.Take();
}

std::vector<std::uint8_t> Ellipsoid(float value) {
    ByteWriter out;
    out.U32(0);
    for (int i = 0; i < 6; ++i)
        out.F32(value);
    return out.Take();
}

std::vector<std::uint8_t> FxController(std::uint32_t version, std::uint32_t selector, std::uint32_t subKind,
                                       const std::vector<std::uint8_t>& part) {
    return ByteWriter().U32(version).U32(selector).U32(subKind).Bytes(part).Take();
}

// The part does not carry its version, so pass the one given to FxController. Below version 9 the
// point value is not written at all.
std::vector<std::uint8_t> BurstPart(std::uint32_t version, std::uint32_t key, float duration, float point) {
    ByteWriter out;
    out.U32(key).U32(0).U32(0xFFFFFFFFu).F32(duration);
    if (version >= 9)
        for (int i = 0; i < 9; ++i)
            out.F32(point);
    if (version >= 10) {
        out.U32(0);
        for (int i = 0; i < 3; ++i)
            out.F32(point);
    }
    return out.Take();
}

// Same layout as the other overload, but with distinct integers in the float places; read as
// floats they are tiny values close to 0.
std::vector<std::uint8_t> Halo(std::uint32_t mode, std::uint32_t key) {
    ByteWriter out;
    out.U32(mode).U32(3);
    if (mode < 3)
        out.U32(0);
    out.U32(4);
    if (mode < 3)
        out.U32(0);
    out.U32(10).U32(5).U32(6).U32(7).U32(8).U32(9).U32(key);
    return out.Take();
}

std::vector<std::uint8_t> VoiceSet(std::uint32_t id, const std::vector<std::uint32_t>& voices) {
    ByteWriter out;
    out.U32(0).U32(id).U32(static_cast<std::uint32_t>(voices.size()));
    for (std::uint32_t voice : voices)
        out.U32(voice);
    return out.Take();
}

// Version 0 is the version word alone. The list key needs both version 2 or more and a mode of 0,
// giving 24 bytes; otherwise a non-zero version has 20.
std::vector<std::uint8_t> ResourceItem(std::uint32_t version, std::uint32_t mode, std::uint32_t listKey) {
    ByteWriter out;
    out.U32(version);
    if (version != 0)
        out.U32(mode).U32(0x11).U32(0x22).U32(0x33);
    if (version >= 2 && mode == 0)
        out.U32(listKey);
    return out.Take();
}

std::vector<std::uint8_t> MaterialPass(std::uint32_t type, bool extended, float value) {
    ByteWriter out;
    out.U32(extended ? 1 : 0).U32(3).U32(type).U32(9);
    const int floats[5] = {7, 3, 7, 5, 4};
    // The check keeps the type inside the table; a type of 5 or more gets no floats. Only type 1
    // has extra bytes when extended: 16 + 12 + 14 = 42 in all.
    if (type < 5)
        for (int i = 0; i < floats[type]; ++i)
            out.F32(value);
    if (type == 1 && extended)
        out.U8(2).F32(value).F32(value).F32(value).U8(5);
    return out.Take();
}

// Uses the four leading words and seven floats of MaterialPass type 0, with outputs and slot in
// the places where that function writes 3 and 9.
std::vector<std::uint8_t> LayerSine(const SineAnimation& sine) {
    ByteWriter out;
    out.U32(0).U32(sine.outputs).U32(0).U32(sine.slot);
    out.F32(sine.amplitude).F32(sine.phase).F32(sine.cycles).F32(sine.start).F32(sine.end).F32(sine.period);
    out.F32(sine.offset);
    return out.Take();
}

std::vector<std::uint8_t> HandleBinding(std::uint32_t key) {
    return ByteWriter().U32(0).U32(key).Take();
}

std::vector<std::uint8_t> Boundary(std::uint8_t shape) {
    return ByteWriter().U32(1).U8(shape).Take();
}

std::vector<std::uint8_t> Oscillation(std::uint32_t options, float value) {
    ByteWriter out;
    out.U32(1).U32(options);
    // A clear bit leaves no gap, so later axes move up: options 5 writes axes 0 and 2 as 16 bytes
    // each, 40 bytes with the two leading words.
    for (int axis = 0; axis < 3; ++axis)
        if (options & (1u << axis))
            out.F32(value).Fill(8).F32(value);
    return out.Take();
}

// The curves start at byte 8 below version 2, at 24 from version 2, and at 36 for game 2 above
// version 2. They are not checked against the flags, so the caller must supply one per channel
// bit, in channel order.
std::vector<std::uint8_t> KeyedCurve(int game, std::uint32_t version, std::uint32_t flags,
                                     std::uint32_t followedKey, std::array<float, 3> offset,
                                     const std::vector<std::vector<std::uint8_t>>& curves) {
    ByteWriter out;
    out.U32(version).U32(flags);
    if (version >= 2) {
        out.U32(followedKey).F32(offset[0]).F32(offset[1]).F32(offset[2]);
        if (game == 2 && version > 2)
            out.Fill(12);
    }
    for (const auto& curve : curves)
        out.Bytes(curve);
    return out.Take();
}

// The first word of a curve record tells its type: 0 here, 1 for the drawn ramp, 2 for noise and 3
// for the sine. The triangle switch is stored as a float, not as an integer.
std::vector<std::uint8_t> CurveRamp(float start, float end, float delay, float length, float period,
                                    bool triangle) {
    return ByteWriter()
        .U32(0)
        .F32(start)
        .F32(end)
        .F32(delay)
        .F32(length)
        .F32(period)
        .Fill(4)
        .F32(triangle ? 1.0f : 0.0f)
        .Take();
}

std::vector<std::uint8_t> CurveDrawnRamp(std::array<float, 6> ranges, float length, float period,
                                         bool triangle) {
    ByteWriter out;
    out.U32(1);
    for (float r : ranges)
        out.F32(r);
    out.F32(length).F32(period).Fill(8).F32(triangle ? 1.0f : 0.0f);
    return out.Take();
}

std::vector<std::uint8_t> CurveNoise(float minimum, float maximum, float factor, float frequency) {
    return ByteWriter().U32(2).F32(minimum).F32(maximum).F32(factor).F32(frequency).Take();
}

// The record does not hold the version, so it must match the one given to KeyedCurve: 16 bytes for
// version 0, otherwise 20.
std::vector<std::uint8_t> CurveSine(std::uint32_t version, float amplitude, float period, float phaseOffset,
                                    bool fullPeriod) {
    ByteWriter out;
    out.U32(3).F32(amplitude).F32(period);
    if (version != 0)
        out.F32(phaseOffset);
    out.F32(fullPeriod ? 1.0f : 0.0f);
    return out.Take();
}

std::vector<std::uint8_t> ParticleSource(std::uint32_t key) {
    return ByteWriter().U32(0).U32(5).U32(1).U32(2).Fill(8).U32(3).U32(4).U32(key).Take();
}

// The words between version and key hold their position, 1 to 12 for version 1 and 1 to 15 above
// it, so the key moves from byte 52 to 64.
std::vector<std::uint8_t> TrailRender(std::uint32_t version, std::uint32_t key) {
    ByteWriter out;
    out.U32(version);
    if (version == 0)
        return out.Take();
    for (std::uint32_t i = 1; i <= 12; ++i)
        out.U32(i);
    if (version != 1)
        out.U32(13).U32(14).U32(15);
    out.U32(key);
    return out.Take();
}

std::vector<std::uint8_t> TrailRender(const TrailRenderFields& f) {
    // The section's order: fields 1, 2 to 4, 5, 8, 9, 15, 16, 10, 17, 11, then 12, 13, 14 and the key.
    ByteWriter out;
    // Fills the fifteen places of the other overload's version 2. The head length goes into two of
    // them, the second just before the middle half width.
    out.U32(2).U32(0).F32(f.attach[0]).F32(f.attach[1]).F32(f.attach[2]).U32(f.capacity);
    out.F32(f.headLength).F32(f.startHalfWidth).F32(f.tailLength).F32(f.endHalfWidth);
    out.U32(f.startColour).U32(f.endColour).U32(f.middleIndex);
    out.F32(f.headLength).F32(f.middleHalfWidth).U32(f.middleColour);
    return out.U32(f.key).Take();
}

std::vector<std::uint8_t> Placeholder(bool full) {
    return ByteWriter().Fill(full ? 20 : 8).Take();
}

std::vector<std::uint8_t> WaterSurface(std::uint32_t version, bool ripple, float impulseScale,
                                       float nearDistance, float farDamping, float farDistance) {
    ByteWriter out;
    out.U32(version);
    // The identity matrix and the zero word after it end at byte 72, where the far damping of the
    // older versions begins.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.F32(r == c ? 1.0f : 0.0f);
    out.U32(0);
    out.F32(version < 3 ? farDamping : 0.0f)
        .U32(0)
        .F32(impulseScale)
        .U32(0)
        .U32(0)
        .U32(ripple ? 1 : 0)
        .U32(0);
    out.F32(nearDistance).F32(version >= 3 ? farDamping : 0.0f).U32(1).F32(farDistance);
    if (version > 3)
        out.U32(0);
    return out.Take();
}

// Each version step ends the section early, so arguments for later parts are ignored: threePoint
// below version 3, splash below version 8. Version 9 with splash gives 72 + 4 + 28 + 4 = 108
// bytes.
std::vector<std::uint8_t> Floater(std::uint32_t version, float pushScale, bool threePoint, bool splash) {
    ByteWriter out;
    out.U32(version).F32(pushScale);
    if (version < 2)
        return out.Take();
    out.U32(0).F32(0.5f).F32(0.5f);
    if (version == 2) {
        out.Fill(40);
        return out.Take();
    }
    out.U32(threePoint ? 1 : 0);
    for (int i = 0; i < 12; ++i)
        out.F32(0.5f);
    if (version < 8)
        return out.Take();
    out.U32(splash ? 1 : 0);
    if (splash)
        for (std::uint32_t i = 0; i < 7; ++i)
            out.U32(i + 1);
    if (version >= 9)
        out.U32(1);
    return out.Take();
}

// The version is the second word here, because a non-zero first word marks the section written by
// EmptyWindSource. Fields newer than the version are dropped, so twoSided has no effect below
// version 2.
std::vector<std::uint8_t> WindSource(std::uint32_t version, const WindFields& f) {
    ByteWriter out;
    out.U32(0).U32(version).F32(f.minimum).F32(f.maximum);
    out.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);   // gust variance, bias, jitter, frequency
    out.F32(10.0f).F32(10.0f).F32(0.0f).F32(1.0f); // half sizes, wobble
    if (version >= 1)
        out.U32(f.field ? 1 : 0).U32(f.radial ? 1 : 0).F32(f.inner).F32(f.outer);
    if (version >= 2)
        out.U32(f.twoSided ? 1 : 0);
    if (version >= 3)
        out.U32(1).F32(0.5f);
    return out.Take();
}

std::vector<std::uint8_t> EmptyWindSource() {
    return ByteWriter().U32(1).Take();
}

} // namespace ModifierSections
} // namespace Karnwick::Testing
