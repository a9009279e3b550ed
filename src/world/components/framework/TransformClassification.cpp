/*
 * Refuses words with a bit of 0x30 set before any flag changes, then unpacks three presence bits:
 * 0xA gives translation and scale without rotation.
 */
#include "world/components/framework/TransformClassification.h"

#include <stdexcept>

namespace Engine::World::Components {

void CheckTransformClassification(Math::Transform::Flags& flags, std::uint32_t word) {
    if (word & 0x30u)
        throw std::runtime_error("Unsupported transform classification");
    flags.hasTranslation = (word >> 1) & 1u;
    flags.hasRotation = (word >> 2) & 1u;
    flags.hasScale = (word >> 3) & 1u;
}

} // namespace Engine::World::Components
