// The transform product in a form a loop over many transforms inlines: the rows of both inputs are read
// into registers, multiplied and stored straight into the result with its flags (the out-of-line
// Transform::Product and Multiply run this same code). The scale tolerances and the rounding of the
// scale to steps of 0.0001 are the transform math's own.
#pragma once

#include "core/math/Row4.h"
#include "core/math/Transform.h"

#include <cmath>

namespace Engine::Math::Transform::Products {

inline constexpr float ScaleTolerance = 1e-4f;
inline constexpr float IdentityRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

inline bool Near(float a, float b, float tolerance) {
    return std::fabs(a - b) <= tolerance;
}

inline bool ScaleIsNeutral(float sx, float sy, float sz) {
    const bool ones =
        Near(sx, 1, ScaleTolerance) && Near(sy, 1, ScaleTolerance) && Near(sz, 1, ScaleTolerance);
    const bool zeros =
        Near(sx, 0, ScaleTolerance) && Near(sy, 0, ScaleTolerance) && Near(sz, 0, ScaleTolerance);
    return ones || zeros;
}

// Round half to even at the default rounding mode, as nearbyint does, without a library call.
inline float RoundToInteger(float x) {
    const float magnitude = std::fabs(x);
    if (!(magnitude < 8388608.0f)) // 2^23: already an integer (or NaN)
        return x;
    return std::copysign((magnitude + 8388608.0f) - 8388608.0f, x);
}

// The axis rows the vector operations and products read: the identity unless rotation or scale is set.
inline const float (*AxisRows(const Value& value, const Flags& flags))[4] {
    return (flags.hasRotation || flags.hasScale) ? value.m : IdentityRows;
}

// A transform as a 4x4 in registers for the products: the axis rows (scaled when flagged and asked for)
// with fourth components 0, then the translation with h = 1.
[[gnu::always_inline]] inline void MatrixRows(Math::Detail::Row4 out[4], const Value& value,
                                              const Flags& flags, bool applyScale) {
    const float(*source)[4] = AxisRows(value, flags);
    for (int i = 0; i < 3; ++i) {
        out[i] = Math::Detail::ClearW(Math::Detail::LoadRow(source[i]));
        if (applyScale && flags.hasScale)
            out[i] = out[i] * Math::Detail::Splat(value.m[i][3]);
    }
    out[3] = Math::Detail::WithUnitW(Math::Detail::LoadRow(value.m[3]));
}

// The product of the rows of a and b (read into registers by the caller) stored into out with its flags.
[[gnu::always_inline]] inline Flags StoreProduct(Flags& outFlags, Value& out, const Math::Detail::Row4 ma[4],
                                                 const Flags& fa, const Math::Detail::Row4 mb[4],
                                                 const Flags& fb, bool scaled) {
    using Math::Detail::Row4;
    Row4 r[4];
    Math::Detail::Product(r, ma, mb);

    Flags result{};
    if (scaled) {
        float s[3];
        for (int i = 0; i < 3; ++i)
            s[i] = RoundToInteger(Length3(r[i][0], r[i][1], r[i][2]) * 10000.0f) * 0.0001f;
        if (!ScaleIsNeutral(s[0], s[1], s[2])) {
            for (int i = 0; i < 3; ++i) {
                r[i] = r[i] * Math::Detail::Splat(1.0f / s[i]);
                r[i][3] = s[i];
            }
            result.hasScale = 1;
        }
        // Otherwise the scale slots stay 0 from the product and the rows are left as computed.
    }
    result.hasRotation = (fa.hasRotation || fb.hasRotation) ? 1 : 0;
    result.hasTranslation = (r[3][0] != 0.0f || r[3][1] != 0.0f || r[3][2] != 0.0f) ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        Math::Detail::StoreRow(out.m[i], r[i]);
    outFlags = result;
    return result;
}

// a then b into out and outFlags, which may be a, b or their flags: every input is read before anything
// is stored. What Transform::Product returns, without the copy of the result.
[[gnu::always_inline]] inline void ProductInto(Value& out, Flags& outFlags, const Value& a,
                                               const Flags& aFlags, const Value& b, const Flags& bFlags) {
    const Flags fa = aFlags;
    const Flags fb = bFlags;
    const bool scaled = fa.hasScale || fb.hasScale;
    Math::Detail::Row4 ma[4];
    Math::Detail::Row4 mb[4];
    MatrixRows(ma, a, fa, scaled);
    MatrixRows(mb, b, fb, scaled);
    StoreProduct(outFlags, out, ma, fa, mb, fb, scaled);
}

} // namespace Engine::Math::Transform::Products
