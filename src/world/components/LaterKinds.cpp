/*
 * Refuses both kinds of section read by returning false, with the caller's cursor left where it
 * was and nothing stored in the other arguments.
 */
#include "world/components/LaterKinds.h"

namespace Engine::World::Components {

bool ReadOwnKindSection(std::uint32_t, bool, const std::uint8_t*&, const std::uint8_t*, vur::ziz::GameObject*,
                        std::vector<std::uint32_t>&) {
    return false;
}

bool ReadEffectSubSection(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*&,
                          const std::uint8_t*) {
    return false;
}

} // namespace Engine::World::Components
