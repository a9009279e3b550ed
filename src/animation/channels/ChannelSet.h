// Animation channel sets: the unit of authored animation data. A set holds one channel per animated
// target (the animated object itself, another object, or one of its bone objects); a channel is a list of
// keys, each lasting a whole number of frames at 60 per second, and a value buffer that holds the keys'
// transform records back to back.
//
// Loaded sets (animation/channels/ChannelSetDecoder.h) are owned by one global list and counted by their
// users; the time-rewind recorder builds recording sets of its own
// (animation/channels/RecordingChannelSet.h). Every reader treats both alike.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

namespace ValueKeys {
struct Program;
}

// Key flag bits.
namespace KeyFlags {
inline constexpr std::uint16_t OneShot = 0x0001;      // acts only while the channel state's done bit is clear
inline constexpr std::uint16_t Cleared = 0x0002;      // never kept from the file
inline constexpr std::uint16_t Capture = 0x0004;      // copies the target's transform when stepped
inline constexpr std::uint16_t StopOnResult = 0x0008; // a value program's non-zero result stops the channel
inline constexpr std::uint16_t StopOnZero = 0x0010;   // (without 0x0008) a zero result stops it
inline constexpr std::uint16_t Mirrored = 0x0020;     // linked key played mirrored
inline constexpr std::uint16_t NoInterpolation = 0x0800;
inline constexpr std::uint16_t KindMask = 0x17C0;
inline constexpr std::uint16_t LabelMask = 0xF000;
} // namespace KeyFlags

// Key kinds (key flags & KindMask); other values carry no data.
namespace KeyKind {
inline constexpr std::uint16_t ValueProgram = 0x0040;
inline constexpr std::uint16_t Transform = 0x0080;
inline constexpr std::uint16_t Snapshot = 0x0100;
inline constexpr std::uint16_t Jump = 0x0200;
inline constexpr std::uint16_t Sync = 0x0400;
inline constexpr std::uint16_t Event = 0x1000;
} // namespace KeyKind

// Channel flag bits.
namespace ChannelFlags {
inline constexpr std::uint16_t StartsActive = 0x0001;
inline constexpr std::uint16_t Loops = 0x0002;
inline constexpr std::uint16_t HoldsEnd = 0x0004;    // deactivates at the end of its last key
inline constexpr std::uint16_t RunsGuarded = 0x0008; // value programs run while the guard switch is on
inline constexpr std::uint16_t HasLinks = 0x0010;    // at least one key is a linked key
inline constexpr std::uint16_t Selector = 0x0040;    // keys are taken through the channel state's selector
inline constexpr std::uint16_t FromFile = 0x40AF;    // the header bits a loaded channel keeps
} // namespace ChannelFlags

// Set flag bits.
namespace SetFlags {
inline constexpr std::uint16_t NoCapture = 0x0001;     // capture-marker keys copy no transform
inline constexpr std::uint16_t LinksResolved = 0x0002; // ResolveLinkedKeys has run
} // namespace SetFlags

// Transform record flags F (the u16 after the record's size).
namespace RecordFlags {
inline constexpr std::uint16_t VectorCount = 0x0003; // position vectors: start point and control points
inline constexpr std::uint16_t Block = 0x0004;       // 80-byte transform block
inline constexpr std::uint16_t Warp = 0x0008;        // time warp
inline constexpr std::uint16_t Rotation = 0x0010;    // 16-byte rotation slot
inline constexpr std::uint16_t Attach = 0x0020;      // a bone target attaches to the current object
inline constexpr std::uint16_t OwnTarget = 0x0040;   // the record holds its own interpolation target
inline constexpr std::uint16_t RotationI8 = 0x0800;  // rotation forms, tested in this order
inline constexpr std::uint16_t RotationI16 = 0x1000;
inline constexpr std::uint16_t Rotation24 = 0x2000;
inline constexpr std::uint16_t RotationPacked = 0x4000;
inline constexpr std::uint16_t Shared = 0x4000; // in a channel's shared record flags: they are in force
inline constexpr std::uint16_t None = 0xFFFF;   // flags in force of a key that has no record
} // namespace RecordFlags

// The start-animation record that the time-rewind recorder keeps with an AI snapshot: the 20 bytes of the
// object's latest start-animation key (sub-kind 1 layout), the seconds since that key and whether it was
// kept at all.
struct StartAnimationPart {
    std::array<std::uint8_t, 20> record{};
    float seconds = 0.0f;
    std::uint8_t present = 0;
};

// A recorded value of a snapshot entry: the recorder's bytes (an AI instance's state) and the start-
// animation part that goes with them.
struct RecordedValue {
    std::vector<std::uint8_t> bytes;
    StartAnimationPart startAnimation;
};

// What the time-rewind recorder keeps with a snapshot entry: a recorded value and four shared parts.
struct SnapshotParts {
    std::optional<RecordedValue> recordedValue;
    std::array<std::shared_ptr<void>, 4> shared;
};

