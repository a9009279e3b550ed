/*
 * Keeps pointer keys in a linearly probed bucket array. Insert goes through Reserve first, so at
 * least half the buckets stay empty, and those empty buckets are what end the probe loops. Erase
 * closes the gap it makes instead of leaving a marker, so a null key can be trusted as the end of
 * a run.
 */
#include "fx/ObjectIndex.h"

#include <stdexcept>

namespace Engine::FX {

ObjectIndex::ObjectIndex(std::pmr::memory_resource* resource) : resource_(resource) {}

ObjectIndex::~ObjectIndex() {
    Release();
}

void ObjectIndex::Reserve(std::uint64_t needed) {
    const std::uint64_t buckets = BucketCount();
    if (needed <= buckets / 2)
        return;
    std::uint64_t grown = buckets < 8 ? 8 : buckets;
    // The shift leaves as many hash bits as the bucket count needs: 61 leaves 3 bits for 8
    // buckets. Reserve(9) on a new table doubles 8 to 32 and lowers the shift to 59, which leaves
    // 5 bits. Release keeps the old shift, so a table without storage starts over from EmptyShift.
    std::uint32_t shift = begin_ ? shift_ : EmptyShift;
    while (needed > grown / 2) {
        if (grown >= MaxBuckets)
            throw std::length_error("Object index capacity exhausted");
        grown *= 2;
        --shift;
    }

    // Allocated before any member changes, so a throwing resource leaves the table as it was.
    auto* fresh = static_cast<Bucket*>(resource_->allocate(grown * sizeof(Bucket), alignof(Bucket)));
    for (std::uint64_t i = 0; i < grown; ++i)
        new (fresh + i) Bucket{};
    const std::uint64_t mask = grown - 1;
    for (const Bucket* b = begin_; b != end_; ++b) {
        if (!b->key)
            continue;
        std::uint64_t at = HomeOf(b->key, shift);
        while (fresh[at].key)
            at = (at + 1) & mask;
        fresh[at] = *b;
    }
    Bucket* old = begin_;
    const std::uint64_t oldCount = buckets;
    begin_ = fresh;
    end_ = fresh + grown;
    capacityEnd_ = end_;
    shift_ = shift;
    if (old)
        resource_->deallocate(old, oldCount * sizeof(Bucket), alignof(Bucket));
}

std::pair<std::uint64_t, bool> ObjectIndex::Insert(const void* key, std::uint64_t value) {
    if (!key)
        return {value, false};
    // Runs before the lookup, so inserting a key that is already present can still grow the table:
    // with 4 entries in 8 buckets it goes to 16. Growth moves the buckets, which ends the validity
    // of iterators from begin().
    Reserve(count_ + 1);
    const std::uint64_t mask = BucketCount() - 1;
    std::uint64_t at = HomeOf(key, shift_);
    while (begin_[at].key) {
        if (begin_[at].key == key)
            return {begin_[at].value, false};
        at = (at + 1) & mask;
    }
    begin_[at] = {key, value};
    ++count_;
    return {value, true};
}

bool ObjectIndex::Erase(const void* key) {
    if (!key || !begin_)
        return false;
    const std::uint64_t mask = BucketCount() - 1;
    std::uint64_t hole = HomeOf(key, shift_);
    while (begin_[hole].key != key) {
        if (!begin_[hole].key)
            return false;
        hole = (hole + 1) & mask;
    }
    for (std::uint64_t i = (hole + 1) & mask; begin_[i].key; i = (i + 1) & mask) {
        // Distances wrap with the mask. With 8 buckets, the hole at 7 and an entry at 1 whose home
        // is 6, the distances are 3 and 2, so it moves; with home 0 they are 1 and 2, and it
        // stays, since a probe from 0 would never reach bucket 7.
        const std::uint64_t home = HomeOf(begin_[i].key, shift_);
        // The entry may move back into the hole when the hole lies on its probe path from home.
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            begin_[hole] = begin_[i];
            hole = i;
        }
    }
    begin_[hole] = Bucket{};
    --count_;
    return true;
}

void ObjectIndex::Clear() {
    for (Bucket* b = begin_; b != end_; ++b)
        *b = Bucket{};
    count_ = 0;
}

void ObjectIndex::Release() {
    if (begin_)
        resource_->deallocate(begin_, BucketCount() * sizeof(Bucket), alignof(Bucket));
    begin_ = end_ = capacityEnd_ = nullptr;
    count_ = 0;
}

} // namespace Engine::FX
