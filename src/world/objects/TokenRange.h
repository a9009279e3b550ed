#pragma once
// The token scheme shared by the object and world-container registries: a slot's token is
// base + 4 x slot, so a token is never 0, always a multiple of 4, and fits 32 bits; clearing a
// registry moves the base past every token it handed out, so no token is reused in a process.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Engine::World {

struct TokenRange {
    static constexpr std::uint64_t Limit = 0xFFFFFFFFull;

    std::uint64_t base = 4;

    std::uint32_t TokenAt(std::uint64_t slot) const { return static_cast<std::uint32_t>(base + 4 * slot); }

    // Whether the slot after `used` slots would no longer have a 32-bit token.
    bool Exhausted(std::size_t used) const { return base + 4 * static_cast<std::uint64_t>(used) > Limit; }

    // The slot a token names among `used` slots, or nothing for a token this range never gave.
    std::optional<std::uint64_t> SlotAt(std::uint32_t token, std::size_t used) const {
        if (token < base || (token & 3) != 0)
            return std::nullopt;
        const std::uint64_t slot = (token - base) / 4;
        if (slot >= used)
            return std::nullopt;
        return slot;
    }

    // Retires the tokens of `used` cleared slots.
    void Retire(std::size_t used) { base += 4 * static_cast<std::uint64_t>(used); }

    // Sets the base while no slot is held; a base below 4 or off the multiple of 4 is ignored.
    void Rebase(std::uint64_t next, std::size_t used) {
        if (used == 0 && next >= 4 && next % 4 == 0)
            base = next;
    }
};

} // namespace Engine::World
