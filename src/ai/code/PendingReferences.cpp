/*
 * Keeps one table of unresolved references, filled while code is prepared and settled at link
 * time. Preparing adds places under a key, a loader binds the slot where the object will appear,
 * and WriteKnownValues reads that slot and patches the places. Places and slots are raw addresses
 * into memory owned elsewhere, so that memory's owner must have them dropped or unbound before
 * freeing it.
 */
#include "ai/code/PendingReferences.h"

#include "ai/machine/VmHooks.h"

#include <algorithm>

namespace Engine::AI {
namespace {

bool InRange(const void* address, std::uintptr_t first, std::size_t length) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // Comparing the distance from the start avoids computing the end, which could wrap. With start
    // 100 and length 8, address 107 is inside and 108 is not.
    return at >= first && at - first < length;
}

} // namespace

std::map<std::uint32_t, PendingReference>& PendingReferences::Entries() {
    static std::map<std::uint32_t, PendingReference> entries;
    return entries;
}

PendingReference& PendingReferences::Entry(std::uint32_t key) {
    return Entries()[key];
}

void PendingReferences::BindSlot(std::uint32_t key, BoundSlot slot) {
    const auto found = Entries().find(key);
    // Looking the key up instead of calling Entry keeps keys that no prepared code refers to out
    // of the table.
    if (found == Entries().end())
        return;
    found->second.slot = slot;
    found->second.known = true;
}

void PendingReferences::UnbindSlotsInRange(const void* start, std::size_t length) {
    if (!start || length == 0)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    for (auto& [key, entry] : Entries())
        if (InRange(entry.slot.address, first, length)) {
            // The entry and its places stay, so a later BindSlot for the key can still settle
            // them.
            entry.slot = {};
            entry.known = false;
        }
}

void PendingReferences::DropPlacesInRange(const void* start, std::size_t length) {
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    if (length == 0 || first + length < first)
        return;
    auto& entries = Entries();
    for (auto it = entries.begin(); it != entries.end();) {
        std::erase_if(it->second.places,
                      [&](const std::uint32_t* place) { return InRange(place, first, length); });
        // Erasing invalidates the iterator, so the loop continues from the one that erase returns.
        it = it->second.places.empty() ? entries.erase(it) : std::next(it);
    }
}

void PendingReferences::WriteKnownValues() {
    for (auto& [key, entry] : Entries()) {
        if (!entry.known)
            continue;
        const void* object = entry.slot.Object();
        std::uint32_t value = 0;
        if (object) {
            const std::uint32_t token = ObjectTokenOf(object);
            // The key stands in for an object without a token, which keeps a loaded object
            // distinct from the 0 written for an empty slot.
            value = token != 0 ? token : key;
        }
        for (std::uint32_t* place : entry.places)
            *place = value;
        // The places are kept, but the next link passes over this entry until BindSlot marks it
        // known again.
        entry.known = false;
    }
}

void PendingReferences::Clear() {
    Entries().clear();
}

} // namespace Engine::AI
