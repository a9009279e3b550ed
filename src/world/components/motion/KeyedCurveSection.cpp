// The kind-45 section: version, flags, (version 2 on) the followed object's key and the offset, in the
// third game from version 3 on twelve unused bytes, then one curve record per channel whose bit is set.
#include "core/AppState.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/motion/KeyedCurve.h"

namespace Engine::World::Components {
namespace {

// Flag bits of the section.
constexpr std::uint32_t GroupBits[3] = {0x1, 0x10, 0x100};
// Each group has its own bit followed by three channel bits: rotation uses bits 1 to 3,
// translation 5 to 7 and scale 9 to 11. Flags 0x23 turn the rotation group on and enable channels
// 0 and 3.
constexpr int FirstChannelBit[3] = {1, 5, 9};
constexpr std::uint32_t ClockModeBit = 0x1000;
constexpr std::uint32_t FollowBit = 0x2000;
constexpr std::uint32_t AccumulateBit = 0x4000;

// One curve record into the channel (already marked enabled).
bool ReadCurve(SectionCursor& in, KeyedCurve::Channel& ch, std::uint32_t version) {
    std::uint32_t code = 0;
    if (!in.U32(code))
        return false;
    float last = 0.0f;
    switch (code) {
    case 0: { // ramp
        float v[5];
        // The fields are assigned after the whole record has been read, as in the other cases, so
        // a short record leaves the channel's values alone.
        if (!in.Floats(v, 5) || !in.Skip(4) || !in.F32(last))
            return false;
        ch.type = KeyedCurve::Ramp;
        ch.a = v[0];
        ch.b = v[1];
        ch.c = v[2];
        ch.d = v[3];
        ch.e = v[4];
        ch.f = 0.0f;
        // The flag is stored as a float, and any value other than zero sets it.
        ch.pingpong = last != 0.0f;
        return true;
    }
    case 1: { // ramp with drawn start, end and delay
        float ranges[6];
        float v[2];
        if (!in.Floats(ranges, 6) || !in.Floats(v, 2) || !in.Skip(8) || !in.F32(last))
            return false;
        ch.type = KeyedCurve::DrawnRamp;
        for (int i = 0; i < 3; ++i) {
            ch.ranges[i][0] = ranges[2 * i];
            ch.ranges[i][1] = ranges[2 * i + 1];
        }
        ch.d = v[0];
        ch.e = v[1];
        // A phase of 0 makes the first evaluation draw start, end and delay, so these zeros are
        // placeholders.
        ch.a = ch.b = ch.c = ch.f = 0.0f;
        ch.pingpong = last != 0.0f;
        return true;
    }
    case 2: { // noise
        float v[4];
        if (!in.Floats(v, 4))
            return false;
        ch.type = KeyedCurve::Noise;
        ch.a = v[0];
        ch.b = v[1];
        ch.c = v[2];
        ch.d = v[3];
        return true;
    }
    case 3: { // sine
        float v[2];
        float phaseOffset = 0.0f;
        // Version 0 records have no phase offset, so reading one there would take the pingpong
        // float in its place.
        if (!in.Floats(v, 2) || (version != 0 && !in.F32(phaseOffset)) || !in.F32(last))
            return false;
        ch.type = KeyedCurve::Sine;
        ch.a = v[0];
        ch.b = v[1];
        ch.c = phaseOffset;
        // A speed of 0 keeps the sine at 0 until RebindKeyedCurve sets it from the period.
        ch.d = 0.0f;
        ch.e = 0.0f;
        ch.pingpong = last != 0.0f;
        return true;
    }
    default:
        // Nothing after the code is consumed, so the next record is read from directly behind it.
        ch.type = KeyedCurve::None;
        return true;
    }
}

} // namespace

bool ReadKeyedCurveSection(KeyedCurve& payload, vur::ziz::GameObject* owner, const std::uint8_t*& cursor,
                           const std::uint8_t* end, std::uint32_t& key) {
    SectionCursor in(cursor, end);
    std::uint32_t version = 0, flags = 0, followedKey = 0;
    if (!in.U32(version) || !in.U32(flags))
        return false;
    // Reading goes into a copy so that a failure halfway leaves the payload as it was. Values the
    // section does not carry, such as the offset before version 2 or the parameters of a disabled
    // channel, keep their former contents.
    KeyedCurve read = payload;
    if (version >= 2) {
        if (!in.U32(followedKey) || !in.Floats(read.offset, 3))
            return false;
        if (Core::CurrentGame() == 2 && version > 2 && !in.Skip(12))
            return false;
    }
    read.clockMode = (flags & ClockModeBit) ? 1u : 0u;
    read.follow = (flags & FollowBit) ? 1 : 0;
    read.accumulate = (flags & AccumulateBit) ? 1 : 0;
    std::uint8_t* groups[3] = {&read.rotationOn, &read.translationOn, &read.scaleOn};
    for (int g = 0; g < 3; ++g) {
        *groups[g] = (flags & GroupBits[g]) ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            KeyedCurve::Channel& ch = read.channels[3 * g + i];
            ch.enabled = (flags >> (FirstChannelBit[g] + i)) & 1u;
            // The record is present whenever the channel bit is set, even if the group bit is off;
            // skipping it then would misplace the records that follow.
            if (ch.enabled && !ReadCurve(in, ch, version))
                return false;
        }
    }
    // The handle is taken after the last read that can fail, and while the payload still holds its
    // old one.
    read.followed = followedKey != 0 && followedKey != 0xFFFFFFFFu
                        ? Resource::References::AcquireByKey(followedKey)
                        : nullptr;
    payload = std::move(read);
    // The base comes after the move because CaptureBase reads the new follow flag, handle and
    // offset from the payload.
    if (owner)
        KeyedCurve::CaptureBase(payload, *owner);
    key = followedKey;
    cursor = in.At();
    return true;
}

} // namespace Engine::World::Components
