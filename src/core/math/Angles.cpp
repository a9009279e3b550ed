#include "core/math/Angles.h"

#include <cstdint>

namespace Engine::Math {

void SinCos(float& sine, float& cosine, float angle) {
    // Truncation towards zero; out-of-range values (and NaN) give the integer indefinite value as the
    // x86 conversion does, instead of undefined behaviour.
    const float turns = angle * 0.15915494f + (angle >= 0.0f ? 0.5f : -0.5f);
    const std::int32_t q =
        (turns > -2147483648.0f && turns < 2147483648.0f) ? static_cast<std::int32_t>(turns) : INT32_MIN;
    float y = angle - static_cast<float>(q) * 6.2831855f;
    float sign = 1.0f;
    if (y > 1.5707964f) {
        y = 3.1415927f - y;
        sign = -1.0f;
    } else if (y < -1.5707964f) {
        y = -3.1415927f - y;
        sign = -1.0f;
    }
    // Horner steps in the order written, so the float results are the same everywhere.
    const float y2 = y * y;
    float odd = -2.3889859e-08f * y2 + 2.7525562e-06f;
    odd = odd * y2 - 0.00019840874f;
    odd = odd * y2 + 0.008333331f;
    odd = odd * y2 - 0.16666667f;
    odd = odd * y2 + 1.0f;
    sine = odd * y;
    float even = -2.6051615e-07f * y2 + 2.4760495e-05f;
    even = even * y2 - 0.0013888378f;
    even = even * y2 + 0.041666638f;
    even = even * y2 - 0.5f;
    even = even * y2 + 1.0f;
    cosine = sign * even;
}

void RotationAboutPoint(Matrix4& out, const Vec3& point, const Vec3& axis, float angle) {
    const Vec3 n = Normalize3(axis);
    float s = 0;
    float c = 0;
    SinCos(s, c, angle);
    const float t = 1.0f - c;
    const float x = n.x, y = n.y, z = n.z;
    const float r[3][3] = {
        {c + t * x * x, t * x * y + s * z, t * x * z - s * y},
        {t * x * y - s * z, c + t * y * y, t * y * z + s * x},
        {t * x * z + s * y, t * y * z - s * x, c + t * z * z},
    };
    for (int i = 0; i < 3; ++i) {
        out.m[i][0] = r[i][0];
        out.m[i][1] = r[i][1];
        out.m[i][2] = r[i][2];
        out.m[i][3] = 0;
    }
    for (int k = 0; k < 3; ++k) {
        const float rotated = point.x * r[0][k] + point.y * r[1][k] + point.z * r[2][k];
        const float p = k == 0 ? point.x : (k == 1 ? point.y : point.z);
        out.m[3][k] = p - rotated;
    }
    out.m[3][3] = 1;
}

} // namespace Engine::Math

namespace Engine::Math::Transform {
namespace {

// Rows a and b become c*a + s*b and -s*a + c*b.
void TurnRows(Value& value, int a, int b, float angle) {
    float s = 0;
    float c = 0;
    SinCos(s, c, angle);
    const Vec3 ra = value.Axis(a);
    const Vec3 rb = value.Axis(b);
    value.SetAxis(a, ra * c + rb * s);
    value.SetAxis(b, ra * -s + rb * c);
}

} // namespace

void RotateX(Value& value, float angle) {
    TurnRows(value, 1, 2, angle);
}

void RotateY(Value& value, float angle) {
    // X' = c X - s Z; Z' = s X + c Z: the pair (Z, X) turned by the angle.
    TurnRows(value, 2, 0, angle);
}

void RotateZ(Value& value, float angle) {
    TurnRows(value, 0, 1, angle);
}

} // namespace Engine::Math::Transform
