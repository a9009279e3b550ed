/*
 * Holds the pools behind the script-visible indices and gives out, looks up and releases their
 * records. Allocation goes through TakeFor, which reuses the lowest free position before it grows
 * the pool. The lookups go through InUse, which answers null for an index out of range or a record
 * not in use. ResetMedia releases by owner and also keeps the channel stack and the running clock
 * list free of what it released.
 */
#include "render/nodes/media/MediaManager.h"

#include "ai/machine/Fatal.h"
#include "core/Log.h"

#include <algorithm>

namespace Engine::AI::Media {
namespace {

bool Used(const Slot& s) {
    return s.active;
}
bool Used(const Action& a) {
    return a.inUse;
}
bool Used(const Trigger& t) {
    return t.active;
}
bool Used(const ClockEntry& e) {
    return e.active;
}

// The lowest index whose record is not in use, reset to a fresh record, else a fresh record appended.
template <class T> std::int32_t TakeLowest(std::vector<T>& pool) {
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (!Used(pool[i])) {
            // The old contents go here, so nothing of a former record, such as its action lists,
            // reaches the new owner.
            pool[i] = T{};
            return static_cast<std::int32_t>(i);
        }
    // Growth can move the whole pool: pointers from the lookups must not be held across an
    // allocation in the same pool.
    pool.emplace_back();
    return static_cast<std::int32_t>(pool.size() - 1);
}

void MarkUsed(Slot& s) {
    s.active = true;
}
void MarkUsed(Action& a) {
    a.inUse = true;
}
void MarkUsed(Trigger& t) {
    t.active = true;
}
void MarkUsed(ClockEntry& e) {
    e.active = true;
}

// The lowest free record, fresh, owned and in use.
template <class T> std::int32_t TakeFor(std::vector<T>& pool, Object* owner) {
    // TakeLowest leaves the record free; until MarkUsed runs, another call would hand out the same
    // index.
    const std::int32_t index = TakeLowest(pool);
    pool[index].owner = owner;
    MarkUsed(pool[index]);
    return index;
}

// Checks the range only, so -1, the default of many index fields, gives null, while a free record
// is still returned.
template <class T> T* InPool(std::vector<T>& pool, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < pool.size() ? &pool[index] : nullptr;
}

// The record at the index when it is in its pool and in use.
template <class T> T* InUse(std::vector<T>& pool, std::int32_t index) {
    T* record = InPool(pool, index);
    return record && Used(*record) ? record : nullptr;
}

std::vector<Slot>& PoolOf(Pool pool) {
    MediaManager& m = Manager();
    return pool == Pool::Channels ? m.channels : pool == Pool::Items ? m.items : m.renderNodeSlots;
}

// Matches a record's owner: everyone's without an owner.
bool OwnedBy(const Object* recordOwner, const Object* owner) {
    return owner == nullptr || recordOwner == owner;
}

// The owner's records (everyone's) back to fresh ones, not in use, with the storage of their lists released.
template <class T> void ReleaseOwned(std::vector<T>& pool, const Object* owner) {
    for (T& record : pool)
        if (Used(record) && OwnedBy(record.owner, owner))
            record = T{};
}

// Swapping with an empty vector gives the memory back, which clear() would not do.
template <class T> void Drop(std::vector<T>& pool) {
    std::vector<T>().swap(pool);
}

} // namespace

MediaManager& Manager() {
    static MediaManager manager;
    return manager;
}

std::int32_t AllocateSlot(Pool pool, Object* owner) {
    return TakeFor(PoolOf(pool), owner);
}

std::int32_t AllocateAction(Object* owner, std::uint8_t kind) {
    const std::int32_t index = TakeFor(Manager().actions, owner);
    Manager().actions[index].kind = kind;
    return index;
}

std::int32_t AllocateTrigger(Object* owner) {
    return TakeFor(Manager().triggers, owner);
}

std::int32_t AllocateClockEntry(Object* owner) {
    return TakeFor(Manager().clockEntries, owner);
}

void RemoveRunningEntry(std::int32_t index) {
    std::vector<std::int32_t>& running = Manager().runningEntries;
    // Erasing keeps the others in their start order; an index that is not listed changes nothing.
    const auto at = std::find(running.begin(), running.end(), index);
    if (at != running.end())
        running.erase(at);
}

void ResetMedia(const Object* owner) {
    MediaManager& m = Manager();
    if (owner) {
        // The stack must be filtered before the channels are released, since a released record no
        // longer names its owner. Indices outside the pool stay on the stack.
        std::erase_if(m.channelStack, [&](std::int32_t c) {
            const Slot* channel = InPool(m.channels, c);
            return channel && channel->owner == owner;
        });
    } else {
        m.channelStack.clear();
    }
    ReleaseOwned(m.channels, owner);
    ReleaseOwned(m.triggers, owner);
    ReleaseOwned(m.actions, owner);
    ReleaseOwned(m.items, owner);
    // Clock entries need their own loop because their indices may also stand in runningEntries. An
    // index left there would make the tick treat the position's next entry as a listed one, and
    // starting that entry would list it twice.
    for (std::size_t i = 0; i < m.clockEntries.size(); ++i) {
        ClockEntry& entry = m.clockEntries[i];
        if (!entry.active || !OwnedBy(entry.owner, owner))
            continue;
        if (entry.state != Idle) {
            entry.state = Idle;
            RemoveRunningEntry(static_cast<std::int32_t>(i));
        }
        entry = ClockEntry{};
    }
    ReleaseOwned(m.renderNodeSlots, owner);
    // A full reset also shrinks the pools to nothing, so the next allocation in each begins again
    // at index 0.
    if (!owner) {
        Drop(m.channels);
        Drop(m.triggers);
        Drop(m.actions);
        Drop(m.items);
        Drop(m.clockEntries);
        Drop(m.renderNodeSlots);
        m.runningEntries.clear();
    }
}

Slot* ActiveChannel(std::int32_t index) {
    return InUse(Manager().channels, index);
}
Slot* ActiveItem(std::int32_t index) {
    return InUse(Manager().items, index);
}
Slot* ActiveRenderNodeSlot(std::int32_t index) {
    return InUse(Manager().renderNodeSlots, index);
}
Action* ActionInUse(std::int32_t index) {
    return InUse(Manager().actions, index);
}
Trigger* ActiveTrigger(std::int32_t index) {
    return InUse(Manager().triggers, index);
}
ClockEntry* ActiveClockEntry(std::int32_t index) {
    return InUse(Manager().clockEntries, index);
}

void LogInactiveSlot(std::int32_t index) {
    Log::Critical(Log::Format("ai: cannot dereference inactive media pointer slot %d", index));
    EndAfterFatalLine("inactive media slot");
}

void LogUnsupportedClockMode(std::int32_t mode, std::size_t index) {
    Log::Critical(Log::Format("ai: unsupported media clock entry mode %d (slot %zu)", mode, index));
    EndAfterFatalLine("unsupported media clock entry mode");
}

} // namespace Engine::AI::Media
