/*
 * Builds animation sets and part bindings from resource bytes and manages how long they live. The
 * decoders only produce objects and the keys they name; the loaders then move each object into its
 * global list and, for a set, queue those keys with the addresses of the entry pointers to be
 * filled in. Reference counts start at zero, so a loaded object belongs to its list but has no
 * user until something acquires it. Acquiring and releasing a set walk the same entries and must
 * be paired, because the counts are 16 bits wide and wrap when lowered below zero. The slot-table
 * functions at the end apply these counts to whole tables of sets.
 */
#include "animation/sets/AnimationSet.h"

#include "animation/VectorGrowth.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/sets/AnimationSetLoader.h"
#include "core/LoadHooks.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/TypedRecords.h"
#include "world/hierarchy/PartObjects.h"
#include "world/streaming/Streaming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace Engine::Animation {
namespace {

constexpr std::size_t EntryRecordSize = 50;

[[noreturn]] void Truncated(const char* what, std::uint32_t key, std::size_t offset) {
    char message[96];
    std::snprintf(message, sizeof message, "%s 0x%08X at byte %zu: truncated payload", what, key, offset);
    throw std::runtime_error(message);
}

// Erasing the owning pointer destroys the object, so the caller must be finished with it. An
// object that is not in the list is left alone.
template <class T> void EraseOwned(std::vector<std::unique_ptr<T>>& list, const T* object) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [object](const std::unique_ptr<T>& owned) { return owned.get() == object; });
    if (it != list.end())
        list.erase(it);
}

float ReadF32(const std::uint8_t* p) {
    const std::uint32_t bits = LoadU32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

void ReleaseChannelByteMap(ChannelByteMap*& map) {
    if (!map || --map->referenceCount != 0)
        return;
    // The loader is told while the object still exists; the erase below destroys it.
    if (map->loader)
        map->loader->Unregister(map);
    EraseOwned(LoadedChannelByteMaps(), map);
    map = nullptr;
}

// Works in two passes because the id tables follow the whole block of entry records: the first
// pass reads the fixed records and notes which entries have a table, the second reads those tables
// in entry order. Empty input returns before anything is read, so the set keeps its default loop
// target of 255.
DecodedAnimationSet DecodeAnimationSet(std::span<const std::uint8_t> bytes, std::uint32_t key) {
    DecodedAnimationSet out;
    out.set = std::make_unique<AnimationSet>();
    if (bytes.empty())
        return out;
    const std::uint8_t* base = bytes.data();
    Resource::BoundedReader r(base, base + bytes.size());
    const auto offset = [&] { return static_cast<std::size_t>(r.at - base); };
    std::uint8_t count = 0;
    if (!r.U8(count) || !r.U8(out.set->loopTarget))
        Truncated("Animation set", key, offset());
    // One check covers the whole block of records, which is why the loop below can read through a
    // raw pointer without testing each field.
    if (!r.HasItems(count, EntryRecordSize))
        Truncated("Animation set", key, offset());
    out.set->entries.resize(count);
    out.keys.resize(count);
    std::vector<bool> hasTable(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        AnimationSetEntry& entry = out.set->entries[i];
        EntryKeys& keys = out.keys[i];
        const std::uint8_t* p = r.at;
        for (std::size_t j = 0; j < 8; ++j)
            keys.channelSets[j] = LoadU32(p + 4 * j);
        entry.rate = ReadF32(p + 32);
        hasTable[i] = LoadU32(p + 36) != 0;
        keys.partBinding = LoadU32(p + 40);
        // Zero becomes 1 so that an entry plays at least once. AdvanceSequence lowers its counter
        // before testing it, and a count of zero would wrap to 255 there.
        entry.repeatCount = p[44] == 0 ? 1 : p[44];
        entry.flagByte = p[46];
        entry.byteValue = p[47];
        entry.wordValue = LoadU16(p + 48);
        r.at += EntryRecordSize;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!hasTable[i])
            continue;
        std::uint32_t items = 0;
        // The 8 bytes per item are 4 for the id and 4 for the value, byte value and code, so the
        // reads below need no checks of their own. Three items take 24 bytes: 12 of ids, then 12
        // of values.
        if (!r.U32(items) || !r.Skip(4) || !r.HasItems(items, 8))
            Truncated("Animation set", key, offset());
        std::vector<IdTableItem>& table = out.set->entries[i].idTable;
        table.resize(items);
        // The ids keep the resource's order; nothing here sorts them, and the binary search in
        // FindTransition needs them ascending.
        for (IdTableItem& item : table)
            r.U32(item.id);
        for (IdTableItem& item : table) {
            std::uint16_t value = 0;
            r.U16(value);
            item.value = static_cast<std::int16_t>(value);
            r.U8(item.byteValue);
            r.U8(item.code);
        }
    }
    return out;
}

