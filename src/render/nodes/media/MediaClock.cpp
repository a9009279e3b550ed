/*
 * Runs the timed entries that slots group under clock keys. Starting a key stamps its idle entries
 * with the media clock and lists them in the manager's runningEntries; stopping one idles and
 * unlists them. TickClock then reads the time, moves entries from Started to Running and idles
 * those whose time is over. Starts use the time of the last tick, not a fresh reading.
 */
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"

#include "core/Clock.h"

#include <algorithm>

namespace Engine::AI::Media {
namespace {

const std::vector<std::int32_t>* KeyEntries(const Slot& slot, std::int32_t key) {
    const auto at = slot.clockKeys.find(key);
    return at == slot.clockKeys.end() ? nullptr : &at->second;
}

// Whether a running entry goes on at the clock's time (low 32 bits, unsigned arithmetic).
bool GoesOn(const ClockEntry& entry, std::uint32_t now) {
    // The unsigned difference survives the 32-bit wrap: a start at 0xFFFFFF00 and a now of 0x100
    // give 512. With delay 100, ramp 50 and duration 200, the entry goes on at t = 250 (t2 = 150)
    // and ends at t = 300 (t2 = 200).
    const std::uint32_t t = now - entry.startMicros;
    if (t <= entry.delayMicros)
        return true;
    const std::uint32_t t2 = t - entry.delayMicros;
    if (t2 < entry.rampMicros)
        return static_cast<float>(t2) / static_cast<float>(entry.rampMicros) < 1.0f;
    return t2 < entry.durationMicros;
}

} // namespace

void Slot::StartClockKey(std::int32_t key) {
    const std::vector<std::int32_t>* entries = KeyEntries(*this, key);
    if (!entries)
        return;
    MediaManager& m = Manager();
    for (const std::int32_t e : *entries) {
        ClockEntry* entry = ActiveClockEntry(e);
        // An entry that already runs keeps its start time, and the push below cannot list it
        // twice.
        if (!entry || entry->state != Idle)
            continue;
        entry->startMicros = static_cast<std::uint32_t>(m.clockNowMicros);
        entry->state = Started;
        m.runningEntries.push_back(e);
    }
}

void Slot::StopClockKey(std::int32_t key) {
    const std::vector<std::int32_t>* entries = KeyEntries(*this, key);
    if (!entries)
        return;
    for (const std::int32_t e : *entries) {
        ClockEntry* entry = ActiveClockEntry(e);
        if (!entry || entry->state == Idle)
            continue;
        entry->state = Idle;
        RemoveRunningEntry(e);
    }
}

bool Slot::ClockKeyRunning(std::int32_t key) const {
    const std::vector<std::int32_t>* entries = KeyEntries(*this, key);
    if (!entries)
        return false;
    return std::any_of(entries->begin(), entries->end(), [](std::int32_t e) {
        const ClockEntry* entry = ActiveClockEntry(e);
        return entry && entry->state != Idle;
    });
}

void TickClock() {
    MediaManager& m = Manager();
    m.clockNowMicros = static_cast<std::uint64_t>(Core::Clock::NowMicros());
    const auto now = static_cast<std::uint32_t>(m.clockNowMicros);
    // Finishing entries leave the live list during the walk.
    m.clockWalk.assign(m.runningEntries.begin(), m.runningEntries.end());
    for (auto at = m.clockWalk.rbegin(); at != m.clockWalk.rend(); ++at) {
        ClockEntry* entry = ActiveClockEntry(*at);
        if (!entry || entry->state == Idle)
            continue;
        // The first tick after a start only changes the state, so even an entry with all spans
        // zero outlasts that tick.
        if (entry->state == Started) {
            entry->state = Running;
            continue;
        }
        if (!GoesOn(*entry, now)) {
            entry->state = Idle;
            RemoveRunningEntry(*at);
        }
    }
}

} // namespace Engine::AI::Media
