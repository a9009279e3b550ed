/*
 * Poses the moving edges of a collision set to suit the side on which the object rests.
 * RealignCollisionShapes chooses a turn from the third column of the world matrix and hands it to
 * TransformCollisionShapes, or restores the edges when no turn is needed. Transforms read the rest
 * points and write the current ones, so repeated turns do not add up.
 */
#include "world/dynamics/Shapes.h"

#include "core/math/Angles.h"

#include <cmath>

namespace Engine::World::Dynamics {

using Math::Vec3;
namespace T = Math::Transform;

namespace {

constexpr std::uint32_t MovingEdge = 2;

template <typename Visit> void ForEachMovingEdge(Collision::CollisionSet& shapes, Visit visit) {
    for (Collision::CollisionPart* part : shapes.parts)
        if (part)
            for (Collision::PartEdge& edge : part->edges)
                if (edge.kind == MovingEdge)
                    visit(edge);
}

// The turn by angle about the x (axis 0) or y (axis 1) axis through the pivot.
T::Value TurnAboutPivot(int axis, float angle, const Vec3& pivot) {
    float sine = 0.0f;
    float cosine = 1.0f;
    Math::SinCos(sine, cosine, angle);
    T::Value turn = T::Value::Identity();
    if (axis == 0) {
        turn.SetAxis(1, {0.0f, cosine, sine});
        turn.SetAxis(2, {0.0f, -sine, cosine});
    } else {
        turn.SetAxis(0, {cosine, 0.0f, -sine});
        turn.SetAxis(2, {sine, 0.0f, cosine});
    }
    Vec3 turned;
    T::Flags rotation;
    rotation.hasRotation = 1;
    T::RotateVector(turned, turn, rotation, pivot);
    // With rotation R and pivot p the translation is p - R p, which leaves the pivot where it was.
    // For a half turn about x and pivot (0, 0, 1), R p is (0, 0, -1) and the translation is (0, 0,
    // 2).
    turn.SetTranslation(pivot - turned);
    return turn;
}

} // namespace

void RealignCollisionShapes(vur::ziz::GameObject& o, const RotationState& r) {
    if (!(o.flagWord & vur::ziz::ObjectFlags::TriangleSets) || !o.collisionSet)
        return;
    constexpr float HalfPi = 1.5707963705062866f;
    constexpr float Pi = 3.1415927410125732f;
    const T::Value& m = o.worldTransform.matrix;
    const float zx = m.m[0][2];
    const float zy = m.m[1][2];
    const float zz = m.m[2][2];
    T::Value turn;
    // The entry largest in size picks the axis and its sign the direction: (0.1, -0.9, 0.2) gives
    // a turn of +HalfPi about x. The comparisons are strict, so ties fall through to the later
    // tests.
    if (std::fabs(zx) > std::fabs(zy) && std::fabs(zx) > std::fabs(zz))
        turn = TurnAboutPivot(1, zx > 0.0f ? HalfPi : -HalfPi, r.pivot);
    else if (std::fabs(zy) > std::fabs(zz))
        turn = TurnAboutPivot(0, zy > 0.0f ? -HalfPi : HalfPi, r.pivot);
    else if (zz < 0.0f)
        turn = TurnAboutPivot(0, Pi, r.pivot);
    else {
        ResetCollisionShapes(*o.collisionSet);
        return;
    }
    T::Flags flags;
    flags.hasTranslation = 1;
    flags.hasRotation = 1;
    TransformCollisionShapes(o, turn, flags);
}

void TransformCollisionShapes(vur::ziz::GameObject& o, const T::Value& transform, const T::Flags& flags) {
    if (!o.collisionSet)
        return;
    ForEachMovingEdge(*o.collisionSet, [&](Collision::PartEdge& edge) {
        T::TransformPoint(edge.a, transform, flags, edge.rest[0]);
        T::TransformPoint(edge.b, transform, flags, edge.rest[1]);
        // The handle is turned as a vector, not placed as a point, so the pivot's translation
        // stays out of it.
        T::RotateScaleVector(edge.handle, transform, flags, edge.rest[2]);
    });
}

void ResetCollisionShapes(Collision::CollisionSet& shapes) {
    ForEachMovingEdge(shapes, [](Collision::PartEdge& edge) { edge.RestorePoints(); });
}

} // namespace Engine::World::Dynamics
