#include "core/math/Angles.h"

namespace Engine::Math {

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
