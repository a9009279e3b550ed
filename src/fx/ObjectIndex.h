// A small open-addressing table from a pointer (in practice a game object's address) to a 64-bit value.
// Buckets are a power of two (8 at least once storage exists) and kept at most half full; the home of a
// key is the top log2(bucket count) bits of its address mixed by multiply, xor-shift and multiply (HomeOf),
// probed linearly. The mixing matters: objects come from blocks of one size, so their addresses step by
// the same stride, and a single multiplication maps such a run onto a few recurring buckets. Storage comes
// from a memory resource, so a per-step pool can hold it. Find is inline: hot paths look pointers up per
// object.
//
// The object registry keeps its pointer-to-slot table in one (and erases from it); the effects pass uses
// short-lived ones as visited sets.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <utility>

namespace Engine::FX {

class ObjectIndex {
public:
    struct Bucket {
        const void* key = nullptr; // null: empty
        std::uint64_t value = 0;
    };

    // The largest bucket count the table grows to (2^59).
    static constexpr std::uint64_t MaxBuckets = 0x800000000000000ull;
    static constexpr std::uint32_t EmptyShift = 61;

    explicit ObjectIndex(std::pmr::memory_resource* resource = std::pmr::get_default_resource());
    ~ObjectIndex();
    ObjectIndex(const ObjectIndex&) = delete;
    ObjectIndex& operator=(const ObjectIndex&) = delete;

    // Grows (doubling from max(8, bucket count)) until needed <= bucket count / 2. Throws a length error
    // "Object index capacity exhausted" beyond MaxBuckets, leaving the table unchanged.
    void Reserve(std::uint64_t needed);
    // Reserves room for one more entry, then stores the pair unless the key is present. Returns the
    // stored value and whether this call stored it. A null key stores nothing.
    std::pair<std::uint64_t, bool> Insert(const void* key, std::uint64_t value);
    // Nothing for a null key or a table without storage.
    [[gnu::always_inline]] std::optional<std::uint64_t> Find(const void* key) const {
        if (!key || !begin_)
            return std::nullopt;
        const std::uint64_t mask = BucketCount() - 1;
        for (std::uint64_t at = HomeOf(key, shift_);; at = (at + 1) & mask) {
            if (begin_[at].key == key)
                return begin_[at].value;
            if (!begin_[at].key)
                return std::nullopt;
        }
    }
    // Asks the processor to fetch the key's home bucket ahead of a Find; a hint that changes nothing.
    void Prefetch(const void* key) const {
        if (begin_)
            __builtin_prefetch(begin_ + HomeOf(key, shift_));
    }
    // Backward-shift deletion: later entries of the probe run move into the hole when their home bucket
    // lets them. False when the key is absent.
    bool Erase(const void* key);
    // Empties every bucket and keeps the storage.
    void Clear();
    // Gives the storage back to the memory resource (the table is then empty, shift unchanged).
    void Release();

    std::uint64_t Count() const { return count_; }
    std::uint64_t BucketCount() const { return static_cast<std::uint64_t>(end_ - begin_); }
    std::uint32_t Shift() const { return shift_; }
    const Bucket* begin() const { return begin_; }
    const Bucket* end() const { return end_; }

    // The home bucket of a key under a shift.
    [[gnu::always_inline]] static std::uint64_t HomeOf(const void* key, std::uint32_t shift) {
        std::uint64_t h = (reinterpret_cast<std::uintptr_t>(key) / 16) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
        return (h * 0xD6E8FEB86659FD93ull) >> shift;
    }

private:
    std::pmr::memory_resource* resource_;
    Bucket* begin_ = nullptr;
    Bucket* end_ = nullptr;
    Bucket* capacityEnd_ = nullptr;
    std::uint64_t count_ = 0;
    std::uint32_t shift_ = EmptyShift;
};

} // namespace Engine::FX
