/*
 * Gives native pointers 32-bit tokens and turns tokens back into pointers, through one
 * process-wide registry of two maps that mirror each other. Issuing a token fills both maps and
 * moves a counter on. Forgetting a memory range removes its pointers from both but leaves the
 * counter alone, so a stale token finds nothing instead of a newer pointer.
 */
#include "ai/machine/PointerTokens.h"

#include <unordered_map>

namespace Engine::AI {
namespace {

struct TokenRegistry {
    std::unordered_map<const void*, std::uint32_t> byPointer;
    std::unordered_map<std::uint32_t, void*> byToken;
    std::uint32_t next = 4;
};

TokenRegistry& Registry() {
    static TokenRegistry registry;
    return registry;
}

} // namespace

std::uint32_t TokenFromPointer(const void* pointer) {
    if (!pointer)
        return 0;
    TokenRegistry& registry = Registry();
    if (const auto found = registry.byPointer.find(pointer); found != registry.byPointer.end())
        return found->second;
    const std::uint32_t token = registry.next;
    // Once the counter is 0 nothing more is stored: pointers already known keep their tokens, new
    // ones get 0.
    if (token == 0)
        return 0;
    registry.byPointer.emplace(pointer, token);
    registry.byToken.try_emplace(token, const_cast<void*>(pointer));
    registry.next = token > 0xFFFFFFFBu ? 0 : token + 4;
    return token;
}

void* PointerFromToken(std::uint32_t token) {
    const TokenRegistry& registry = Registry();
    const auto found = registry.byToken.find(token);
    return found == registry.byToken.end() ? nullptr : found->second;
}

void ForgetTokensInRange(const void* start, std::size_t length) {
    if (!start || length == 0)
        return;
    TokenRegistry& registry = Registry();
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    for (auto it = registry.byPointer.begin(); it != registry.byPointer.end();) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(it->first);
        // Testing the lower bound first keeps the subtraction from wrapping, and comparing
        // distances avoids overflow in start + length. Start 0x1000 with length 0x10 takes 0x100F
        // and leaves 0x1010.
        if (at >= first && at - first < length) {
            // The token must be read from the entry before that entry is erased.
            registry.byToken.erase(it->second);
            it = registry.byPointer.erase(it);
        } else {
            ++it;
        }
    }
}

std::uint32_t NextPointerToken() {
    return Registry().next;
}

void SetNextPointerTokenForTesting(std::uint32_t next) {
    Registry().next = next;
}

} // namespace Engine::AI
