/*
 * Turns a stored placement and its flags into transformed vectors, products, inverses and
 * matrices, and builds rotation rows from directions. Most readers fetch axis rows through
 * AxisRows, which hands out the identity while both the rotation and the scale flag are clear, so
 * flags and value have to agree. Classify and SetScale bring the two into line; the functions that
 * rebuild axes take no flags, so their caller must set hasRotation or call Classify before the new
 * rows count. There is no shared state: everything works on its arguments, and Multiply,
 * MultiplyRotation and Invert read their inputs before storing, so the output may be an input.
 */
#include "core/math/Transform.h"

#include "core/math/Row4.h"
#include "core/math/TransformProduct.h"

#include <bit>
#include <cmath>

namespace Engine::Math::Transform {
namespace {

using Detail::LoadRow;
using Detail::Row4;
using Detail::Splat;
using Detail::StoreRow;

using Products::AxisRows;
using Products::IdentityRows;
using Products::MatrixRows;
using Products::Near;
using Products::ScaleIsNeutral;
using Products::StoreProduct;

// Both limits are inclusive and apply to each component separately, since Near compares with <=.
constexpr float RotationTolerance = 1e-4f;
constexpr float TranslationTolerance = 1e-9f;

// The axis rows, each multiplied by its scale when the scale flag is set.
void ScaledAxisRows(Row4 rows[3], const Value& value, const Flags& flags) {
    const float(*source)[4] = AxisRows(value, flags);
    for (int i = 0; i < 3; ++i) {
        rows[i] = LoadRow(source[i]);
        if (flags.hasScale)
            rows[i] = rows[i] * Splat(value.m[i][3]);
    }
}

// A set scale flag alone also selects the value's own rows here. Lane 3 then still carries the
// scale slot, which callers must ignore or clear.
void UnscaledAxisRows(Row4 rows[3], const Value& value, const Flags& flags) {
    const float(*source)[4] = AxisRows(value, flags);
    for (int i = 0; i < 3; ++i)
        rows[i] = LoadRow(source[i]);
}

// Only lanes 0 to 2 are returned, so whatever the rows carry in lane 3 never reaches the result.
Vec3 Combine(const Row4 rows[3], const Vec3& v) {
    const Row4 r = Splat(v.x) * rows[0] + Splat(v.y) * rows[1] + Splat(v.z) * rows[2];
    return {r[0], r[1], r[2]};
}

// Loads four floats from translation, so it needs a whole row and not just three components. The
// row is added whatever hasTranslation says.
Vec3 CombinePlus(const Row4 rows[3], const Vec3& v, const float* translation) {
    const Row4 r = Splat(v.x) * rows[0] + Splat(v.y) * rows[1] + Splat(v.z) * rows[2] + LoadRow(translation);
    return {r[0], r[1], r[2]};
}

// Stores only when the bits differ: a value that is already tidy (the usual case) is not written, so
// the next read of its rows does not wait for a store.
void Tidy(float& slot, float wanted) {
    // Comparing bits rather than values also turns -0.0f into +0.0f, which == would treat as
    // already equal.
    if (std::bit_cast<std::uint32_t>(slot) != std::bit_cast<std::uint32_t>(wanted))
        slot = wanted;
}

// Only for a value whose scale flag is clear, because it overwrites the three scale slots.
void TidyUnscaled(Value& value) {
    Tidy(value.m[0][3], 0.0f);
    Tidy(value.m[1][3], 0.0f);
    Tidy(value.m[2][3], 0.0f);
    Tidy(value.m[3][3], 1.0f);
}

} // namespace

// Scale is judged from the slots alone, which stay as they are. Orthonormalize leaves those slots
// untouched, so the scale flag set first still holds after the axis rows change.
Flags Classify(Flags& flags, Value& value) {
    flags.hasTranslation = 0;
    flags.hasRotation = 0;
    flags.hasScale = ScaleIsNeutral(value.m[0][3], value.m[1][3], value.m[2][3]) ? 0 : 1;

    // One component outside the tolerance is enough to make it a rotation: 0.99995 on the diagonal
    // still passes, 0.999 does not. The break leaves the inner loop and the outer condition then
    // ends the search.
    bool identity = true;
    for (int i = 0; i < 3 && identity; ++i)
        for (int k = 0; k < 3; ++k)
            if (!Near(value.m[i][k], i == k ? 1.0f : 0.0f, RotationTolerance)) {
                identity = false;
                break;
            }
    if (identity) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                value.m[i][k] = i == k ? 1.0f : 0.0f;
    } else {
        Orthonormalize(value);
        flags.hasRotation = 1;
    }

