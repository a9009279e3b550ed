/*
 * Keeps one lazily created memory pool, without locking of its own, from which StepScratch arenas
 * draw their blocks.
 */
#include "core/ScratchPool.h"

#include <memory>

namespace Engine::Core {
namespace {

std::unique_ptr<std::pmr::unsynchronized_pool_resource> pool;

} // namespace

bool EnsureScratchPool() {
    if (!pool) {
        std::pmr::pool_options options;
        options.max_blocks_per_chunk = 64;
        options.largest_required_pool_block = 0x100000;
        pool = std::make_unique<std::pmr::unsynchronized_pool_resource>(options);
    }
    return true;
}

std::pmr::unsynchronized_pool_resource& ScratchPool() {
    EnsureScratchPool();
    return *pool;
}

// Gives all pooled memory back, so no StepScratch may still be alive here.
void DestroyScratchPool() {
    pool.reset();
}

bool ScratchPoolExists() {
    return pool != nullptr;
}

StepScratch::StepScratch() : arena_(48, &ScratchPool()) {}

} // namespace Engine::Core
