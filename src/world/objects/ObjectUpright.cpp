/*
 * Finds the smallest set of turns that stands an object up, and applies it about a pivot.
 * UprightTurnOf picks axis and angle from the z parts of the matrix rows, TurnedAxes turns that
 * into images of the own axes, and UprightOrigin and TurnUpright use the images to get the new
 * origin and rows. The rows of the matrix are the object's own axes in world space.
 */
#include "world/objects/ObjectUpright.h"

#include "world/objects/GameObject.h"

#include <cmath>
#include <numbers>

namespace Engine::World {
namespace {

using Math::Vec3;

constexpr float QuarterTurn = std::numbers::pi_v<float> / 2.0f;
constexpr float HalfTurn = std::numbers::pi_v<float>;

// The images of the own axes under the turn, in the object's own frame: image[i] is where axis i goes.
void TurnedAxes(const UprightTurn& turn, Vec3 (&image)[3]) {
    // A quarter turn about y gives image[2] = (1, 0, 0): the new third row is the old first row,
    // the one that pointed up.
    const float c = std::cos(turn.angle);
    const float s = std::sin(turn.angle);
    if (turn.axis == 1) {
        image[0] = {c, 0.0f, -s};
        image[1] = {0.0f, 1.0f, 0.0f};
        image[2] = {s, 0.0f, c};
    } else {
        image[0] = {1.0f, 0.0f, 0.0f};
        image[1] = {0.0f, c, s};
        image[2] = {0.0f, -s, c};
    }
}

// Rotates a vector of the own frame as the sum of the axis images weighted by its parts.
Vec3 Turned(const Vec3 (&image)[3], const Vec3& v) {
    return image[0] * v.x + image[1] * v.y + image[2] * v.z;
}

} // namespace

bool UprightTurnOf(const TransformValue& transform, UprightTurn& turn) {
    const auto& m = transform.matrix.m;
    const float z0 = std::fabs(m[0][2]), z1 = std::fabs(m[1][2]), z2 = std::fabs(m[2][2]);
    // With z parts 0.7, 0.7 and 0.1 this test fails on the tie and the second row wins below.
    if (z0 > z1 && z0 > z2) {
        turn = {1, m[0][2] < 0.0f ? -QuarterTurn : QuarterTurn};
        return true;
    }
    if (z1 > z2) {
        turn = {0, m[1][2] < 0.0f ? QuarterTurn : -QuarterTurn};
        return true;
    }
    if (m[2][2] < 0.0f) {
        turn = {0, HalfTurn};
        return true;
    }
    // The turn is left untouched here, so callers must not read it after false.
    return false;
}

Vec3 UprightOrigin(const vur::ziz::GameObject& object, const Vec3& pivot) {
    const TransformValue& world = object.worldTransform;
    UprightTurn turn;
    if (!UprightTurnOf(world, turn))
        return world.matrix.Translation();
    Vec3 image[3];
    TurnedAxes(turn, image);
    Vec3 out;
    // Shifting by the pivot minus its turned image keeps the pivot fixed in the world. For pivot
    // (0, 0, 1) and a quarter turn about y the image is (1, 0, 0), so the origin moves by (-1, 0,
    // 1) in the own frame.
    Math::Transform::TransformPoint(out, world.matrix, world.flags, pivot - Turned(image, pivot));
    return out;
}

} // namespace Engine::World

namespace vur::ziz {

void GameObject::TurnUpright(const Engine::Math::Vec3& pivot) {
    using Engine::Math::Vec3;
    Engine::World::UprightTurn turn;
    if (!Engine::World::UprightTurnOf(worldTransform, turn))
        return;
    // The origin must be worked out before the rows change, as UprightOrigin reads the current
    // world transform.
    const Vec3 origin = Engine::World::UprightOrigin(*this, pivot);
    Vec3 image[3];
    Engine::World::TurnedAxes(turn, image);
    Engine::Math::Transform::Value& m = worldTransform.matrix;
    // Copies of the old rows, because each new row mixes all three and SetAxis overwrites them one
    // by one.
    const Vec3 rows[3] = {m.Axis(0), m.Axis(1), m.Axis(2)};
    for (int i = 0; i < 3; ++i)
        m.SetAxis(i, rows[0] * image[i].x + rows[1] * image[i].y + rows[2] * image[i].z);
    m.SetTranslation(origin);
    worldTransform.flags.hasRotation = 1;
    worldTransform.flags.hasTranslation = 1;
}

} // namespace vur::ziz
