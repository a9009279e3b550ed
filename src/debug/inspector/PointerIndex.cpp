/*
 * Hashes a pointer to a slot and walks forward, wrapping at the end, until it meets the key or a
 * slot of another generation. The table's size stays a power of two and at most half its slots are
 * in use, so the mask works and each walk ends.
 */
#include "debug/inspector/PointerIndex.h"

#include <algorithm>
#include <cstdint>

namespace Engine::Debug {
namespace {

// Fibonacci hashing of the pointer's bits above its alignment.
std::size_t SlotOf(const void* key, std::size_t mask) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

bool PointerIndex::Insert(const void* key, std::uint32_t value) {
    // With 64 slots the 33rd entry makes the table grow, since 2 * 33 > 64.
    if (slots_.empty() || 2 * (size_ + 1) > slots_.size())
        Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = SlotOf(key, mask);; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.generation != generation_) {
            slot = {key, value, generation_};
            ++size_;
            return true;
        }
        if (slot.key == key)
            return false;
    }
}

const std::uint32_t* PointerIndex::Find(const void* key) const {
    // Also covers a table with no slots yet, where the mask would be meaningless.
    if (size_ == 0)
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = SlotOf(key, mask);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        // Entries are never removed singly, so a free slot proves that the key is absent.
        if (slot.generation != generation_)
            return nullptr;
        if (slot.key == key)
            return &slot.value;
    }
}

void PointerIndex::Clear() {
    size_ = 0;
    if (++generation_ == 0) {
        // After 2^32 - 1 generations a stale slot could carry the new one: start the table over.
        std::fill(slots_.begin(), slots_.end(), Slot{});
        // Not 0, which is what the emptied slots carry.
        generation_ = 1;
    }
}

void PointerIndex::Grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::uint32_t oldGeneration = generation_;
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    size_ = 0;
    generation_ = 1;
    // The mask has changed, so each live entry is placed anew; stale ones are left behind.
    for (const Slot& slot : old)
        if (slot.generation == oldGeneration)
            Insert(slot.key, slot.value);
}

} // namespace Engine::Debug
