// An object's volume placed in the world: its form with the box, or the centre, radius and half height,
// moved by the object's position (not turned: volumes are in world axes).
#pragma once

#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectAccess.h"
#include "collision/shapes/ObjectVolume.h"

namespace Engine::Collision {

struct PlacedVolume {
    VolumeForm form = VolumeForm::Box;
    Box box;     // box form
    Vec3 centre; // sphere and cylinder forms
    float radius = 0.0f;
    float halfHeight = 0.0f; // cylinder form
};

inline PlacedVolume PlaceVolume(const vur::ziz::GameObject& object) {
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = PositionOf(object);
    PlacedVolume placed;
    placed.form = FormOf(v);
    if (placed.form == VolumeForm::Box) {
        placed.box = {{position.x + v[0], position.y + v[1], position.z + v[2]},
                      {position.x + v[3], position.y + v[4], position.z + v[5]}};
    } else {
        placed.centre = {position.x + v[0], position.y + v[1], position.z + v[2]};
        placed.radius = v[3];
        placed.halfHeight = v[4];
    }
    return placed;
}

// The centre of a sphere or cylinder volume with its offset turned by the object's rotation rows and,
// when scaled is set and the object has its scale flag, their scales; plus the position.
inline Vec3 TurnedVolumeCentre(const vur::ziz::GameObject& object, bool scaled) {
    const float(&v)[6] = object.bounds.working;
    const World::TransformValue& world = object.worldTransform;
    Vec3 turned;
    if (scaled)
        Math::Transform::RotateScaleVector(turned, world.matrix, world.flags, {v[0], v[1], v[2]});
    else
        Math::Transform::RotateVector(turned, world.matrix, world.flags, {v[0], v[1], v[2]});
    return turned + PositionOf(object);
}

} // namespace Engine::Collision
