// The vector arithmetic of scripts: the arguments go, the result takes their place. No object is
// touched and the selection stays as it is.
#include "ai/natives/Adapter.h"
#include "ai/natives/animation/AnimationNativeRows.h"
#include "core/AppState.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

#include <algorithm>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;

Vec3 MakeVector(float x, float y, float z) {
    return {x, y, z};
}

float DistanceSquared(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return Math::Dot(d, d);
}

float VectorLength(Vec3 v) {
    return Math::Length3(v);
}

float VectorLengthSquared(Vec3 v) {
    return Math::Dot(v, v);
}

float DotProduct(Vec3 a, Vec3 b) {
    return Math::Dot(a, b);
}

// A zero vector normalises to zero, so the cosine with it is 0.
float CosineBetween(Vec3 a, Vec3 b) {
    return Math::Dot(Math::Normalize3(a), Math::Normalize3(b));
}

Vec3 CrossProduct(Vec3 a, Vec3 b) {
    return Math::Cross(a, b);
}

// The first game keeps t within 0..1; the later ones extrapolate.
Vec3 LerpVector(Vec3 a, Vec3 b, float t) {
    if (Core::CurrentGame() == 0)
        t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

Vec3 RotateVectorTowards(Vec3 from, Vec3 to, float fraction) {
    Vec3 out;
    Math::RotateTowards(out, from, to, fraction);
    return out;
}

constexpr NativeRow VectorMathTable[] = {
    Row<MakeVector, Selection::Untouched>(6000),
    Row<DistanceSquared, Selection::Untouched>(6050),
    Row<VectorLength, Selection::Untouched>(6100),
    Row<VectorLengthSquared, Selection::Untouched>(6164),
    Row<DotProduct, Selection::Untouched>(6103),
    Row<CosineBetween, Selection::Untouched>(6131),
    Row<CrossProduct, Selection::Untouched>(6104),
    Row<LerpVector, Selection::Untouched>(6123),
    Row<RotateVectorTowards, Selection::Untouched>(6128),
};

} // namespace

NativeRows VectorMathRows() {
    return VectorMathTable;
}

} // namespace Engine::AI::Natives
