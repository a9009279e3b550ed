/*
 * Keeps the inverse of a world transform so that lights can be brought into that space without
 * inverting it for each one. Update has to run for the current world before TransformLight reads
 * the inverse and the mean scale.
 */
#include "render/scene/LightsInterface.h"

#include <cstring>

namespace Engine::Render {

void LightTransformCache::Update(LightTransformCache& cache, const Math::Transform::Value& world,
                                 const Math::Transform::Flags& flags) {
    if (cache.worldSet && cache.worldFlags == flags && std::memcmp(&cache.world, &world, sizeof world) == 0)
        return;
    cache.world = world;
    cache.worldFlags = flags;
    cache.worldSet = true;
    Math::Transform::Invert(world, flags, cache.inverse, cache.inverseFlags);
    // The factor is 0.333, so three scales of 1 give 0.999 when hasScale is set.
    cache.meanScale = flags.hasScale ? (world.m[0][3] + world.m[1][3] + world.m[2][3]) * 0.333f : 1.0f;
    // Slot contents belong to the previous world, so a new one invalidates them all.
    for (LightSlot& slot : cache.slots)
        slot.valid = false;
}

LightItem LightTransformCache::TransformLight(const LightTransformCache& cache,
                                              const Math::Transform::Value& light,
                                              const Math::Transform::Flags& flags) {
    Math::Transform::Value product;
    Math::Transform::Flags productFlags;
    Math::Transform::MultiplyCopies(productFlags, product, light, flags, cache.inverse, cache.inverseFlags);
    LightItem item;
    item.position = product.Translation();
    // Without rotation or scale the third axis is plain +Z.
    item.direction =
        (productFlags.hasRotation || productFlags.hasScale) ? product.Axis(2) : Math::Vec3{0, 0, 1};
    item.scale = cache.meanScale;
    return item;
}

} // namespace Engine::Render
