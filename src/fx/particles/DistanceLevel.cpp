// The rate level of detail: how much of the view a system's bounds cover, seen from the world's camera.
#include "fx/particles/UpdateEffects.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::FX::Particles {
namespace {

constexpr std::uint32_t CylinderMarker = 0xFFFFFFFEu;
constexpr std::uint32_t SphereMarker = 0xFFFFFFFFu;
constexpr std::uint32_t ViewBoxFlag = 0x80000;

// The bounding radius squared for a sphere or cylinder volume, else the squared diagonal of the box.
double SizeSquared(const vur::ziz::GameObject& o) {
    const std::uint32_t selector = std::bit_cast<std::uint32_t>(o.bounds.working[5]);
    if (selector == CylinderMarker || selector == SphereMarker)
        return static_cast<double>(o.bounds.working[3]) * o.bounds.working[3];
    const float* box = (o.flagWord & ViewBoxFlag) ? o.bounds.view : o.bounds.working;
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = static_cast<double>(box[3 + i]) - box[i];
        s += d * d;
    }
    return s;
}

} // namespace

std::uint8_t DistanceLevel(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world) {
    const vur::ziz::GameObject* camera = world ? world->view.cameraObject : nullptr;
    if (!object || !camera)
        return 255;
    const Math::Vec3 a = object->worldTransform.matrix.Translation();
    const Math::Vec3 b = camera->worldTransform.matrix.Translation();
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 > 0.0) || !std::isfinite(d2))
        return 255;
    const double h = std::tan(static_cast<double>(world->EffectiveFov()) * 0.5);
    if (!(h > 0.0) || !std::isfinite(h))
        return 255;
    const double level = std::sqrt(SizeSquared(*object) / (d2 * h * h)) * 127.5;
    if (!std::isfinite(level))
        return 255;
    return static_cast<std::uint8_t>(std::clamp(level, 1.0, 255.0));
}

} // namespace Engine::FX::Particles
