/*
 * Hands out runs of blocks from one fixed record array, with one mask bit per block as the only
 * shared record of what is taken. A range must be allocated before particles can be spawned into
 * it or removed from it, and releasing it clears its bits for the next taker. Live records stay
 * packed at the front of the range, so adding and removing touch only its end and the vacated
 * slot.
 */
#include "fx/particles/ParticlePool.h"

#include <cstring>
#include <utility>

namespace Engine::FX::Particles {
ParticleArray ParticlePool::storage;

namespace {

ParticleArray& pool = ParticlePool::storage;
BlockMask mask;

bool BlockUsed(std::uint32_t block) {
    return (mask.words[block / 32] >> (block % 32)) & 1u;
}

void SetBlocks(std::uint32_t first, std::uint32_t count, bool used) {
    for (std::uint32_t block = first; block < first + count && block < BlockCount; ++block) {
        const std::uint32_t bit = 1u << (block % 32);
        if (used)
            mask.words[block / 32] |= bit;
        else
            mask.words[block / 32] &= ~bit;
    }
}

// The first block of the lowest run of `need` clear blocks, or BlockCount when none is long enough.
std::uint32_t FindRun(std::uint32_t need) {
    // With blocks 0, 1 and 3 used and a need of 3, start moves to 4 and the answer is 4, since
    // block 2 alone is too short.
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    for (std::uint32_t block = 0; block < BlockCount; ++block) {
        if (BlockUsed(block)) {
            length = 0;
            start = block + 1;
            continue;
        }
        if (++length == need)
            return start;
    }
    return BlockCount;
}

} // namespace

void SlotRange::Release() {
    if (allocated) {
        SetBlocks(firstBlock, blockCount, false);
        allocated = 0;
        allocatedCopy = 0;
    }
    capacity = 0;
    count = 0;
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<RotationEntry>().swap(rotations);
    std::vector<ColorEntry>().swap(colors);
    std::vector<ItemEntry>().swap(items);
}

namespace ParticlePool {

ParticleArray& Particles() {
    return pool;
}

BlockMask& Mask() {
    return mask;
}

void Clear() {
    std::memset(static_cast<void*>(&pool), 0, sizeof pool);
    std::memset(&mask, 0, sizeof mask);
}

bool AllocateRange(SlotRange& range, std::uint32_t n, bool withRotations, bool withColors) {
    // The earlier capacity stands even when n is larger.
    if (range.allocated)
        return true;
    if (n == 0 || n > PoolSize)
        return false;
    // Rounds up: 33 particles take 2 blocks, yet capacity stays 33, not 64.
    const std::uint32_t need = (n + BlockSize - 1) / BlockSize;
    const std::uint32_t first = FindRun(need);
    if (first == BlockCount) {
        range.allocated = 0;
        return false;
    }
    SetBlocks(first, need, true);
    range.firstBlock = static_cast<std::uint16_t>(first);
    range.blockCount = static_cast<std::uint16_t>(need);
    range.allocated = 1;
    range.capacity = n;
    range.count = 0;
    for (ItemEntry& item : range.items)
        item.records.clear();
    range.items.clear();
    if (withRotations)
        range.rotations.resize(n);
    if (withColors)
        range.colors.resize(n);
    return true;
}

} // namespace ParticlePool

namespace Emitter {

Particle* SpawnParticle(SlotRange& range) {
    if (!range.allocated || range.count >= range.capacity)
        return nullptr;
    // The slot may still hold lists that a removal swapped into it.
    if (!range.items.empty() && range.count < range.items.size()) {
        ItemEntry& item = range.items[range.count];
        item.ownerToken = 0;
        item.records.clear();
    }
    Particle& particle = range.At(range.count);
    ++range.count;
    particle = SpawnDefaults();
    return &particle;
}

void RemoveParticle(SlotRange& range, std::uint32_t i) {
    if (!range.allocated || i >= range.count)
        return;
    const std::uint32_t last = range.count - 1u;
    // With count 5, removing 1 copies record 4 into slot 1, so a forward loop must visit slot 1
    // again.
    if (i != last) {
        range.At(i) = range.At(last);
        if (last < range.rotations.size())
            range.rotations[i] = range.rotations[last];
        if (last < range.colors.size())
            range.colors[i] = range.colors[last];
        if (last < range.items.size())
            std::swap(range.items[i], range.items[last]);
    }
    --range.count;
}

} // namespace Emitter
} // namespace Engine::FX::Particles
