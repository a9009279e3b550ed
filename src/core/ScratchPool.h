// The process-wide scratch pool of the fixed steps and the per-step arena drawn from it. Everything a
// step allocates from its arena is dropped at once at the end of the step; the pool keeps the blocks.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <unordered_map>

namespace Engine::Core {

// Creates the pool when absent (at most 64 blocks per chunk, largest pooled block 1 MiB); always true.
bool EnsureScratchPool();
// The pool, created when absent.
std::pmr::unsynchronized_pool_resource& ScratchPool();
void DestroyScratchPool();
bool ScratchPoolExists();

// One world step's scratch: a monotonic arena on the pool with three empty maps inside it.
class StepScratch {
public:
    StepScratch();
    StepScratch(const StepScratch&) = delete;
    StepScratch& operator=(const StepScratch&) = delete;

    std::pmr::memory_resource& Arena() { return arena_; }

private:
    std::pmr::monotonic_buffer_resource arena_;

public:
    std::pmr::unordered_map<std::uint32_t, std::uint32_t> first{&arena_};
    std::pmr::unordered_map<std::uint32_t, std::uint32_t> second{&arena_};
    std::pmr::unordered_map<std::uint32_t, std::uint32_t> third{&arena_};
};

} // namespace Engine::Core
