/*
 * Keeps world containers alive in a vector of shared owners and names each by a token computed
 * from its index. Slots are only appended, so a token and the raw pointer it gives hold until
 * ClearRegistry.
 */
#include "world/Containers.h"

#include <vector>

namespace Engine::World::Containers {
namespace {

// Idle form until the world subsystem is built: a plain vector of slots behind a token base.
std::vector<std::shared_ptr<vur::ziz::WorldContainer>> slots;
std::uint32_t tokenBase = 4;

} // namespace

std::shared_ptr<vur::ziz::WorldContainer> Allocate() {
    auto container = std::make_shared<vur::ziz::WorldContainer>();
    slots.push_back(container);
    return container;
}

void ClearRegistry() {
    // Must run before the clear, since it reads the slot count. From base 4, three slots use
    // tokens 4, 8 and 12; the base becomes 20, past them all.
    tokenBase += 4 * static_cast<std::uint32_t>(slots.size() + 1);
    slots.clear();
}

vur::ziz::WorldContainer* FromToken(std::uint32_t token) {
    // The first test also keeps the unsigned subtraction below from wrapping.
    if (token < tokenBase || (token & 3) != 0)
        return nullptr;
    const std::size_t index = (token - tokenBase) / 4;
    return index < slots.size() ? slots[index].get() : nullptr;
}

std::uint32_t TokenOf(const vur::ziz::WorldContainer* container) {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (container && slots[i].get() == container)
            return tokenBase + 4 * static_cast<std::uint32_t>(i);
    return 0;
}

std::shared_ptr<vur::ziz::WorldContainer> OwnerOf(const vur::ziz::WorldContainer* container) {
    for (const auto& slot : slots)
        if (container && slot.get() == container)
            return slot;
    return {};
}

} // namespace Engine::World::Containers
