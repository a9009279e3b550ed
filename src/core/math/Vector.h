// Three-component vectors of the transform math, and the one normalisation every rotation uses.
#pragma once

namespace Engine::Math {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

// sqrt(x*x + z*z + y*y), the squares summed in that order.
inline float Length3(float x, float y, float z) {
    return __builtin_sqrtf(x * x + z * z + y * y);
}
inline float Length3(const Vec3& v) {
    return Length3(v.x, v.y, v.z);
}

// v divided by its length; a zero vector stays zero, a vector whose squared length is infinite
// becomes all NaN.
Vec3 Normalize3(const Vec3& v);

inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3& a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// Every component within tolerance of 0.
inline bool NearZero(const Vec3& v, float tolerance) {
    return (v.x >= -tolerance && v.x <= tolerance) && (v.y >= -tolerance && v.y <= tolerance) &&
           (v.z >= -tolerance && v.z <= tolerance);
}

} // namespace Engine::Math