std::unique_ptr<ChannelByteMap> DecodeChannelByteMap(std::span<const std::uint8_t> bytes, std::uint32_t key) {
    auto map = std::make_unique<ChannelByteMap>();
    // 0xFF marks a bone without an entry, so both maps are filled with it before the records
    // overwrite single places.
    map->mapA.fill(0xFF);
    map->mapB.fill(0xFF);
    if (bytes.empty())
        Truncated("Part binding", key, 0);
    const std::size_t records = bytes[0];
    const std::size_t kept = std::min<std::size_t>(records, ChannelByteMap::MapSize);
    // The check uses the full record count, not the 64 that are kept: a count of 200 needs 600
    // bytes after the first one. The subtraction cannot wrap because empty input has already
    // thrown. The reported offset is the start of the first incomplete record: with 3 records in 9
    // bytes, two are whole and the offset is 7.
    if (bytes.size() - 1 < 3 * records)
        Truncated("Part binding", key, 1 + 3 * ((bytes.size() - 1) / 3));
    map->pairCount = static_cast<std::uint8_t>(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const std::uint8_t* record = bytes.data() + 1 + 3 * i;
        if (record[0] >= ChannelByteMap::MapSize)
            continue;
        // When two records name the same bone, the later one wins.
        map->mapA[record[0]] = record[1];
        map->mapB[record[0]] = record[2];
    }
    return map;
}

std::vector<std::unique_ptr<AnimationSet>>& LoadedAnimationSets() {
    static std::vector<std::unique_ptr<AnimationSet>> sets;
    return sets;
}

std::vector<std::unique_ptr<ChannelByteMap>>& LoadedChannelByteMaps() {
    static std::vector<std::unique_ptr<ChannelByteMap>> maps;
    return maps;
}

void* LoadAnimationSet(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    // A short resource throws here, before the set enters the global list.
    DecodedAnimationSet decoded = DecodeAnimationSet(bytes, Resource::Requests::CurrentKey());
    decoded.set->loader = &loader;
    std::vector<std::unique_ptr<AnimationSet>>& sets = LoadedAnimationSets();
    ReserveOneMore(sets);
    // The raw pointer is taken before the move empties decoded.set; decoded.keys is untouched by
    // the move and is still read below.
    AnimationSet* set = decoded.set.get();
    sets.push_back(std::move(decoded.set));
    // The entries do not move from here on, so the queued slots stay valid until the queue resolves.
    for (std::size_t i = 0; i < set->entries.size(); ++i) {
        AnimationSetEntry& entry = set->entries[i];
        const EntryKeys& keys = decoded.keys[i];
        // Each valid key is queued with the address of its own slot in the entry, so resizing the
        // entries while requests are outstanding would leave the queue with dangling addresses.
        for (std::size_t j = 0; j < 8; ++j)
            if (Resource::ValidKey(keys.channelSets[j]))
                Resource::Requests::Enqueue(keys.channelSets[j], &entry.channelSets[j], LoadChannelSet);
        if (keys.partBinding != Resource::NoKey)
            Resource::Requests::Enqueue(keys.partBinding, &entry.partBinding, LoadChannelByteMap);
    }
    return set;
}

void* LoadChannelByteMap(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    std::unique_ptr<ChannelByteMap> map = DecodeChannelByteMap(bytes, Resource::Requests::CurrentKey());
    map->loader = &loader;
    std::vector<std::unique_ptr<ChannelByteMap>>& maps = LoadedChannelByteMaps();
    ReserveOneMore(maps);
    ChannelByteMap* raw = map.get();
    maps.push_back(std::move(map));
    return raw;
}

// The counts of the channel sets and part bindings rise with every acquire, not just the first. A
// set with two users therefore holds two references on each of them, and each release gives one
// back.
void AcquireAnimationSet(AnimationSet* set) {
    if (!set)
        return;
    ++set->referenceCount;
    for (AnimationSetEntry& entry : set->entries) {
        for (ChannelSet* channels : entry.channelSets)
            if (channels)
                ++channels->referenceCount;
        if (entry.partBinding)
            ++entry.partBinding->referenceCount;
    }
}

