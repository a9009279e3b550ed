/*
 * Reads effect shape parameters from a versioned binary section and creates shape payloads.
 * ReadSection starts from SetDefaults and lets each version add its fields, in a fixed order, to
 * what the earlier ones had. FillNoiseTables makes a payload and, as a side effect, rewrites the
 * one noise table that all shapes share.
 */
#include "fx/EffectShape.h"

#include "core/Random.h"

#include <cstring>

namespace Engine::FX::EffectShape {

std::array<float, NoiseCount> NoiseTable{};

// ReadSection relies on these values for fields that an older section lacks, so a new section
// field needs its default here as well.
void SetDefaults(Parameters& p) {
    p.billboardSize = 0.01f;
    p.billboardAspect = 1.0f;
    p.shellOffset = 0.0f;
    p.maxEdgeLength = 0.0f;
    p.maxLevel = 2;
    p.partMask = 0xFFFFFFFFu;
    p.jitter = 0.0f;
    for (Group& g : p.groups)
        g = Group{};
    p.fadeScale = 1.0f;
    p.mode = 1;
    p.unscale = 0;
    p.viewOffset = 0.0f;
    p.materialFadeNear = 1.0f;
    p.materialFadeFar = 1.0f;
    p.pathMode = 0;
    p.waveAmplitude = 0.0f;
    p.wavePhase = 0.0f;
    p.waveFrequency = 0.0f;
    p.pathNetworkKey = 0;
}

namespace {

// Takes little-endian words from a section, each only when its bytes are all there.
class ShapeSectionCursor {
public:
    ShapeSectionCursor(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}

    bool Skip(std::size_t n) {
        // The length is compared with the bytes left, so no pointer is formed past the end. A
        // failed call leaves the position where it was.
        if (!at_ || at_ > end_ || static_cast<std::size_t>(end_ - at_) < n)
            return false;
        at_ += n;
        return true;
    }
    bool Word(std::uint32_t& out) {
        const std::uint8_t* from = at_;
        if (!Skip(4))
            return false;
        std::memcpy(&out, from, 4);
        return true;
    }
    bool Real(float& out) {
        std::uint32_t bits = 0;
        if (!Word(bits))
            return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }
    const std::uint8_t* At() const { return at_; }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

bool ReadGroups(ShapeSectionCursor& in, Group (&groups)[4]) {
    for (Group& g : groups) {
        std::uint32_t slot = 0;
        if (!in.Word(slot) || !in.Real(g.size) || !in.Real(g.shrink) || !in.Real(g.aspect))
            return false;
        // Only the low byte of the word is the slot; the upper three are dropped.
        g.materialSlot = slot & 0xFFu;
    }
    return true;
}

} // namespace

bool ReadSection(Parameters& parameters, const std::uint8_t*& cursor, const std::uint8_t* end) {
    ShapeSectionCursor in(cursor, end);
    // Everything is read into a local copy, so a return on a short section leaves the caller's
    // parameters and cursor untouched.
    Parameters p;
    SetDefaults(p);
    std::uint32_t version = 0;
    // Every version has these 20 bytes, two skipped words among them. The checks below add to them
    // in file order: version 1 takes 32 bytes, version 2 takes 36. A version above 10 is read as
    // 10.
    if (!in.Skip(4) || !in.Word(version) || !in.Real(p.billboardSize) || !in.Real(p.billboardAspect) ||
        !in.Skip(4))
        return false;
    if (version >= 1) {
        std::uint32_t level = 0;
        if (!in.Real(p.shellOffset) || !in.Real(p.maxEdgeLength) || !in.Word(level))
            return false;
        p.maxLevel = static_cast<std::int32_t>(level);
    }
    if (version >= 2 && !in.Word(p.partMask))
        return false;
    if (version >= 3 && !in.Real(p.jitter))
        return false;
    if (version >= 4 && !in.Skip(32))
        return false;
    if (version >= 5 && !ReadGroups(in, p.groups))
        return false;
    if (version >= 6 && !in.Real(p.fadeScale))
        return false;
    // Sections before version 7 have no flags word; starting from 1 gives them mode 1 and unscale
    // 0. Bit 0 is the mode and bit 2 unscale, so a word of 5 sets both.
    std::uint32_t flags = 1;
    if (version >= 7 && !in.Word(flags))
        return false;
    p.mode = static_cast<std::uint8_t>(flags & 1u);
    p.unscale = static_cast<std::uint8_t>((flags >> 2) & 1u);
    if (version >= 8 && !in.Real(p.viewOffset))
        return false;
    if (version >= 9) {
        std::uint32_t path = 0;
        if (!in.Real(p.materialFadeNear) || !in.Real(p.materialFadeFar) || !in.Word(path) ||
            !in.Real(p.waveAmplitude) || !in.Real(p.wavePhase) || !in.Real(p.waveFrequency) ||
            !in.Word(p.pathNetworkKey))
            return false;
        p.pathMode = path != 0 ? 1 : 0;
    }
    if (version >= 10 && !in.Skip(12))
        return false;
    // The stepping state is the effects pass's; everything else comes from the section.
    p.active = parameters.active;
    p.accumulator = parameters.accumulator;
    p.phase = parameters.phase;
    p.rate = parameters.rate;
    // The local copy's path state and script value are still at their initial values, so this also
    // discards a path built earlier. The stepping fields had to be carried over first or they
    // would be lost.
    parameters = std::move(p);
    cursor = in.At();
    return true;
}

} // namespace Engine::FX::EffectShape

namespace Engine::FX {

std::shared_ptr<EffectShape::Parameters> FillNoiseTables(const EffectShape::Parameters* source) {
    // A reference, so the draws below advance the shared random state for whoever uses it next.
    std::uint32_t& x = Core::RandomState();
    for (float& value : EffectShape::NoiseTable) {
        x = Core::AdvanceRandom(x);
        // Bits 16 to 23 of each draw give the value: 0 becomes -0.5, 128 becomes 0 and 255 becomes
        // 0.49609375.
        value = static_cast<float>((x >> 16) & 0xFFu) / 256.0f - 0.5f;
    }
    // The copy takes the template's run-time and stepping state along with its section fields. The
    // table has been refilled by now in either case.
    if (source)
        return std::make_shared<EffectShape::Parameters>(*source);
    auto made = std::make_shared<EffectShape::Parameters>();
    EffectShape::SetDefaults(*made);
    return made;
}

} // namespace Engine::FX
