// Component-wise comparison of three-float vectors for the tests, with a note naming the case.
#pragma once

#include "core/math/Vector.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

inline void ExpectNear(const Engine::Math::Vec3& actual, const Engine::Math::Vec3& expected,
                       const char* note = "", float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << note << " (x)";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << note << " (y)";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << note << " (z)";
}

} // namespace Karnwick::Testing
