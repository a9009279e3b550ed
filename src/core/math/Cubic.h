// Real roots of monic cubics and the closest point of a parabola, which the rounded path corners use.
#pragma once

#include "core/math/Vector.h"

#include <array>

namespace Engine::Math {

struct CubicRoots {
    int count = 1; // 1 to 3; unused slots repeat a root
    std::array<float, 3> roots{};
};

// The real roots of x^3 + a x^2 + b x + c = 0 (Cardano, with the trigonometric form for three roots).
CubicRoots SolveCubic(float a, float b, float c);

// The point of y = k x^2 + c nearest to point (its x and y; z is ignored and 0 in the answer).
Vec3 ClosestPointOnParabola(const Vec3& point, float k, float c);

} // namespace Engine::Math
