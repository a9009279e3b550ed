// Animation sets: what a script asks an object to play. A set is an ordered sequence of entries; each
// entry names up to eight channel sets that play together as one group of track states, with the entry's
// rate, how often it repeats, a table of ids (blend codes and other per-entry values) and a part binding;
// the set names the entry at which the sequence continues after its last one.
//
// Loaded sets and part bindings are owned by one global list each and counted by their users; objects in
// slotted mode hold their sets in an AnimationSlots table indexed by animation index.
//
// Resource layouts (little-endian). Animation set: u8 entry count N, u8 loop target, N entry records of 50
// bytes {8 x u32 channel-set keys, f32 rate, u32 table flag, u32 part-binding key, u8 repeat count, u8
// unused, u8 flag byte, u8 value, u16 value}, then one id table per entry whose table flag is non-zero:
// u32 count M, 4 unused bytes, M x u32 ids, M x {i16 value, u8 value, u8 code}. Part binding: u8 count
// P, then P records {u8 bone index, u8 map A byte, u8 map B byte}.
//
// A resource shorter than its counts say throws std::runtime_error "Animation set 0x%08X at byte %zu:
// truncated payload" (or "Part binding 0x%08X ..."), and nothing of it is kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

struct ChannelSet;

// The ids of an entry's table whose code bytes are its blend codes.
inline constexpr std::uint32_t BlendInId = 0xFFFE;
inline constexpr std::uint32_t BlendOutId = 0xFFFD;
// A loop target or loop-back index of 255 ends the sequence.
inline constexpr std::uint8_t NoLoopTarget = 255;

struct IdTableItem {
    std::uint32_t id = 0;
    std::int16_t value = 0;
    std::uint8_t byteValue = 0;
    std::uint8_t code = 0;
};

// A part binding: per part (bone object) index a group byte (map A) and the state byte that re-binding
// applies to the bone (map B); 0xFF means no entry.
struct ChannelByteMap {
    static constexpr std::size_t MapSize = 64;

    std::uint16_t referenceCount = 0;
    std::uint8_t pairCount = 0;
    std::array<std::uint8_t, MapSize> mapA{};
    std::array<std::uint8_t, MapSize> mapB{};
    std::uint32_t reserved = 0;
    Resource::GameResourceLoader* loader = nullptr;
};

struct AnimationSetEntry {
    std::array<ChannelSet*, 8> channelSets{}; // slot j feeds track state j of the layer's group
    float rate = 0.0f;                        // frames per second
    std::vector<IdTableItem> idTable;         // sorted by id
    ChannelByteMap* partBinding = nullptr;
    std::uint8_t repeatCount = 1;
    std::uint8_t flagByte = 0; // low four bits the entry mode, bits 4 to 6 go to the dynamics record
    std::uint8_t byteValue = 0;
    std::uint16_t wordValue = 0;
};

struct AnimationSet {
    std::uint8_t loopTarget = NoLoopTarget;
    std::uint16_t referenceCount = 0;
    std::vector<AnimationSetEntry> entries;
    Resource::GameResourceLoader* loader = nullptr;
};

// The resource keys an entry's slots were read with, for the loader to request.
struct EntryKeys {
    std::array<std::uint32_t, 8> channelSets{};
    std::uint32_t partBinding = 0xFFFFFFFF;
};

// The decoded set and the keys of what its entries name (one EntryKeys per entry). An empty resource
// gives a set without entries.
struct DecodedAnimationSet {
    std::unique_ptr<AnimationSet> set;
    std::vector<EntryKeys> keys;
};
DecodedAnimationSet DecodeAnimationSet(std::span<const std::uint8_t> bytes, std::uint32_t key);
// Records whose bone index is 64 or more lie outside the maps and are passed over; the pair count keeps
// at most 64 records.
std::unique_ptr<ChannelByteMap> DecodeChannelByteMap(std::span<const std::uint8_t> bytes, std::uint32_t key);

// The global lists that own loaded sets and part bindings.
std::vector<std::unique_ptr<AnimationSet>>& LoadedAnimationSets();
std::vector<std::unique_ptr<ChannelByteMap>>& LoadedChannelByteMaps();

// The request queue's deserializer of part bindings.
void* LoadChannelByteMap(Resource::GameResourceLoader& loader, std::uint32_t identity);

// Lowers a part binding's count; at zero it is unregistered and destroyed. The pointer is nulled when
// the binding goes.
void ReleaseChannelByteMap(ChannelByteMap*& map);

// One more reference to the set, to each of its entries' channel sets and part bindings.
void AcquireAnimationSet(AnimationSet* set);
// The inverse: releases the entries' channel sets and part bindings, then drops the set's own reference;
// at zero the set is unregistered, destroyed and the pointer nulled. With pump, yields to the loading
// screen (main thread) or the streaming budget (loader thread) between entries. Null is ignored.
void ReleaseAnimationSet(AnimationSet*& set, bool pump);

// Lets the loading screen run on the main thread, or hands the world loader thread's slice back.
void YieldDuringRelease();

// The table of animation sets of an object in slotted mode, indexed by animation index: the object's
// animation-set list resource, which the loader builds and caches by key, shared by the objects that name
// it and by their spawned copies. The loader's typed-record lists own it.
struct AnimationSlots {
    std::vector<AnimationSet*> sets;    // each non-null pointer holds a reference
    std::vector<AnimationSet*> pending; // the sets kept while scripts replace slots, same length
    std::uint8_t pendingFlag = 0;
    // The objects in a world that use the table; the last one to let go destroys it.
    std::uint16_t uses = 0;
    Resource::GameResourceLoader* loader = nullptr;

    // Puts the pending sets back in place of the current ones and drops the pending table; nothing while
    // the pending flag is clear.
    static void CommitPending(AnimationSlots& slots, bool pump);
    // The id-table item of entry `entry` of the set at `index` whose id is `id`; null for index 0xFFFF,
    // an empty slot, an entry out of range or an id not in the table.
    static const IdTableItem* FindTransition(const AnimationSlots& slots, std::uint16_t index,
                                             std::uint8_t entry, std::uint16_t id);
    // One more use of the table and one more reference to each of its sets.
    static void Acquire(AnimationSlots& slots);
    // The inverse, with the same yields as ReleaseAnimationSet: commits the pending sets, releases every
    // set and lowers the use count; the last use unregisters the table from its loader, takes it out of
    // the loader's lists and destroys it. The pointer is nulled either way.
    static void Release(AnimationSlots*& slots, bool pump);
};

// How long an entry lasts: the frames of slot 0's set over the entry's rate; 0 without a set or rate.
float EntryLength(const AnimationSetEntry& entry);

} // namespace Engine::Animation
