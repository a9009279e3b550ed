/*
 * Answers the room and occluder queries with the same results for every input: no item list, and a
 * default quad.
 */
#include "world/components/Kind36Items.h"

namespace Engine::World::Components {

std::optional<std::vector<vur::ziz::GameObject*>> FindKind36Items(const vur::ziz::GameObject&) {
    return std::nullopt;
}

Kind36Quad BuildOccluderQuad(const vur::ziz::ObjectBounds&) {
    return {};
}

} // namespace Engine::World::Components
