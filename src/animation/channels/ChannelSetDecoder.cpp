/*
 * Turns the bytes of a channel set resource into a ChannelSet, reading strictly forward and
 * throwing at the first thing that does not fit. The set header is followed by the channels, each
 * with its own header and keys, and transform records are rewritten into the channel's value
 * buffer in the form that playback reads. A record can depend on earlier ones of its channel
 * (shared size, shared flags, last rotation), so decoding must keep the stored order. Loading also
 * queues requests for the target objects and hands the finished set to the global list.
 */
#include "animation/channels/ChannelSetDecoder.h"

#include "animation/VectorGrowth.h"
#include "animation/channels/RotationPacking.h"
#include "animation/channels/ValueProgram.h"
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/GameObjectDecoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Engine::Animation {
namespace {

// Header bits of a channel record that the reader looks at.
constexpr std::uint16_t ByteDurations = 0x0200;
// With one of these three bits set, only the first key or record stores the value, and later ones
// omit it from the data.
constexpr std::uint16_t SharedKeyFlags = 0x0800;
constexpr std::uint16_t SharedRecordFlagsBit = 0x1000;
constexpr std::uint16_t SharedRecordSize = 0x2000;
constexpr std::uint16_t NoObjectKey = 0x8000;

// Marks a key without a record; 0 would not do, since the first record starts at offset 0.
constexpr std::uint64_t NoRecord = std::numeric_limits<std::uint64_t>::max();

// A cursor over borrowed bytes. Take moves the position only after Need has passed, so the
// position never exceeds the size and Remaining cannot wrap.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::uint32_t key) : bytes_(bytes), key_(key) {}

    [[noreturn]] void Fail(const char* reason) const {
        char text[160];
        std::snprintf(text, sizeof text, "Animation channel set 0x%08X at byte %zu: %s", key_, at, reason);
        throw std::runtime_error(text);
    }
    std::uint64_t Remaining() const { return bytes_.size() - at; }
    void Need(std::uint64_t count) const {
        // Comparing with what remains, instead of adding count to the position, keeps a huge count
        // from overflowing.
        if (count > Remaining())
            Fail("truncated payload");
    }
    const std::uint8_t* Take(std::uint64_t count) {
        Need(count);
        const std::uint8_t* p = bytes_.data() + at;
        at += static_cast<std::size_t>(count);
        return p;
    }
    template <class T> T Read() {
        T v;
        // Fields can lie at odd offsets, so they are copied out instead of being read through a
        // cast pointer.
        std::memcpy(&v, Take(sizeof(T)), sizeof(T));
        return v;
    }
    // A u16 `ahead` bytes past the position, without moving.
    std::uint16_t PeekU16(std::uint64_t ahead) const {
        Need(ahead + 2);
        std::uint16_t v;
        std::memcpy(&v, bytes_.data() + at + ahead, 2);
        return v;
    }

    std::size_t at = 0;

private:
    std::span<const std::uint8_t> bytes_;
    std::uint32_t key_;
};

template <class T> void Append(std::vector<std::uint8_t>& out, T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

// trunc(c × 32767 + 0.5), toward zero.
std::int32_t Quantise(float c) {
    const float v = c * 32767.0f + 0.5f;
    // Written as a negated test so that NaN also gives 0; the bound keeps the cast within int32
    // range. Truncation makes the rounding uneven: 0.5 gives 16384, but -0.5 gives -16383.
    if (!(std::fabs(v) < 2147483520.0f))
        return 0;
    return static_cast<std::int32_t>(v);
}

std::int16_t Wrap16(std::int32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

// What the records of one channel share while it is read.
struct ChannelReading {
    // Starts afresh for each channel, so neither shared values nor the last rotation carry over to
    // the next one.
    std::uint16_t header = 0;
    int game = 0;
    bool lookAhead = false;
    bool haveFirstRecord = false;
    std::uint16_t sharedSize = 0;
    std::uint16_t sharedFlags = 0;
    Math::Quaternion previous{0.0f, 0.0f, 0.0f, 0.0f}; // the last decoded rotation
};

// A delta-coded or quantised rotation, stored as four i16 (first game) or one packed word.
void DecodeRotation(Reader& r, std::uint16_t f, ChannelReading& c, std::vector<std::uint8_t>& out) {
    std::int16_t x, y, z;
    if (f & 0x0080) {
        x = r.Read<std::int16_t>();
        y = r.Read<std::int16_t>();
        z = r.Read<std::int16_t>();
    } else {
        const std::uint16_t mode = f & 0x0780;
        // Exactly one of the three mode bits must be set; it names the axis that gets the 16-bit
        // delta, while the other two get 8-bit ones.
        if (mode != 0x0100 && mode != 0x0200 && mode != 0x0400)
            r.Fail("invalid quaternion delta encoding");
        const auto d = r.Read<std::int16_t>();
        const auto a = r.Read<std::int8_t>();
        const auto b = r.Read<std::int8_t>();
        Math::Quaternion base = c.previous;
        // A quaternion and its negative are the same rotation. Since w is not stored and is
        // rebuilt as non-negative below, the deltas must start from the form whose w is not
        // negative.
        if (base.w < 0.0f)
            base = {-base.x, -base.y, -base.z, -base.w};
        const std::int32_t x0 = Quantise(base.x), y0 = Quantise(base.y), z0 = Quantise(base.z);
        if (mode == 0x0100) {
            // With a previous x of 0.5, x0 is 16384, and a delta of -300 gives 16084. Sums past
            // the 16-bit range wrap around.
            x = Wrap16(x0 + d), y = Wrap16(y0 + a), z = Wrap16(z0 + b);
        } else if (mode == 0x0200) {
            x = Wrap16(x0 + a), y = Wrap16(y0 + d), z = Wrap16(z0 + b);
        } else {
            x = Wrap16(x0 + a), y = Wrap16(y0 + b), z = Wrap16(z0 + d);
        }
    }
    const float fx = x / 32767.0f, fy = y / 32767.0f, fz = z / 32767.0f;
    const float rest = 1.0f - fx * fx - fy * fy - fz * fz;
    // Rounding or wrapped components can push the squares above 1; w is then 0 instead of the root
    // of a negative number.
    const float fw = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    if (c.game == 0) {
        // Quantising again does not always return the same integer: x = -100 becomes -99.5 and
        // truncates to -99.
        const std::int16_t q[4] = {Wrap16(Quantise(fx)), Wrap16(Quantise(fy)), Wrap16(Quantise(fz)),
                                   Wrap16(Quantise(fw))};
        for (std::int16_t v : q)
            Append(out, v);
        // The next delta builds on the value as stored, not on fx, fy and fz, so a change to this
        // rounding or divisor would shift the rotations after it.
        c.previous = {q[0] / 32768.0f, q[1] / 32768.0f, q[2] / 32768.0f, q[3] / 32768.0f};
    } else {
        const std::uint32_t word = PackRotation(fx, fy, fz, fw);
        Append(out, word);
        c.previous = UnpackRotation(word);
    }
}

// A compact position, widened to three floats in 1/1024 units.
void DecodePosition(Reader& r, std::uint16_t f, std::vector<std::uint8_t>& out) {
    std::int32_t v[3];
    // The first two forms hold three 16-bit components; the others give 16 bits to one axis and 8
    // bits to the rest. Values are absolute, not deltas.
    switch (f & 0xF800) {
    case 0x0800:
    case 0x1000:
        v[0] = r.Read<std::int16_t>(), v[1] = r.Read<std::int16_t>(), v[2] = r.Read<std::int16_t>();
        break;
    case 0x2000:
        v[0] = r.Read<std::int16_t>(), v[1] = r.Read<std::int8_t>(), v[2] = r.Read<std::int8_t>();
        break;
    case 0x4000:
        v[0] = r.Read<std::int8_t>(), v[1] = r.Read<std::int16_t>(), v[2] = r.Read<std::int8_t>();
        break;
    case 0x8000:
        v[0] = r.Read<std::int8_t>(), v[1] = r.Read<std::int8_t>(), v[2] = r.Read<std::int16_t>();
        break;
    default:
        r.Fail("invalid position encoding");
    }
    // A stored 1536 becomes 1.5; an 8-bit component covers only -0.125 to about 0.124.
    for (std::int32_t c : v)
        Append(out, static_cast<float>(c) / 1024.0f);
}

// The raw parts: vectors, a transform block or a rotation as stored, then a time warp when the record
// has room for one.
void DecodeRaw(Reader& r, std::uint16_t s, std::uint16_t f, bool sizeShared, bool flagsShared,
               std::size_t afterFlags, std::size_t start, ChannelReading& c, std::vector<std::uint8_t>& out) {
    const std::uint32_t n = f & 3;
    if (n > 0) {
        const std::uint8_t* p = r.Take(12ull * n);
        out.insert(out.end(), p, p + 12 * n);
    } else if ((f & 0x14) == 0x04) {
        // The block takes 68 bytes in the data and 80 in memory, the last 12 being zero.
        const std::uint8_t* p = r.Take(68);
        out.insert(out.end(), p, p + 68);
        out.insert(out.end(), 12, 0);
    } else if ((f & 0x14) == 0x10) {
        const std::size_t size = c.game == 0 ? 8 : 4;
        const std::uint8_t* p = r.Take(size);
        out.insert(out.end(), p, p + size);
        // A raw rotation is copied unchanged, but it is also unpacked here because a delta-coded
        // record may follow and build on it.
        if (c.game == 0) {
            std::int16_t q[4];
            std::memcpy(q, p, 8);
            c.previous = {q[0] / 32768.0f, q[1] / 32768.0f, q[2] / 32768.0f, q[3] / 32768.0f};
        } else if (f & 0x0800) {
            std::int8_t q[4];
            std::memcpy(q, p, 4);
            c.previous = {q[0] / 127.0f, q[1] / 127.0f, q[2] / 127.0f, q[3] / 127.0f};
        } else {
            std::uint32_t word;
            std::memcpy(&word, p, 4);
            c.previous = UnpackRotation(word);
        }
    }
    if (!(f & 0x0008))
        return;
    // The size s counts the record's own size and flags fields, so 2 is taken off for each one
    // that is shared and hence absent. One vector with unshared fields uses 4 + 12 bytes: at s =
    // 16 nothing is left and the warp is skipped, at s = 24 one follows.
    const std::int64_t limit = static_cast<std::int64_t>(s) - (sizeShared ? 2 : 0) - (flagsShared ? 2 : 0);
    if (static_cast<std::int64_t>(r.at - afterFlags) >= limit)
        return;
    // A rotation-only record keeps its warp where a full rotation slot would end.
    if ((f & 0x14) == 0x10 && n == 0 && out.size() < start + 20)
        out.resize(start + 20, 0);
    // The count m is followed by 2m - 1 four-byte values, so m = 3 takes 20 bytes. Zero is handled
    // apart because the unsigned subtraction would wrap. In memory the count itself is stored as a
    // float.
    const auto m = r.Read<std::uint32_t>();
    const std::uint64_t bytes = m == 0 ? 0 : 4 * (2 * static_cast<std::uint64_t>(m) - 1);
    const std::uint8_t* p = r.Take(bytes);
    Append(out, static_cast<float>(m));
    out.insert(out.end(), p, p + bytes);
}

// One transform record from its file form into the channel's value buffer.
void DecodeRecord(Reader& r, std::size_t afterFlags, Channel& channel, ChannelReading& c) {
    const bool first = !c.haveFirstRecord;
    const bool sizeShared = !first && (c.header & SharedRecordSize);
    const bool flagsShared = !first && (c.header & SharedRecordFlagsBit);
    const std::uint16_t s = sizeShared ? c.sharedSize : r.Read<std::uint16_t>();
    std::uint16_t f = flagsShared ? c.sharedFlags : r.Read<std::uint16_t>();
    // The flags word was still read above when present, to move past it; the channel's word, which
    // adds the Shared bit, then takes its place.
    if (c.lookAhead)
        f = channel.sharedRecordFlags;
    std::vector<std::uint8_t>& out = channel.values;
    const std::size_t start = out.size();
    // A provisional size, overwritten below once the stored length is known. A compact position of
    // 4 + 6 bytes, for example, ends up as 16.
    Append(out, s);
    Append(out, f);
    bool compact = true;
    if ((f & 0x14) && (f & 0x0780))
        DecodeRotation(r, f, c, out);
    else if ((f & 3) && (f & 0xF800))
        DecodePosition(r, f, out);
    else {
        compact = false;
        DecodeRaw(r, s, f, sizeShared, flagsShared, afterFlags, start, c, out);
    }
    const std::size_t stored = out.size() - start;
    if (stored > 0xFFFF)
        r.Fail("transform record too large");
    const auto size = static_cast<std::uint16_t>(stored);
    std::memcpy(out.data() + start, &size, 2);
    if (first) {
        c.haveFirstRecord = true;
        // Raw records must share the size from the data, because DecodeRaw measures consumed bytes
        // against it. A block is 72 bytes there but 84 in memory, and with 84 a later record
        // flagged Warp would read a warp that does not exist.
        c.sharedSize = compact ? size : s;
        c.sharedFlags = f;
    }
}

void DecodeChannel(Reader& r, Channel& channel, bool wide, int game) {
    ChannelReading c;
    c.game = game;
    c.header = r.Read<std::uint16_t>();
    const std::uint16_t g = c.header;
    channel.boneIndex = r.Read<std::uint16_t>();
    const auto dataSize = r.Read<std::uint32_t>();
    // Capped by the bytes left, so a wrong size cannot force a huge allocation. It is only a hint:
    // widened records may outgrow it.
    channel.values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(dataSize, r.Remaining())));
    std::uint16_t shared = 0;
    if (!(g & NoObjectKey)) {
        channel.objectKey = r.Read<std::uint32_t>();
    } else if ((g & 0x3F00) == 0) {
        shared = r.Read<std::uint16_t>();
        r.Take(2);
    }
    const auto keyCount = r.Read<std::uint16_t>();
    r.Take(2);
    const bool byteDurations = (g & ByteDurations) != 0;
    // Checks the smallest space the keys could take before the key array is allocated.
    r.Need(static_cast<std::uint64_t>(keyCount) * (byteDurations ? 1 : 2));
    if (game != 0) {
        // The later games keep a channel of rotation-only records under one set of record flags.
        shared = 0;
        if (dataSize != 0 &&
            (g & (SharedRecordFlagsBit | SharedRecordSize)) == (SharedRecordFlagsBit | SharedRecordSize)) {
            // Skips the first key's duration and flags and the record's size to reach the record
            // flags: 1 + 2 + 2 = 5 bytes with byte durations in the narrow form, 2 + 4 + 2 = 8
            // with 16-bit ones in the wide form.
            const std::uint64_t ahead = (byteDurations ? 1 : 2) + (wide ? 4 : 2) + 2;
            const std::uint16_t f0 = r.PeekU16(ahead);
            if ((f0 & 0x14) == 0x10) {
                shared = f0 | RecordFlags::Shared;
                c.lookAhead = true;
            }
        }
    }
    channel.sharedRecordFlags = shared;
    // HasLinks is not among the kept bits; it is set below from the keys' own flags.
    channel.flags = g & ChannelFlags::FromFile;
    channel.keyCount = keyCount;
    channel.keys.resize(keyCount);

    // Appending may reallocate the value buffer, so offsets are collected first and turned into
    // pointers after the last key.
    std::vector<std::uint64_t> offsets(keyCount, NoRecord);
    std::uint16_t firstFlags = 0;
    for (std::uint32_t k = 0; k < keyCount; ++k) {
        KeyRecord& key = channel.keys[k];
        key.duration = byteDurations ? r.Read<std::uint8_t>() : r.Read<std::uint16_t>();
        std::uint16_t flags;
        if (k == 0 || !(g & SharedKeyFlags)) {
            flags =
                wide ? static_cast<std::uint16_t>(r.Read<std::uint32_t>() & 0xFFFF) : r.Read<std::uint16_t>();
            flags &= static_cast<std::uint16_t>(~KeyFlags::Cleared);
            if (k == 0)
                firstFlags = flags;
        } else {
            // Capture stays with the first key alone: shared flags of 0x0084 give the later keys
            // 0x0080.
            flags = firstFlags & static_cast<std::uint16_t>(~KeyFlags::Capture);
        }
        key.flags = flags;
        if (flags & KeyFlags::Mirrored)
            channel.flags |= ChannelFlags::HasLinks;
        const std::size_t afterFlags = r.at;
        const std::uint16_t kind = flags & KeyFlags::KindMask;
        if (kind == KeyKind::ValueProgram) {
            const auto nodes = r.Read<std::uint32_t>();
            const std::uint64_t bytes = 8ull * nodes;
            const std::uint8_t* p = r.Take(bytes);
            // A program with no nodes leaves the pointer null.
            if (nodes > 0)
                key.program = ValueKeys::BuildProgram(std::span<const std::uint8_t>(p, bytes));
        } else if (kind == KeyKind::Transform && (flags & KeyFlags::Mirrored)) {
            // A linked key stores only where its source is. Its record stays null until
            // ResolveLinkedKeys runs, since the source may lie in a channel not yet decoded.
            key.linkChannel = r.Read<std::uint16_t>();
            key.linkKey = r.Read<std::uint16_t>();
        } else if (kind == KeyKind::Transform) {
            offsets[k] = channel.values.size();
            DecodeRecord(r, afterFlags, channel, c);
            key.recordLength = channel.values.size() - offsets[k];
        }
    }
    // The buffer is complete: the records' addresses hold from now on.
    for (std::uint32_t k = 0; k < keyCount; ++k)
        if (offsets[k] != NoRecord)
            channel.keys[k].record = channel.values.data() + offsets[k];
}

} // namespace

