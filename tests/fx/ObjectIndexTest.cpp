#include "fx/ObjectIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

using Engine::FX::ObjectIndex;

// Distinct 16-byte aligned addresses, as heap objects have.
const void* Key(std::uintptr_t n) {
    return reinterpret_cast<const void*>(0x10000 + n * 16);
}

TEST(ObjectIndex, GrowsFromEightBucketsKeepingItHalfFull) {
    ObjectIndex index;
    EXPECT_EQ(index.BucketCount(), 0u);
    EXPECT_EQ(index.Shift(), 61u);
    EXPECT_FALSE(index.Find(Key(1)));

    EXPECT_EQ(index.Insert(Key(1), 10), std::make_pair(std::uint64_t{10}, true));
    EXPECT_EQ(index.BucketCount(), 8u);
    EXPECT_EQ(index.Shift(), 61u);
    for (std::uintptr_t n = 2; n <= 4; ++n)
        index.Insert(Key(n), n * 10);
    EXPECT_EQ(index.BucketCount(), 8u);
    index.Insert(Key(5), 50);
    EXPECT_EQ(index.BucketCount(), 16u);
    EXPECT_EQ(index.Shift(), 60u);
    for (std::uintptr_t n = 1; n <= 5; ++n)
        EXPECT_EQ(index.Find(Key(n)), n * 10) << n;
}

TEST(ObjectIndex, AKeyStoredTwiceKeepsItsFirstValue) {
    ObjectIndex index;
    index.Insert(Key(7), 1);
    EXPECT_EQ(index.Insert(Key(7), 2), std::make_pair(std::uint64_t{1}, false));
    EXPECT_EQ(index.Count(), 1u);
    EXPECT_EQ(index.Find(Key(7)), 1u);
    EXPECT_FALSE(index.Find(nullptr));
    EXPECT_EQ(index.Insert(nullptr, 3).second, false);
    EXPECT_EQ(index.Count(), 1u);
}

TEST(ObjectIndex, GrowthBeyondTheLimitThrowsAndChangesNothing) {
    ObjectIndex index;
    index.Insert(Key(1), 1);
    try {
        index.Reserve(ObjectIndex::MaxBuckets / 2 + 1);
        FAIL() << "no length error";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Object index capacity exhausted");
    }
    EXPECT_EQ(index.BucketCount(), 8u);
    EXPECT_EQ(index.Find(Key(1)), 1u);
}

TEST(ObjectIndex, StorageComesFromItsMemoryResource) {
    std::pmr::monotonic_buffer_resource pool;
    ObjectIndex index(&pool);
    for (std::uintptr_t n = 0; n < 100; ++n)
        index.Insert(Key(n), n);
    EXPECT_EQ(index.BucketCount(), 256u);
    index.Release();
    EXPECT_EQ(index.BucketCount(), 0u);
    EXPECT_FALSE(index.Find(Key(3)));
}

// Erasing by backward shift keeps every other key reachable: checked against a map after every step of
// a random mix of inserts and erases over keys that collide in a small table.
TEST(ObjectIndex, EraseKeepsEveryProbeRunIntact) {
    std::mt19937 random(11);
    ObjectIndex index;
    std::unordered_map<const void*, std::uint64_t> reference;
    for (int step = 0; step < 4000; ++step) {
        const void* key = Key(random() % 64);
        if (random() % 3 == 0) {
            EXPECT_EQ(index.Erase(key), reference.erase(key) == 1);
        } else {
            const std::uint64_t value = random();
            const auto [stored, inserted] = index.Insert(key, value);
            const auto [it, fresh] = reference.emplace(key, value);
            EXPECT_EQ(inserted, fresh);
            EXPECT_EQ(stored, it->second);
        }
        ASSERT_EQ(index.Count(), reference.size());
        for (std::uintptr_t n = 0; n < 64; ++n) {
            const auto it = reference.find(Key(n));
            const std::optional<std::uint64_t> found = index.Find(Key(n));
            ASSERT_EQ(found.has_value(), it != reference.end()) << "step " << step << " key " << n;
            if (found) {
                ASSERT_EQ(*found, it->second);
            }
        }
    }
    EXPECT_FALSE(index.Erase(Key(1000)));
}

// Objects come from blocks of one size, so their addresses step by one stride. Whatever the stride, the
// keys spread over the table: each sits on average within a bucket or so of its home, as random keys do in
// a half-full table, and no probe run grows long.
TEST(ObjectIndex, KeysOneStrideApartSpreadOverTheTable) {
    for (const std::uintptr_t stride : {16u, 64u, 96u, 2576u, 2592u, 4096u}) {
        SCOPED_TRACE(stride);
        ObjectIndex index;
        constexpr std::uintptr_t Count = 4000;
        for (std::uintptr_t n = 0; n < Count; ++n)
            index.Insert(reinterpret_cast<const void*>(0x55A857F0B000 + n * stride), n);
        const std::uint64_t mask = index.BucketCount() - 1;
        std::uint64_t total = 0;
        std::uint64_t longest = 0;
        for (const ObjectIndex::Bucket* b = index.begin(); b != index.end(); ++b) {
            if (!b->key)
                continue;
            const std::uint64_t at = static_cast<std::uint64_t>(b - index.begin());
            const std::uint64_t distance = (at - ObjectIndex::HomeOf(b->key, index.Shift())) & mask;
            total += distance;
            longest = std::max(longest, distance);
            ASSERT_EQ(index.Find(b->key), b->value);
        }
        EXPECT_LT(static_cast<double>(total) / Count, 1.0);
        EXPECT_LT(longest, 32u);
    }
}

} // namespace
