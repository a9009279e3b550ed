// Slot ranges in the global particle pool: first-fit runs of 32-particle blocks, spawning and removal.
#include "fx/particles/ParticlePool.h"

#include "support/ParticleKit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;

// A copy of all 15 mask words, 15 * 32 = 480 blocks, so that a test can compare the whole pool
// before and after a call and notice a stray bit in any word.
std::array<std::uint32_t, 15> MaskWords() {
    std::array<std::uint32_t, 15> words{};
    std::copy(std::begin(P::ParticlePool::Mask().words), std::end(P::ParticlePool::Mask().words),
              words.begin());
    return words;
}

// Marks blocks as taken by setting their bits directly, without a range that owns them: block 33
// becomes bit 1 of word 1. There is no bounds check, so block numbers must stay below 480.
void UseBlocks(std::initializer_list<std::uint32_t> blocks) {
    for (std::uint32_t b : blocks)
        P::ParticlePool::Mask().words[b / 32] |= 1u << (b % 32);
}

TEST(ParticlePool, RangesTakeTheLowestRunOfWholeBlocksThatFits) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> used; // blocks taken before the request
        std::uint32_t particles;
        bool granted;
        std::uint32_t firstBlock;
        std::uint32_t blockCount;
    };
    // Blocks 0 to 30 leave bit 31 of word 0 as the lowest free block. A run of two then needs that
    // bit and bit 0 of word 1.
    std::vector<std::uint32_t> first31;
    for (std::uint32_t b = 0; b < 31; ++b)
        first31.push_back(b);
    // Block counts round up, so 33 particles need 2 blocks, and 480 blocks * 32 give the limit of
    // 15360. With block 240 taken, 240 free blocks lie below it and 239 above, so the full run of
    // 480 cannot fit.
    const Case cases[] = {
        {"33 particles take two blocks", {}, 33, true, 0, 2},
        {"a lone free block is too short", {0, 1, 2, 4}, 64, true, 5, 2},
        {"a run continues across mask words", first31, 64, true, 31, 2},
        {"the whole pool", {}, 15360, true, 0, 480},
        {"one more than the pool", {}, 15361, false, 0, 0},
        {"no particles", {}, 0, false, 0, 0},
        {"no run long enough", {240}, 15360, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the test never clears the bits set by UseBlocks and the
        // expected block numbers count from an otherwise empty mask.
        ParticlePoolScope pool;
        for (std::uint32_t b : c.used)
            UseBlocks({b});
        // Taken after the used blocks are marked, so it serves both as the state a refused request
        // must keep and as the state Release must restore.
        const auto before = MaskWords();
        P::SlotRange range;
        EXPECT_EQ(P::ParticlePool::AllocateRange(range, c.particles, false, false), c.granted);
        if (!c.granted) {
            EXPECT_EQ(MaskWords(), before);
            EXPECT_EQ(range.allocated, 0);
            continue;
        }
        // The capacity is the exact request, not the room in the blocks: 33 particles give 33,
        // although two blocks hold 64.
        EXPECT_EQ(range.capacity, c.particles);
        EXPECT_EQ(range.firstBlock, c.firstBlock);
        EXPECT_EQ(range.blockCount, c.blockCount);
        for (std::uint32_t b = c.firstBlock; b < c.firstBlock + c.blockCount; ++b)
            EXPECT_TRUE((P::ParticlePool::Mask().words[b / 32] >> (b % 32)) & 1u) << "block " << b;
        range.Release();
        EXPECT_EQ(MaskWords(), before);
        EXPECT_EQ(range.allocated, 0);
    }
}

TEST(ParticlePool, AnAllocatedRangeKeepsItsBlocksAndSideEntriesFollowTheCapacity) {
    ParticlePoolScope pool;
    P::SlotRange range;
    // With both flags set, each side array gets one entry per requested particle, 5 here, not one
    // per slot of the 32-particle block.
    ASSERT_TRUE(P::ParticlePool::AllocateRange(range, 5, true, true));
    EXPECT_EQ(range.rotations.size(), 5u);
    EXPECT_EQ(range.colors.size(), 5u);
    EXPECT_EQ(range.rotations[4].rotations[1], 0u);
    const auto words = MaskWords();
    // Asking again (even for more) changes nothing.
    EXPECT_TRUE(P::ParticlePool::AllocateRange(range, 100, false, false));
    // 100 particles would need four blocks, yet the call returned true and kept one. A true result
    // therefore does not promise the requested room; the capacity tells what the range holds.
    EXPECT_EQ(range.capacity, 5u);
    EXPECT_EQ(MaskWords(), words);
    range.Release();
    EXPECT_TRUE(range.rotations.empty());
    EXPECT_TRUE(range.colors.empty());
    EXPECT_EQ(range.capacity, 0u);
}

TEST(ParticlePool, SpawningFillsTheRangeAndRemovalMovesTheLastParticleIntoTheHole) {
    ParticlePoolScope pool;
    P::SlotRange range;
    EXPECT_EQ(P::Emitter::SpawnParticle(range), nullptr); // not allocated
    ASSERT_TRUE(P::ParticlePool::AllocateRange(range, 3, true, true));
    range.items.resize(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // A stale token, so that the zero checked after the spawn must come from SpawnParticle and
        // not from the resize.
        range.items[i].ownerToken = 100 + i;
        P::Particle* p = P::Emitter::SpawnParticle(range);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, &P::ParticlePool::Particles().records[range.firstBlock * 32 + i]);
        // Spawn defaults: all zero but the orientation's w and the life phase.
        EXPECT_EQ(p->phase, P::PhaseLife);
        EXPECT_EQ(p->orientation[3], 1.0f);
        EXPECT_EQ(p->drawSize, 0.0f);
        EXPECT_EQ(range.items[i].ownerToken, 0u);
        // The same number, 1 to 3, goes into the record, both side entries and the item, so a
        // removal that forgets one of these parallel arrays shows up as a mismatch.
        p->drawSize = static_cast<float>(i + 1);
        range.rotations[i].rotations[0] = i + 1;
        range.colors[i].colors[0] = i + 1;
        range.items[i].ownerToken = i + 1;
    }
    EXPECT_EQ(P::Emitter::SpawnParticle(range), nullptr); // full
    EXPECT_EQ(range.count, 3);

    // Slot 2, holding the 3s, moves into slot 0 and the count drops to 2. Indices are not stable
    // across a removal: whoever held index 2 must now use 0.
    P::Emitter::RemoveParticle(range, 0);
    ASSERT_EQ(range.count, 2);
    EXPECT_EQ(range.At(0).drawSize, 3.0f);
    EXPECT_EQ(range.rotations[0].rotations[0], 3u);
    EXPECT_EQ(range.colors[0].colors[0], 3u);
    EXPECT_EQ(range.items[0].ownerToken, 3u);
    EXPECT_EQ(range.items[2].ownerToken, 1u); // swapped, not copied
    // The last one only shortens the range; an index past the count does nothing.
    P::Emitter::RemoveParticle(range, 1);
    EXPECT_EQ(range.count, 1);
    EXPECT_EQ(range.At(0).drawSize, 3.0f);
    P::Emitter::RemoveParticle(range, 5);
    EXPECT_EQ(range.count, 1);
    range.Release();
}

} // namespace