std::unique_ptr<ChannelSet> DecodeChannelSet(std::span<const std::uint8_t> bytes, std::uint32_t key,
                                             int game) {
    if (bytes.empty())
        return nullptr;
    Reader r(bytes, key);
    auto set = std::make_unique<ChannelSet>();
    const auto h = r.Read<std::uint16_t>();
    // A first word below 0x8000 is the channel count itself, so 5 means five channels in the
    // narrow form. From 0x8000 up it only marks the wide form, and the count follows.
    const bool wide = h >= 0x8000;
    const std::uint32_t count = wide ? r.Read<std::uint16_t>() : h;
    // The mask drops LinksResolved, which would otherwise make ResolveLinkedKeys skip the set, and
    // the top bit.
    set->flags = r.Read<std::uint16_t>() & 0x7FFD;
    // Twelve bytes is the smallest channel: header, bone index, data size, key count and two
    // skipped bytes.
    r.Need(12ull * count);
    set->channels.resize(count);
    for (Channel& channel : set->channels)
        DecodeChannel(r, channel, wide, game);
    // Leftover bytes mean that the layout was misread somewhere, so the whole set is rejected.
    if (r.Remaining() != 0)
        r.Fail("unconsumed channel data");
    return set;
}

void* LoadChannelSet(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    std::unique_ptr<ChannelSet> set =
        DecodeChannelSet(bytes, Resource::Requests::CurrentKey(), Core::App().gameIndex);
    // Empty resource data ends here as null, whereas malformed data throws.
    if (!set)
        return nullptr;
    set->loader = &loader;
    // A failing request drops the queue while the resolution unwinds, so no slot of the destroyed set
    // is written later.
    for (Channel& channel : set->channels)
        if (channel.objectKey != 0)
            Resource::Requests::Enqueue(channel.objectKey, &channel.target, Resource::LoadGameObject);
    std::vector<std::unique_ptr<ChannelSet>>& sets = LoadedChannelSets();
    ReserveOneMore(sets);
    ChannelSet* raw = set.get();
    // Only the owning pointer moves; the set keeps its address, so raw and the queued target slots
    // still hold.
    sets.push_back(std::move(set));
    return raw;
}

} // namespace Engine::Animation
