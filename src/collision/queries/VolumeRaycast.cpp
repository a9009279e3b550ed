/*
 * Tells whether a ray reaches an object's working volume, which the world casts ask before they
 * test triangles or parts. FormOf decides whether the six bounds values are a sphere, an upright
 * cylinder or a box, and each form has its own test. The answer is a plain yes or no without a
 * distance, so a yes only means that the finer test is worth running.
 */
#include "collision/queries/ObjectRaycast.h"

#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectAccess.h"
#include "collision/shapes/ObjectVolume.h"
#include "world/objects/GameObject.h"

#include <cmath>

namespace Engine::Collision {
namespace {

float Sign(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

bool RayHitsSphere(const Vec3& centre, float radius, const Vec3& origin, const Vec3& direction,
                   float length) {
    const Vec3 toCentre = centre - origin;
    const float distanceSquared = Math::Dot(toCentre, toCentre);
    const float rr = radius * radius;
    if (distanceSquared < rr)
        return true;
    // The corner of the sphere's bounding cube farthest along the ray must not lie behind the origin.
    const Vec3 corner{centre.x + radius * Sign(direction.x), centre.y + radius * Sign(direction.y),
                      centre.z + radius * Sign(direction.z)};
    if (Math::Dot(corner - origin, direction) < 0.0f)
        return false;
    // tca is the distance along the ray to the point nearest the centre, and mm the squared
    // distance of the centre from the ray's line; both need a unit direction. For a centre 5 ahead
    // and 3 aside with radius 5, mm is 34 - 25 = 9 and the entry lies at 5 - 4 = 1.
    const float tca = Math::Dot(toCentre, direction);
    const float mm = distanceSquared - tca * tca;
    // The equality admits a ray that starts exactly on the surface even when the centre is behind
    // it. Written as a negation, the test also turns NaN into a miss.
    if (!(mm <= rr && (tca >= 0.0f || distanceSquared == rr)))
        return false;
    return tca - std::sqrt(rr - mm) <= length;
}

} // namespace

bool RayHitsObjectVolume(const vur::ziz::GameObject& object, const Vec3& origin, const Vec3& direction,
                         float length) {
    const float(&volume)[6] = object.bounds.working;
    const World::TransformValue& world = object.worldTransform;
    switch (FormOf(volume)) {
    case VolumeForm::Sphere: {
        Vec3 centre;
        Math::Transform::TransformPoint(centre, world.matrix, world.flags, {volume[0], volume[1], volume[2]});
        return RayHitsSphere(centre, volume[3], origin, direction, length);
    }
    case VolumeForm::Cylinder: {
        Vec3 centre;
        Math::Transform::TransformPoint(centre, world.matrix, world.flags, {volume[0], volume[1], volume[2]});
        const float dx = origin.x - centre.x;
        const float dy = origin.y - centre.y;
        const float radius = volume[3];
        // Height is not compared here, so an origin inside the cylinder's horizontal circle is
        // accepted at any height and for any direction.
        if (dx * dx + dy * dy < radius * radius)
            return true;
        return RayIntersectsCylinder(origin, direction, centre, {0.0f, 0.0f, 1.0f}, radius, volume[4], length,
                                     nullptr, nullptr, nullptr);
    }
    case VolumeForm::Box:
        break;
    }
    // The box is only shifted by the position and stays aligned with the world axes; the
    // transform's rotation and scale do not enter, unlike for the centres above.
    const Vec3 position = PositionOf(object);
    const Box box{{position.x + volume[0], position.y + volume[1], position.z + volume[2]},
                  {position.x + volume[3], position.y + volume[4], position.z + volume[5]}};
    return SegmentHitsBox(origin, direction, length, box) != 0;
}

} // namespace Engine::Collision
