// Rotations about one local axis, as the oscillation and the keyed curves build them: with s and c the
// sine and cosine of the angle, about x the rows (1, 0, 0), (0, c, s), (0, -s, c); about y (c, 0, -s),
// (0, 1, 0), (s, 0, c); about z (c, s, 0), (-s, c, 0), (0, 0, 1); no translation, only the rotation flag.
#pragma once

#include "core/math/Angles.h"
#include "core/math/Transform.h"

namespace Engine::World::Components {

inline Math::Transform::Value AxisRotation(int axis, float angle) {
    float s = 0.0f;
    float c = 1.0f;
    Math::SinCos(s, c, angle);
    Math::Transform::Value r = Math::Transform::Value::Identity();
    const int a = (axis + 1) % 3; // the two rows that turn, in the order x: (y, z), y: (z, x), z: (x, y)
    const int b = (axis + 2) % 3;
    r.m[a][a] = c;
    r.m[a][b] = s;
    r.m[b][a] = -s;
    r.m[b][b] = c;
    return r;
}

inline constexpr Math::Transform::Flags RotationOnly{0, 1, 0};

// Composes one more axis turn onto a running rotation: the first turn is taken as it is, each later one
// is applied before the rotation built so far.
inline void ComposeAxisTurn(Math::Transform::Value& rotation, Math::Transform::Flags& flags, bool first,
                            int axis, float angle) {
    const Math::Transform::Value turn = AxisRotation(axis, angle);
    if (first) {
        rotation = turn;
        flags = RotationOnly;
        return;
    }
    rotation = Math::Transform::Product(turn, RotationOnly, rotation, flags, flags);
}

} // namespace Engine::World::Components
