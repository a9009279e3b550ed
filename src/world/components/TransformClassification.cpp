/*
 * Turns a classification word into three separate flag bytes, or throws.
 */
#include "world/components/TransformClassification.h"

#include <stdexcept>

namespace Engine::World::Components {

void CheckTransformClassification(Math::Transform::Flags& out, std::uint32_t classification) {
    if (classification & 0x30)
        throw std::runtime_error("Unsupported transform classification");
    // Shifting each bit down to position 0 gives 0 or 1: word 0xA yields translation 1, rotation
    // 0, scale 1.
    out.hasTranslation = static_cast<std::uint8_t>((classification >> 1) & 1);
    out.hasRotation = static_cast<std::uint8_t>((classification >> 2) & 1);
    out.hasScale = static_cast<std::uint8_t>((classification >> 3) & 1);
}

} // namespace Engine::World::Components