    // The translation is measured but not snapped: an offset of 5e-10 clears the flag and yet
    // stays in row 3, where CombinePlus still adds it.
    const bool noTranslation = Near(value.m[3][0], 0, TranslationTolerance) &&
                               Near(value.m[3][1], 0, TranslationTolerance) &&
                               Near(value.m[3][2], 0, TranslationTolerance);
    flags.hasTranslation = noTranslation ? 0 : 1;
    return flags;
}

void SetScale(Value& value, Flags& flags, const Vec3& scale) {
    // (1.00005, 1, 1) counts as no scale and is stored as zeros. (0, 1, 1) is neither all ones nor
    // all zeros, so it is kept and sets the flag.
    if (ScaleIsNeutral(scale.x, scale.y, scale.z)) {
        value.m[0][3] = value.m[1][3] = value.m[2][3] = 0;
        flags.hasScale = 0;
    } else {
        value.m[0][3] = scale.x;
        value.m[1][3] = scale.y;
        value.m[2][3] = scale.z;
        flags.hasScale = 1;
    }
}

void RotateVector(Vec3& out, const Value& value, const Flags& flags, const Vec3& v) {
    Row4 rows[3];
    UnscaledAxisRows(rows, value, flags);
    out = Combine(rows, v);
}

void RotateScaleVector(Vec3& out, const Value& value, const Flags& flags, const Vec3& v) {
    Row4 rows[3];
    ScaledAxisRows(rows, value, flags);
    out = Combine(rows, v);
}

void TransformPoint(Vec3& out, const Value& value, const Flags& flags, const Vec3& p) {
    Row4 rows[3];
    ScaledAxisRows(rows, value, flags);
    out = CombinePlus(rows, p, value.m[3]);
}

void TransformPointUnscaled(Vec3& out, const Value& value, const Flags& flags, const Vec3& p) {
    Row4 rows[3];
    UnscaledAxisRows(rows, value, flags);
    out = CombinePlus(rows, p, value.m[3]);
}

// Builds the whole inverse for a single point; for many points, call Invert once and pass its
// result to TransformPoint.
void InverseTransformPoint(Vec3& out, const Value& value, const Flags& flags, const Vec3& p) {
    Value inverse{};
    Flags inverseFlags = flags;
    Invert(value, flags, inverse, inverseFlags);
    TransformPoint(out, inverse, inverseFlags, p);
}

Flags Multiply(Flags& outFlags, Value& out, Value& a, const Flags& aFlags, Value& b, const Flags& bFlags) {
    const Flags fa = aFlags;
    const Flags fb = bFlags;
    // A scale on either side makes StoreProduct measure the result's scale from its row lengths;
    // otherwise that step is skipped and the result's scale flag is 0.
    const bool scaled = fa.hasScale || fb.hasScale;
    // Without scale the inputs' scale slots hold 0 and h holds 1, exactly the rows read here; they are
    // read into registers before the tidy values are stored back.
    Row4 ma[4];
    Row4 mb[4];
    MatrixRows(ma, a, fa, scaled);
    MatrixRows(mb, b, fb, scaled);
    if (!scaled) {
        TidyUnscaled(a);
        TidyUnscaled(b);
    }
    return StoreProduct(outFlags, out, ma, fa, mb, fb, scaled);
}

// a and b arrive by value, so the tidying in Multiply writes to these copies.
Flags MultiplyCopies(Flags& outFlags, Value& out, Value a, Flags aFlags, Value b, Flags bFlags) {
    return Multiply(outFlags, out, a, aFlags, b, bFlags);
}

// What MultiplyCopies gives, without the copies: the rows are read into registers before anything is
// stored, and the tidying of the copies never reached the result.
Value Product(const Value& a, const Flags& aFlags, const Value& b, const Flags& bFlags, Flags& outFlags) {
    Value out;
    Products::ProductInto(out, outFlags, a, aFlags, b, bFlags);
    return out;
}

