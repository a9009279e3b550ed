/*
 * Keeps the loaded sets in one process-wide list and frees a set by erasing it from there once its
 * last reference is dropped. Linked keys borrow record pointers from other keys of their set, so a
 * source channel's value buffer must keep its storage for as long as the linked keys are in use.
 * Snapshot parts are created on first write access, and reading an absent part yields a shared
 * empty pointer.
 */
#include "animation/channels/ChannelSet.h"

#include "animation/channels/ValueProgram.h"
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"

#include <algorithm>

namespace Engine::Animation {

const std::shared_ptr<void>& KeyRecord::Part(int i) const {
    static const std::shared_ptr<void> none;
    return snapshot ? snapshot->shared[static_cast<std::size_t>(i)] : none;
}

SnapshotParts& KeyRecord::Snapshot() {
    if (!snapshot)
        snapshot = std::make_unique<SnapshotParts>();
    return *snapshot;
}

void KeyRecord::Reset() {
    program.reset();
    snapshot.reset();
    record = nullptr;
    recordLength = 0;
}

std::vector<std::unique_ptr<ChannelSet>>& LoadedChannelSets() {
    static std::vector<std::unique_ptr<ChannelSet>> sets;
    return sets;
}

void ReleaseChannelSet(ChannelSet* set) {
    if (!set)
        return;
    constexpr std::uint32_t QuitAllowance = 1'000'000;
    // A count of 1,000,001 becomes 1 here and the decrement below frees the set; exactly 1,000,000
    // is not above the limit and just drops to 999,999.
    if (Core::App().quitRequested && set->referenceCount > QuitAllowance)
        set->referenceCount -= QuitAllowance;
    if (--set->referenceCount != 0)
        return;
    for (Channel& channel : set->channels) {
        for (KeyRecord& key : channel.keys)
            key.Reset();
        // Swapping with an empty temporary gives the storage back, which clear() would not do.
        std::vector<KeyRecord>().swap(channel.keys);
        std::vector<std::uint8_t>().swap(channel.values);
        std::vector<PointSpan>().swap(channel.pointSpans);
        channel.pointSpanCount = 0;
    }
    if (set->loader)
        set->loader->Unregister(set);
    std::vector<std::unique_ptr<ChannelSet>>& sets = LoadedChannelSets();
    const auto it = std::find_if(sets.begin(), sets.end(), [set](const std::unique_ptr<ChannelSet>& owned) {
        return owned.get() == set;
    });
    // Erasing destroys the set, so unregistering had to come first.
    if (it != sets.end())
        sets.erase(it);
}

void ResolveLinkedKeys(ChannelSet* set) {
    if (!set || (set->flags & SetFlags::LinksResolved))
        return;
    set->flags |= SetFlags::LinksResolved;
    for (Channel& channel : set->channels) {
        if (!(channel.flags & ChannelFlags::HasLinks))
            continue;
        for (KeyRecord& key : channel.keys) {
            if (!(key.flags & KeyFlags::Mirrored) || (key.flags & KeyFlags::KindMask) != KeyKind::Transform)
                continue;
            // Only a key of this set that has a record is a source; any other link stays unresolved.
            if (key.linkChannel >= set->channels.size())
                continue;
            const Channel& source = set->channels[key.linkChannel];
            if (key.linkKey >= source.keys.size())
                continue;
            // Links are followed in key order: a source that is itself a link counts only if it
            // was resolved earlier in this walk.
            const KeyRecord& from = source.keys[key.linkKey];
            if (!from.record)
                continue;
            key.record = from.record;
            key.recordLength = from.recordLength;
            key.program = from.program;
        }
    }
}

} // namespace Engine::Animation
