/*
 * Runs Normalize3 over a table of vectors and compares the result with the expected one, component
 * by component.
 */
#include "core/math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

using Engine::Math::Normalize3;
using Engine::Math::Vec3;

namespace {

TEST(Normalize3, Cases) {
    const float nan = std::nanf("");
    struct Case {
        Vec3 in;
        Vec3 out;
    } const cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},     {{0, 0, -2}, {0, 0, -1}}, {{0, 0, 0}, {0, 0, 0}}, // zero stays zero
        {{1e30f, 0, 0}, {nan, nan, nan}}, // squared length overflows
        {{1e-18f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vec3 v = Normalize3(c.in);
        const float got[3] = {v.x, v.y, v.z};
        const float want[3] = {c.out.x, c.out.y, c.out.z};
        for (int i = 0; i < 3; ++i) {
            // NaN compares unequal to everything, itself included, so EXPECT_FLOAT_EQ could not
            // pass for the overflow row; any NaN result meets a NaN expectation.
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << c.in.x;
            else
                EXPECT_FLOAT_EQ(got[i], want[i]) << c.in.x << " " << c.in.y << " " << c.in.z;
        }
    }
}

} // namespace