// Works on the stored axis rows without applying the scale slots. A side with neither rotation nor
// scale counts as the identity and the other side's rows are copied; if neither side turns, b's
// rows are taken.
void MultiplyRotation(Value& out, Flags& outFlags, const Value& a, const Flags& aFlags, const Value& b,
                      const Flags& bFlags) {
    const bool aTurns = aFlags.hasRotation || aFlags.hasScale;
    const bool bTurns = bFlags.hasRotation || bFlags.hasScale;
    Row4 rows[3];
    // Starts from the flag already in outFlags, so a rotation flag that was set on entry stays
    // set.
    std::uint8_t rotation = outFlags.hasRotation;
    if (aTurns && bTurns) {
        const Row4 b0 = LoadRow(b.m[0]), b1 = LoadRow(b.m[1]), b2 = LoadRow(b.m[2]);
        for (int i = 0; i < 3; ++i)
            rows[i] = Splat(a.m[i][0]) * b0 + Splat(a.m[i][1]) * b1 + Splat(a.m[i][2]) * b2;
        rotation = (rotation || aFlags.hasRotation || bFlags.hasRotation) ? 1 : 0;
    } else {
        const Value& only = aTurns ? a : b;
        const Flags& onlyFlags = aTurns ? aFlags : bFlags;
        for (int i = 0; i < 3; ++i)
            rows[i] = LoadRow(only.m[i]);
        rotation = (onlyFlags.hasRotation || rotation) ? 1 : 0;
    }
    // Stored component by component so that out's scale slots survive; a whole-row store would
    // overwrite them.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            out.m[i][k] = rows[i][k];
    outFlags.hasRotation = rotation;
}

void Invert(const Value& value, const Flags& flags, Value& out, Flags& outFlags) {
    // Copies, because out may be value itself and the transposition would otherwise read
    // components it has already replaced.
    const Value v = value;
    const Flags f = flags;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            out.m[i][k] = v.m[k][i];

    Row4 m[3];
    if (f.hasScale) {
        for (int i = 0; i < 3; ++i) {
            // Every scale slot must be nonzero when the scale flag is set. For an unrotated value
            // with scale 2 and translation (6, 0, 0), row 0 becomes (0.5, 0, 0) and the new
            // translation -3, so the point (6, 0, 0) maps to 6 * 0.5 - 3 = 0.
            const float inverse = 1.0f / v.m[i][3];
            out.m[i][3] = inverse;
            m[i] = Row4{out.m[i][0], out.m[i][1], out.m[i][2], 0} * Splat(inverse);
        }
    } else if (f.hasRotation) {
        for (int i = 0; i < 3; ++i) {
            out.m[i][3] = 0;
            m[i] = Row4{out.m[i][0], out.m[i][1], out.m[i][2], 0};
        }
    } else {
        for (int i = 0; i < 3; ++i)
            m[i] = LoadRow(IdentityRows[i]);
    }
    // The old translation goes through the inverted rows before it is negated, because the inverse
    // applies its own rotation and scale ahead of its translation.
    const Row4 t = Splat(v.m[3][0]) * m[0] + Splat(v.m[3][1]) * m[1] + Splat(v.m[3][2]) * m[2];
    out.m[3][0] = -t[0];
    out.m[3][1] = -t[1];
    out.m[3][2] = -t[2];
    out.m[3][3] = 1;
    outFlags = f;
}

// The x axis keeps its direction, y is made perpendicular to the old z and the new x, and z
// follows from both, giving a right-handed set. x and z must not be parallel, or their cross
// product is zero and Normalize3 leaves it zero.
void Orthonormalize(Value& value) {
    const Vec3 x = Normalize3(value.Axis(0));
    const Vec3 y = Normalize3(Cross(value.Axis(2), x));
    const Vec3 z = Normalize3(Cross(x, y));
    value.SetAxis(0, x);
    value.SetAxis(1, y);
    value.SetAxis(2, z);
}

// The chosen axis keeps its direction and the other two are rebuilt around it; an axis outside 0
// to 2 changes nothing.
void OrthonormalizeAroundAxis(Value& value, int axis) {
    if (axis < 0 || axis > 2)
        return;
    // The cyclic order keeps the set right-handed: for axis 2, i is 0 and j is 1, so y = z x x and
    // then x = y x z.
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    Vec3 k = value.Axis(axis);
    // A zero axis has no direction to keep, so the matching unit axis takes its place.
    if (k.x == 0.0f && k.y == 0.0f && k.z == 0.0f) {
        k = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
    }
    const Vec3 rowJ = Cross(k, value.Axis(i));
    const Vec3 rowI = Cross(rowJ, k);
    value.SetAxis(axis, Normalize3(k));
    value.SetAxis(i, Normalize3(rowI));
    value.SetAxis(j, Normalize3(rowJ));
}

// Both branches make x perpendicular to y and a second vector, which is up or, without one, the
// value's current z axis. For direction (0, 0, -1) and up (0, 0, 1) the first cross product is
// zero; the nudge gives w = (0, -0.0001, 0), hence x = (0, 1, 0), y = (0, 0, 1) and z = (1, 0, 0).
void LookAlong(Value& value, const Vec3& direction, const Vec3* up) {
    const Vec3 y = -Normalize3(direction);
    Vec3 x;
    if (up == nullptr) {
        x = Normalize3(Cross(y, value.Axis(2)));
    } else {
        const Vec3 u = Normalize3(*up);
        Vec3 w = Cross(direction, u);
        if (NearZero(w, 1e-9f))
            w = Cross(direction, u + Vec3{0.0001f, 0, 0});
        // Still parallel (both along x): nudge across y instead, so the result stays a rotation.
        if (NearZero(w, 1e-9f))
            w = Cross(direction, u + Vec3{0, 0.0001f, 0});
        x = Normalize3(-w);
    }
    value.SetAxis(0, x);
    value.SetAxis(1, y);
    value.SetAxis(2, Cross(x, y));
}

