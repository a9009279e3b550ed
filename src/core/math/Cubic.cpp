/*
 * Solves a monic cubic in closed form and uses it to find the nearest point of a parabola.
 * SolveCubic shifts x to drop the squared term, picks a formula from the discriminant d, then
 * undoes the shift. ClosestPointOnParabola passes it the cubic whose roots make the derivative of
 * the squared distance zero, and compares the candidates.
 */
#include "core/math/Cubic.h"

#include "core/math/FastTrig.h"

#include <cmath>

namespace Engine::Math {

namespace {

// The real cube root by a power of 1/3 of the magnitude, with the argument's sign.
float CubeRoot(float x) {
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is put back
    // afterwards.
    const float r = std::pow(std::fabs(x), 1.0f / 3.0f);
    return x < 0.0f ? -r : r;
}

} // namespace

CubicRoots SolveCubic(float a, float b, float c) {
    CubicRoots out;
    // With y = x + a/3 the equation becomes y^3 + 3py + 2q = 0.
    const float q = (2.0f / 27.0f * a * a * a - a * b / 3.0f + c) / 2.0f;
    const float p = (b - a * a / 3.0f) / 3.0f;
    const float d = q * q + p * p * p;
    if (std::fabs(d) < 1e-5f) {
        if (std::fabs(q) < 1e-5f) {
            out.count = 1;
            out.roots = {0.0f, 0.0f, 0.0f};
        } else {
            // A double root: x^3 - 3x + 2 has q = 1, p = -1 and d = 0, so u = -1 and the roots are
            // -2, 1, 1.
            const float u = CubeRoot(-q);
            out.count = 2;
            out.roots = {2.0f * u, -u, -u};
        }
    } else if (d < 0.0f) {
        constexpr float ThirdPi = 1.0471975803375244f;
        // -q / sqrt(-p^3) lies in [-1, 1] in exact terms; rounding may step just outside.
        const float ratio = std::fmax(-1.0f, std::fmin(1.0f, -q / std::sqrt(-(p * p * p))));
        const float phi = std::acos(ratio) / 3.0f;
        // A negative d forces p below zero, so the square roots are real. For x^3 - x, phi = pi/6
        // and t = 1.1547 give 1, 0 and -1.
        const float t = 2.0f * std::sqrt(-p);
        out.count = 3;
        out.roots = {t * FastCos(phi), -t * FastCos(phi + ThirdPi), -t * FastCos(phi - ThirdPi)};
    } else {
        const float s = std::sqrt(d);
        const float r = CubeRoot(s - q) - CubeRoot(s + q);
        out.count = 1;
        out.roots = {r, r, r};
    }
    for (float& root : out.roots)
        root -= a / 3.0f;
    return out;
}

Vec3 ClosestPointOnParabola(const Vec3& point, float k, float c) {
    // k is a divisor below, so a curve this flat is taken as the line y = c.
    if (std::fabs(k) < 1e-9f)
        return {point.x, c, 0.0f};
    // The feet of the normals through the point.
    const CubicRoots feet =
        SolveCubic(0.0f, (c + 1.0f / (2.0f * k) - point.y) / k, -point.x / (2.0f * k * k));
    float x = feet.roots[0];
    if (feet.count > 1) {
        float best = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float xi = feet.roots[i];
            const float dx = xi - point.x;
            const float dy = k * xi * xi + c - point.y;
            const float distance = dx * dx + dy * dy;
            // Later roots win ties.
            if (i == 0 || distance <= best) {
                best = distance;
                x = xi;
            }
        }
    }
    return {x, k * x * x + c, 0.0f};
}

} // namespace Engine::Math