// One key. Loaded keys fill the first fields; the time-rewind recorder uses the same record for its
// snapshot entries and fills the snapshot parts, which event keys read back. Decoded keys have none, so
// the parts live behind a pointer and a loaded key stays small.
struct KeyRecord {
    // The shared snapshot parts that event keys read.
    static constexpr int RecordedVectorPart = 0; // model-instance snapshot (event sub-kind 16)
    static constexpr int ChannelStatesPart = 1;  // vur::anim::AnimationChannelStateSnapshot (snapshot keys)
    static constexpr int SegmentChainPart = 2;   // segment-chain playback snapshot (event sub-kind 19)
    // The chain-deformation positions (event sub-kind 6).
    static constexpr int ChainDeformationPart = 3;

    KeyRecord() = default;
    KeyRecord(std::uint16_t frames, std::uint16_t keyFlags) : duration(frames), flags(keyFlags) {}

    std::uint16_t duration = 0; // frames at 60 per second
    std::uint16_t flags = 0;
    // The transform or event record: a pointer into a value buffer, null for keys without one. An event
    // record pointer with bit 0 set is no address: it carries the event's sub-kind in its bits 16 and up.
    const std::uint8_t* record = nullptr;
    std::uint64_t recordLength = 0; // bytes of the record
    std::uint16_t linkChannel = 0;  // linked keys: the key whose record and program they share
    std::uint16_t linkKey = 0;
    std::shared_ptr<ValueKeys::Program> program;
    std::unique_ptr<SnapshotParts> snapshot; // null until the recorder fills a part

    // The recorded value, or null.
    const RecordedValue* Recorded() const {
        return snapshot && snapshot->recordedValue ? &*snapshot->recordedValue : nullptr;
    }
    // Shared part i (an empty pointer when there is none).
    const std::shared_ptr<void>& Part(int i) const;
    // The snapshot parts, made when missing.
    SnapshotParts& Snapshot();
    // Drops the program and the snapshot parts and forgets the record.
    void Reset();
};

// A point key's length and points, worked out once (animation/channels/PointSpans.h).
struct PointSpan {
    enum Kind : std::uint8_t { None, Holds, Straight };
    float start[3] = {};        // the record's position
    float end[3] = {};          // the next key's position (Straight)
    float seconds = 0.0f;       // KeySeconds of the key
    std::uint16_t duration = 0; // the key's duration and flags when worked out
    std::uint16_t flags = 0;
    Kind kind = None; // None: the key's record is taken; Holds: at start; Straight: from start toward end
};

struct Channel {
    // Filled by the request queue from the object key; null means the animated object itself.
    vur::ziz::GameObject* target = nullptr;
    std::uint32_t objectKey = 0;
    std::vector<KeyRecord> keys;
    std::vector<std::uint8_t> values; // the keys' transform records, in key order
    std::uint16_t keyCount = 0;       // keys in use (recording rings fill their keys one by one)
    std::uint16_t flags = 0;
    std::uint16_t boneIndex = 0xFFFF; // 0xFFFF: the target itself, else one of its bone objects
    std::uint16_t sharedRecordFlags = 0;
    // The keys' spans, one per key in use, and the channel word they were worked out with.
    std::vector<PointSpan> pointSpans;
    std::uint32_t pointSpanWord = 0;
    std::uint32_t pointSpanCount = 0; // pointSpans.size()
};

struct ChannelSet {
    std::vector<Channel> channels;
    std::uint16_t flags = 0;
    std::uint32_t referenceCount = 0;
    // The loader that built the set; null for sets built in memory.
    Resource::GameResourceLoader* loader = nullptr;
    // Set for the sets that CreateRecordingChannelSet builds.
    bool recording = false;

    // Frees a recording set with its channels, key records, value buffers and embedded track state.
    // Null, and a loaded set (which its list owns), are left alone.
    static void Destroy(ChannelSet* set);
};

// The keys a channel has in use: its key count, at most its key records.
inline std::uint32_t KeyCount(const Channel& channel) {
    const std::size_t records = channel.keys.size();
    return channel.keyCount < records ? channel.keyCount : static_cast<std::uint32_t>(records);
}

// How long a key lasts, in seconds.
inline float KeySeconds(const KeyRecord& key) {
    return static_cast<float>(key.duration) / 60.0f;
}

// The global list that owns every loaded set (appended on load, erased on the last release).
std::vector<std::unique_ptr<ChannelSet>>& LoadedChannelSets();

// Drops one reference; at zero the set is unregistered from its loader and destroyed. Null is ignored.
// While the application quits, a count above 1,000,000 first loses 1,000,000.
void ReleaseChannelSet(ChannelSet* set);

// Lets every linked key share its source key's record and program, once per set. A link that names no
// key with a record leaves the key without one.
void ResolveLinkedKeys(ChannelSet* set);

} // namespace Engine::Animation