void LookAt(Value& value, const Vec3& direction, const Vec3* up) {
    const Vec3 n = Normalize3(direction);
    // up is negated, so the y axis ends up pointing away from it, as in LookAlong: direction (1,
    // 0, 0) with up (0, 0, 1) gives y = (0, 0, -1). Without up the current y axis keeps the roll.
    const Vec3 v = up != nullptr ? -Normalize3(*up) : value.Axis(1);
    Vec3 w = Cross(v, n);
    if (NearZero(w, 1e-7f))
        w = Cross(v + Vec3{1, 0, 0}, n);
    // Still parallel (both along x): nudge across y instead, so the result stays a rotation.
    if (NearZero(w, 1e-7f))
        w = Cross(v + Vec3{0, 1, 0}, n);
    const Vec3 x = Normalize3(w);
    value.SetAxis(0, x);
    value.SetAxis(1, Cross(n, x));
    value.SetAxis(2, n);
}

void AimThirdAxisAt(Value& frame, const Vec3& point) {
    const Vec3 direction = point - frame.Translation();
    // The old second axis fixes the roll, so it has to be read before SetAxis(1) replaces it. x
    // and z are unit length and perpendicular, so their cross product needs no normalising.
    const Vec3 x = Normalize3(Cross(frame.Axis(1), direction));
    const Vec3 z = Normalize3(direction);
    frame.SetAxis(0, x);
    frame.SetAxis(2, z);
    frame.SetAxis(1, Cross(z, x));
}

void PlaceMiddleJoint(Value& root, const Value& target, float a, float b, Value& middle) {
    const Vec3 rootPosition = root.Translation();
    const Vec3 toTarget = target.Translation() - rootPosition;
    const float f = Length3(toTarget);
    // At the root there is no line to bend about: the joints stay as they are.
    if (f == 0.0f)
        return;
    const Vec3 d = Normalize3(toTarget);
    // g: from the root to the foot of the middle joint along d; h: the joint's distance from that line.
    const float g = (a * a - b * b + f * f) / (2.0f * f);
    const float reach = a * a - g * g;
    const float h = reach > 0.0f ? std::sqrt(reach) : 0.0f;
    const Vec3 foot = d * g;
    // The double cross product leaves the part of the root's third axis perpendicular to the line.
    // foot enters twice, so a negative g does not flip the bend.
    const Vec3 across = Cross(root.Axis(2), foot);
    const Vec3 bend = Normalize3(Cross(foot, across));
    middle.SetTranslation(rootPosition + foot + bend * h);
    // The root's third axis has already been used for the bend, so it may change now; both aims
    // need the middle joint's new position.
    AimThirdAxisAt(root, middle.Translation());
    AimThirdAxisAt(middle, target.Translation());
}

void ToMatrix4(Matrix4& out, const Value& value, const Flags& flags, bool applyScale) {
    Row4 rows[3];
    if (applyScale)
        ScaledAxisRows(rows, value, flags);
    else
        UnscaledAxisRows(rows, value, flags);
    for (int i = 0; i < 3; ++i) {
        // Lane 3 still holds the scale slot, or its square after scaling: a scale of 2 leaves 4
        // there.
        rows[i][3] = 0;
        StoreRow(out.m[i], rows[i]);
    }
    StoreRow(out.m[3], LoadRow(IdentityRows[3]));
}

// Reads the value's rows directly and not through AxisRows, so the stored rows must be valid even
// with every flag clear. Without the scale flag the fourth components are copied too and need to
// be 0.
void ToScaledMatrix4(Matrix4& out, const Value& value, const Flags& flags) {
    for (int i = 0; i < 3; ++i) {
        Row4 row = LoadRow(value.m[i]);
        if (flags.hasScale) {
            row = row * Splat(value.m[i][3]);
            row[3] = 0;
        }
        StoreRow(out.m[i], row);
    }
    out.m[3][0] = value.m[3][0];
    out.m[3][1] = value.m[3][1];
    out.m[3][2] = value.m[3][2];
    out.m[3][3] = 1;
}

} // namespace Engine::Math::Transform