void YieldDuringRelease() {
    if (World::Streaming::OnLoaderThread())
        World::Streaming::YieldIfOverBudget();
    else
        Core::LoadingScreen::Pump();
}

void ReleaseAnimationSet(AnimationSet*& set, bool pump) {
    if (!set)
        return;
    if (pump)
        YieldDuringRelease();
    // The set's own count is lowered only after this loop, so the set still counts as used while
    // the yields let other work run.
    for (AnimationSetEntry& entry : set->entries) {
        for (ChannelSet* channels : entry.channelSets)
            if (channels)
                ReleaseChannelSet(channels);
        ReleaseChannelByteMap(entry.partBinding);
        if (pump)
            YieldDuringRelease();
    }
    if (--set->referenceCount != 0)
        return;
    // The copy is needed because the caller's pointer is nulled before the set is destroyed.
    AnimationSet* doomed = set;
    for (AnimationSetEntry& entry : doomed->entries)
        std::vector<IdTableItem>().swap(entry.idTable);
    if (doomed->loader)
        doomed->loader->Unregister(doomed);
    set = nullptr;
    EraseOwned(LoadedAnimationSets(), doomed);
}

// Moves references instead of taking new ones: where the tables differ, the current set is
// released and the slot takes over the reference held by the pending table. A null pending slot
// therefore empties the current one.
void AnimationSlots::CommitPending(AnimationSlots& slots, bool pump) {
    if (!slots.pendingFlag)
        return;
    const std::size_t count = std::min(slots.sets.size(), slots.pending.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (pump)
            YieldDuringRelease();
        AnimationSet*& current = slots.sets[i];
        AnimationSet* kept = slots.pending[i];
        if (current != kept) {
            if (current)
                ReleaseAnimationSet(current, false);
            current = kept;
        } else if (current) {
            // Both tables hold a reference to the same set; one of them goes.
            ReleaseAnimationSet(current, pump);
        }
    }
    std::vector<AnimationSet*>().swap(slots.pending);
    slots.pendingFlag = 0;
}

const IdTableItem* AnimationSlots::FindTransition(const AnimationSlots& slots, std::uint16_t index,
                                                  std::uint8_t entry, std::uint16_t id) {
    if (index == 0xFFFF || index >= slots.sets.size())
        return nullptr;
    const AnimationSet* set = slots.sets[index];
    if (!set || entry >= set->entries.size())
        return nullptr;
    const std::vector<IdTableItem>& table = set->entries[entry].idTable;
    // The id is widened to the table's 32 bits, so items with ids above 0xFFFF can never match.
    const std::uint32_t wanted = id;
    const auto it =
        std::lower_bound(table.begin(), table.end(), wanted,
                         [](const IdTableItem& item, std::uint32_t value) { return item.id < value; });
    return it != table.end() && it->id == wanted ? &*it : nullptr;
}

void AnimationSlots::Acquire(AnimationSlots& slots) {
    ++slots.uses;
    for (AnimationSet* set : slots.sets)
        if (set)
            AcquireAnimationSet(set);
}

void AnimationSlots::Release(AnimationSlots*& slots, bool pump) {
    // The caller's pointer is cleared first, so it is already null while the releases below yield,
    // even if the table lives on for other users.
    AnimationSlots* table = std::exchange(slots, nullptr);
    if (!table)
        return;
    // The pending table holds references of its own, which would be lost if the sets were released
    // before it was merged.
    CommitPending(*table, pump);
    for (AnimationSet*& set : table->sets) {
        ReleaseAnimationSet(set, pump);
        if (pump)
            YieldDuringRelease();
    }
    if (table->uses > 1) {
        --table->uses;
        return;
    }
    if (table->loader)
        table->loader->Unregister(table);
    Resource::RemoveAnimationSetList(table);
}

// For example, 60 frames at a rate of 30 last 2 seconds. A rate of zero, infinity or NaN gives 0,
// which keeps the division from passing such values on to the sequence walk.
float EntryLength(const AnimationSetEntry& entry) {
    const std::uint16_t frames = World::SumAnimationFrameCounts(entry.channelSets[0]);
    if (frames == 0 || entry.rate == 0.0f || !std::isfinite(entry.rate))
        return 0.0f;
    return static_cast<float>(frames) / entry.rate;
}

} // namespace Engine::Animation
