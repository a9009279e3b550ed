#include "render/nodes/media/MediaManager.h"

#include "ai/machine/Fatal.h"
#include "core/Log.h"

#include <algorithm>

namespace Engine::AI::Media {
namespace {

// The lowest index whose record the test calls free, else a fresh record appended.
template <class T, class Free> std::int32_t TakeLowest(std::vector<T>& pool, Free free) {
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (free(pool[i])) {
            pool[i] = T{};
            return static_cast<std::int32_t>(i);
        }
    pool.emplace_back();
    return static_cast<std::int32_t>(pool.size() - 1);
}

template <class T> T* InPool(std::vector<T>& pool, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < pool.size() ? &pool[index] : nullptr;
}

std::vector<Slot>& PoolOf(Pool pool) {
    MediaManager& m = Manager();
    return pool == Pool::Channels ? m.channels : pool == Pool::Items ? m.items : m.renderNodeSlots;
}

// Matches a record's owner: everyone's without an owner.
bool OwnedBy(const Object* recordOwner, const Object* owner) {
    return owner == nullptr || recordOwner == owner;
}

// Back to a fresh, inactive slot with the storage of its lists released.
void ReleaseSlots(std::vector<Slot>& pool, const Object* owner) {
    for (Slot& slot : pool)
        if (slot.active && OwnedBy(slot.owner, owner))
            slot = Slot{};
}

template <class T> void Drop(std::vector<T>& pool) {
    std::vector<T>().swap(pool);
}

} // namespace

MediaManager& Manager() {
    static MediaManager manager;
    return manager;
}

std::int32_t AllocateSlot(Pool pool, Object* owner) {
    std::vector<Slot>& slots = PoolOf(pool);
    const std::int32_t index = TakeLowest(slots, [](const Slot& s) { return !s.active; });
    slots[index].owner = owner;
    slots[index].active = true;
    return index;
}

std::int32_t AllocateAction(Object* owner, std::uint8_t kind) {
    std::vector<Action>& actions = Manager().actions;
    const std::int32_t index = TakeLowest(actions, [](const Action& a) { return !a.inUse; });
    actions[index].owner = owner;
    actions[index].kind = kind;
    actions[index].inUse = true;
    return index;
}

std::int32_t AllocateTrigger(Object* owner) {
    std::vector<Trigger>& triggers = Manager().triggers;
    const std::int32_t index = TakeLowest(triggers, [](const Trigger& t) { return !t.active; });
    triggers[index].owner = owner;
    triggers[index].active = true;
    return index;
}

std::int32_t AllocateClockEntry(Object* owner) {
    std::vector<ClockEntry>& entries = Manager().clockEntries;
    const std::int32_t index = TakeLowest(entries, [](const ClockEntry& e) { return !e.active; });
    entries[index].owner = owner;
    entries[index].active = true;
    return index;
}

void ResetMedia(const Object* owner) {
    MediaManager& m = Manager();
    if (owner) {
        std::erase_if(m.channelStack, [&](std::int32_t c) {
            const Slot* channel = InPool(m.channels, c);
            return channel && channel->owner == owner;
        });
    } else {
        m.channelStack.clear();
    }
    ReleaseSlots(m.channels, owner);
    for (Trigger& trigger : m.triggers)
        if (trigger.active && OwnedBy(trigger.owner, owner))
            trigger = Trigger{};
    for (Action& action : m.actions)
        if (action.inUse && OwnedBy(action.owner, owner))
            action = Action{};
    ReleaseSlots(m.items, owner);
    for (std::size_t i = 0; i < m.clockEntries.size(); ++i) {
        ClockEntry& entry = m.clockEntries[i];
        if (!entry.active || !OwnedBy(entry.owner, owner))
            continue;
        if (entry.state != Idle) {
            entry.state = Idle;
            const auto at = std::find(m.runningEntries.begin(), m.runningEntries.end(), static_cast<std::int32_t>(i));
            if (at != m.runningEntries.end())
                m.runningEntries.erase(at);
        }
        entry = ClockEntry{};
    }
    ReleaseSlots(m.renderNodeSlots, owner);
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
    Slot* s = InPool(Manager().channels, index);
    return s && s->active ? s : nullptr;
}
Slot* ActiveItem(std::int32_t index) {
    Slot* s = InPool(Manager().items, index);
    return s && s->active ? s : nullptr;
}
Slot* ActiveRenderNodeSlot(std::int32_t index) {
    Slot* s = InPool(Manager().renderNodeSlots, index);
    return s && s->active ? s : nullptr;
}
Action* ActionInUse(std::int32_t index) {
    Action* a = InPool(Manager().actions, index);
    return a && a->inUse ? a : nullptr;
}
Trigger* ActiveTrigger(std::int32_t index) {
    Trigger* t = InPool(Manager().triggers, index);
    return t && t->active ? t : nullptr;
}
ClockEntry* ActiveClockEntry(std::int32_t index) {
    ClockEntry* e = InPool(Manager().clockEntries, index);
    return e && e->active ? e : nullptr;
}

void LogInactiveSlot(std::int32_t index) {
    Log::Write(Log::CriticalLevel, Log::Format("ai: cannot dereference inactive media pointer slot %d", index));
    EndAfterFatalLine("inactive media slot");
}

void LogUnsupportedClockMode(std::int32_t mode, std::size_t index) {
    Log::Write(Log::CriticalLevel,
               Log::Format("ai: unsupported media clock entry mode %d (slot %zu)", mode, index));
    EndAfterFatalLine("unsupported media clock entry mode");
}

} // namespace Engine::AI::Media
