/*
 * Checks the real roots of x^3 + a x^2 + b x + c, and the point of the parabola y = k x^2 + c
 * nearest to a given point. The cubics are picked by root pattern, since triple, double and single
 * roots are where a solver changes course. Root order is left open by sorting before the
 * comparison.
 */
#include "core/math/Cubic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Engine::Math::ClosestPointOnParabola;
using Engine::Math::SolveCubic;

struct CubicCase {
    const char* note;
    float a, b, c;
    int count;
    std::vector<float> roots; // the distinct roots, ascending
};

// Takes the first count slots in ascending order. Near duplicates stay in; the caller merges them.
std::vector<float> Distinct(const Engine::Math::CubicRoots& r) {
    std::vector<float> roots(r.roots.begin(), r.roots.begin() + r.count);
    std::sort(roots.begin(), roots.end());
    return roots;
}

TEST(SolveCubic, RootsByCase) {
    const CubicCase cases[] = {
        {"x^3 - x: three roots", 0.0f, -1.0f, 0.0f, 3, {-1.0f, 0.0f, 1.0f}},
        {"(x-1)(x-2)(x-3)", -6.0f, 11.0f, -6.0f, 3, {1.0f, 2.0f, 3.0f}},
        {"x^3: triple root", 0.0f, 0.0f, 0.0f, 1, {0.0f}},
        {"(x-1)^2 (x+2): double root", 0.0f, -3.0f, 2.0f, 2, {-2.0f, 1.0f}},
        {"x^3 - 8: one real root", 0.0f, 0.0f, -8.0f, 1, {2.0f}},
        {"x^3 + x + 2: one real root", 0.0f, 1.0f, 2.0f, 1, {-1.0f}},
    };
    for (const CubicCase& c : cases) {
        const Engine::Math::CubicRoots r = SolveCubic(c.a, c.b, c.c);
        ASSERT_EQ(r.count, c.count) << c.note;
        std::vector<float> roots = Distinct(r);
        // std::unique drops neighbours only, so it relies on the sort above.
        roots.erase(std::unique(roots.begin(), roots.end(),
                                [](float x, float y) { return std::fabs(x - y) < 1e-3f; }),
                    roots.end());
        ASSERT_EQ(roots.size(), c.roots.size()) << c.note;
        for (std::size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-3f) << c.note;
        // This loop also covers the slots past count, which must hold roots too. For x = 3 in the
        // second case: ((3 - 6) * 3 + 11) * 3 - 6 = 0.
        for (float x : r.roots)
            EXPECT_NEAR(((x + c.a) * x + c.b) * x + c.c, 0.0f, 1e-3f)
                << c.note << ": every slot holds a root";
    }
}

struct ParabolaCase {
    const char* note;
    float px, py, k, c;
    float x, y;
};

// The foot solves 2k^2 x^3 + (1 + 2k(c - py)) x - px = 0. For (2, 0) with k = 1 and c = 0 that is
// 2x^3 + x - 2 = 0, so x = 0.8351.
TEST(ClosestPointOnParabola, PointsByCase) {
    const ParabolaCase cases[] = {
        {"flat: straight down", 3.0f, 7.0f, 1e-10f, 2.0f, 3.0f, 2.0f},
        {"on the curve", 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
        {"below the apex", 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"outside, one normal", 2.0f, 0.0f, 1.0f, 0.0f, 0.8351f, 0.6974f},
        {"inside above the focus, off the axis", 0.1f, 2.0f, 1.0f, 0.0f, 1.2411f, 1.5403f},
    };
    for (const ParabolaCase& c : cases) {
        // The query's z of 5 must not reach the result, which lies in the plane z = 0.
        const Engine::Math::Vec3 p = ClosestPointOnParabola({c.px, c.py, 5.0f}, c.k, c.c);
        EXPECT_NEAR(p.x, c.x, 1e-3f) << c.note;
        EXPECT_NEAR(p.y, c.y, 1e-3f) << c.note;
        EXPECT_EQ(p.z, 0.0f) << c.note;
    }
}

// Above the focus on the axis two feet are equally near; either is a nearest point.
TEST(ClosestPointOnParabola, EquallyNearFeetGiveANearestPoint) {
    const Engine::Math::Vec3 p = ClosestPointOnParabola({0.0f, 2.0f, 0.0f}, 1.0f, 0.0f);
    // The squared distance x^2 + (x^2 - 2)^2 is least at x^2 = 1.5; fabs accepts either sign.
    EXPECT_NEAR(std::fabs(p.x), std::sqrt(1.5f), 1e-3f);
    EXPECT_NEAR(p.y, 1.5f, 1e-3f);
}

} // namespace
