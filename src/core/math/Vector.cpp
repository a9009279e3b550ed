/*
 * Brings a vector to unit length, settling zero and overflowing squared lengths before the
 * division.
 */
#include "core/math/Vector.h"

#include <cmath>
#include <limits>

namespace Engine::Math {

Vec3 Normalize3(const Vec3& v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    // A component of 2e19 is finite, but its square of 4e38 exceeds the float range.
    if (std::isinf(squared)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    const float length = std::sqrt(squared);
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace Engine::Math
