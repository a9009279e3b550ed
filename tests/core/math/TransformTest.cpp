/*
 * Checks transforms stored as three axis rows, a scale in the fourth column and a translation in
 * row 3, along with flags that say which parts count. Classify and SetScale derive the flags from
 * the numbers; the point operations, products and inverses then trust the flags and may ignore
 * what is stored. A scale of all zeros means no scale. Products apply the left factor first. Much
 * of the checking is about which slots an operation writes, clears or leaves alone, since callers
 * reuse their values.
 */
#include "core/math/Transform.h"

#include "core/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Engine::Math;
using namespace Engine::Math::Transform;
using Karnwick::Testing::ExpectAxesNear;
using Karnwick::Testing::ExpectRotation;
using Karnwick::Testing::ExpectVecNear;
using Karnwick::Testing::Pi;
using Karnwick::Testing::RotationAbout;
using Karnwick::Testing::RotationZ;

namespace {

// Takes v by value, so the caller's copy stays as it was. The scale goes into the fourth column,
// and its default of zeros is the stored form of no scale. No flags are derived; the caller must
// pass matching ones.
Value With(Value v, Vec3 translation, Vec3 scale = {0, 0, 0}) {
    v.SetTranslation(translation);
    v.m[0][3] = scale.x;
    v.m[1][3] = scale.y;
    v.m[2][3] = scale.z;
    return v;
}

// The casts let the tables use plain ints, which braces would otherwise reject as narrowing to
// uint8_t.
Flags F(int translation, int rotation, int scale) {
    return {static_cast<std::uint8_t>(translation), static_cast<std::uint8_t>(rotation),
            static_cast<std::uint8_t>(scale)};
}

// Stricter than comparing floats in one way, as 0 and -0 differ, and looser in another, as a NaN
// equals its own copy.
bool SameBits(const Value& a, const Value& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Classify and SetScale ----

struct ClassifyCase {
    std::string name;
    Value input;
    Flags expected;
};

TEST(TransformClassify, FlagsFromTolerances) {
    // The entries are off by 9e-5, just inside the tolerance of 1e-4. The 0.01 degree case below
    // has a sine of 1.75e-4 and so counts as a rotation.
    Value nearIdentity = Value::Identity();
    nearIdentity.m[0][0] = 1.00009f;
    nearIdentity.m[1][2] = -0.00009f;
    nearIdentity.m[2][0] = 0.00009f;
    const ClassifyCase cases[] = {
        {"exact identity", Value::Identity(), F(0, 0, 0)},
        {"identity within 1e-4", nearIdentity, F(0, 0, 0)},
        {"0.01 degree about z", RotationZ(0.01f * Pi / 180), F(0, 1, 0)},
        {"scale 1.00005 counts as none", With(Value::Identity(), {}, {1.00005f, 1, 1}), F(0, 0, 0)},
        {"scale zero counts as none", With(Value::Identity(), {}, {0, 0, 0}), F(0, 0, 0)},
        {"scale 2", With(Value::Identity(), {}, {2, 2, 2}), F(0, 0, 1)},
        {"mixed ones and zeros is a scale", With(Value::Identity(), {}, {1, 0, 1}), F(0, 0, 1)},
        {"translation 1e-10 counts as none", With(Value::Identity(), {1e-10f, 0, 0}), F(0, 0, 0)},
        {"translation 1e-8", With(Value::Identity(), {0, 0, 1e-8f}), F(1, 0, 0)},
        {"all three", With(RotationZ(1), {1, 2, 3}, {2, 3, 4}), F(1, 1, 1)},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = c.input;
        // All flags start set, so one that should be off has to be cleared and not merely left
        // alone.
        Flags flags = F(1, 1, 1);
        const Flags returned = Classify(flags, v);
        EXPECT_EQ(flags, c.expected);
        EXPECT_EQ(returned, c.expected);
        // The scale slots and the translation are never changed.
        EXPECT_EQ(v.Scale().x, c.input.Scale().x);
        EXPECT_EQ(v.Translation().x, c.input.Translation().x);
        // Classify also repairs the rows. With a rotation they come back orthonormal; without one
        // they become the exact identity, so small drift does not build up in later products.
        if (flags.hasRotation)
            ExpectRotation(v);
        else
            EXPECT_TRUE(SameBits(v, With(Value::Identity(), c.input.Translation(), c.input.Scale())))
                << "an identity within tolerance is written exactly";
    }
}

TEST(TransformClassify, RotationIsReorthonormalisedKeepingTheXAxisDirection) {
    Value v = RotationZ(0.5f);
    v.SetAxis(0, v.Axis(0) * 3.0f);                // stretched x
    v.SetAxis(1, v.Axis(1) + Vec3{0.1f, 0, 0.2f}); // skewed y
    // Taken before the call, because Classify overwrites the rows.
    const Vec3 xDirection = Normalize3(v.Axis(0));
    Flags flags;
    Classify(flags, v);
    EXPECT_EQ(flags.hasRotation, 1);
    ExpectRotation(v);
    ExpectVecNear(v.Axis(0), xDirection, 1e-6f);
}

TEST(TransformSetScale, NeutralScalesStoreZeros) {
    struct Case {
        Vec3 scale;
        bool flagged;
    } const cases[] = {
        {{1, 1, 1}, false}, {{1.00005f, 0.99995f, 1}, false}, {{0, 0, 0}, false}, {{0.00005f, 0, 0}, false},
        {{2, 1, 1}, true},  {{1, 1, 1.001f}, true},           {{1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        Value v = With(Value::Identity(), {}, {9, 9, 9});
        // The scale flag starts as the opposite of the expected value, so a flag that is never
        // written fails both ways.
        Flags flags = F(0, 0, c.flagged ? 0 : 1);
        SetScale(v, flags, c.scale);
        EXPECT_EQ(flags.hasScale, c.flagged ? 1 : 0) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        // Scales near 1 and near 0 are both stored as zeros, whatever the slots held before. A mix
        // such as (1, 0, 0) is neither, so it is kept and flagged.
        const Vec3 stored = c.flagged ? c.scale : Vec3{0, 0, 0};
        EXPECT_EQ(v.Scale().x, stored.x);
        EXPECT_EQ(v.Scale().y, stored.y);
        EXPECT_EQ(v.Scale().z, stored.z);
    }
}

// ---- Vector and point operations ----

TEST(TransformVectors, RowsScaleAndTranslation) {
    // Quarter turn about z: x -> y, y -> -x. Scale (2, 3, 4), translation (10, 20, 30).
    const Value v = With(RotationZ(Pi / 2), {10, 20, 30}, {2, 3, 4});
    const Flags all = F(1, 1, 1);
    // With all parts on, (1, 1, 1) is scaled to (2, 3, 4), turned to (-3, 2, 4) and moved to (7,
    // 22, 34). Turning before scaling would give (-2, 3, 4) instead, so the order matters.
    const Vec3 p{1, 1, 1};
    struct Case {
        const char* name;
        void (*operation)(Vec3&, const Value&, const Flags&, const Vec3&);
        Flags flags;
        Vec3 expected;
    } const cases[] = {
        {"RotateVector", RotateVector, all, {-1, 1, 1}},
        {"RotateScaleVector", RotateScaleVector, all, {-3, 2, 4}},
        {"TransformPoint", TransformPoint, all, {7, 22, 34}},
        {"TransformPointUnscaled", TransformPointUnscaled, all, {9, 21, 31}},
        // Without the scale flag the slots are ignored.
        {"RotateScaleVector unscaled", RotateScaleVector, F(1, 1, 0), {-1, 1, 1}},
        // With neither rotation nor scale flagged the identity rows stand in for the stored ones;
        // the translation is always added.
        {"RotateVector identity", RotateVector, F(1, 0, 0), {1, 1, 1}},
        {"TransformPoint identity", TransformPoint, F(0, 0, 0), {11, 21, 31}},
        {"TransformPointUnscaled identity", TransformPointUnscaled, F(0, 0, 0), {11, 21, 31}},
        // A scale alone makes the stored rows count.
        {"RotateVector scale only", RotateVector, F(0, 0, 1), {-1, 1, 1}},
    };
    for (const auto& c : cases) {
        Vec3 out{99, 99, 99};
        c.operation(out, v, c.flags, p);
        SCOPED_TRACE(c.name);
        ExpectVecNear(out, c.expected, 1e-5f);
    }
}

// The scale here is uniform, so it can be undone before or after the turn with the same result.
TEST(TransformVectors, InverseTransformPointUndoesTransformPoint) {
    const Value values[] = {
        With(RotationAbout({1, 2, 3}, 0.7f), {5, -6, 7}, {2, 2, 2}),
        With(RotationAbout({0, 1, 0}, -2.5f), {0.5f, 0, -1}),
        With(Value::Identity(), {3, 4, 5}),
    };
    // Entry i describes values[i]. The last two leave the scale flag off to match their zero
    // slots.
    const Flags flags[] = {F(1, 1, 1), F(1, 1, 0), F(1, 0, 0)};
    const Vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-7, 0.25f, 100}};
    for (int i = 0; i < 3; ++i)
        for (const Vec3& p : points) {
            Vec3 forward, back;
            TransformPoint(forward, values[i], flags[i], p);
            InverseTransformPoint(back, values[i], flags[i], forward);
            ExpectVecNear(back, p, 1e-4f);
        }
}

TEST(TransformVectors, Length3) {
    EXPECT_FLOAT_EQ(Length3(3, 4, 12), 13);
    EXPECT_EQ(Length3(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(Length3(-1, -1, -1), std::sqrt(3.0f));
}

// ---- Multiply ----

TEST(TransformMultiply, ComposesAThenB) {
    struct Case {
        const char* name;
        Value a;
        Flags fa;
        Value b;
        Flags fb;
    } const cases[] = {
        {"rotation and translation", With(RotationAbout({1, 0, 1}, 0.4f), {1, 2, 3}), F(1, 1, 0),
         With(RotationAbout({0, 1, 1}, -1.2f), {-4, 5, 0.5f}), F(1, 1, 0)},
        {"uniform scales", With(RotationAbout({1, 1, 0}, 1.0f), {1, 0, 0}, {2, 2, 2}), F(1, 1, 1),
         With(RotationZ(0.3f), {0, 3, 0}, {0.5f, 0.5f, 0.5f}), F(1, 1, 1)},
        {"scale then unscaled", With(Value::Identity(), {0, 0, 1}, {3, 3, 3}), F(1, 0, 1),
         With(RotationZ(2.0f), {7, 0, 0}), F(1, 1, 0)},
        {"translation only", With(Value::Identity(), {1, 1, 1}), F(1, 0, 0),
         With(Value::Identity(), {2, -3, 4}), F(1, 0, 0)},
    };
    // Three points, the origin among them, separate a wrong translation from wrong rows: the
    // origin feels the translation alone.
    const Vec3 points[] = {{0, 0, 0}, {1, -2, 0.5f}, {10, 20, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value a = c.a, b = c.b, out;
        Flags flags;
        // The copying form is used because a and b are needed again below, and Multiply may tidy
        // unscaled inputs in place.
        MultiplyCopies(flags, out, a, c.fa, b, c.fb);
        EXPECT_EQ(flags.hasRotation, c.fa.hasRotation || c.fb.hasRotation);
        for (const Vec3& p : points) {
            Vec3 viaA, expected, actual;
            TransformPoint(viaA, a, c.fa, p);
            // Going through a and then b by single steps is the reference for one step through the
            // product.
            TransformPoint(expected, b, c.fb, viaA);
            TransformPoint(actual, out, flags, p);
            ExpectVecNear(actual, expected, 1e-4f);
        }
    }
}

TEST(TransformMultiply, UniformScalesMultiplyAndRowsStayUnit) {
    Value a = With(RotationZ(0.5f), {1, 0, 0}, {2, 2, 2});
    Value b = With(RotationAbout({1, 0, 0}, 0.25f), {0, 1, 0}, {2, 2, 2});
    Value out;
    Flags flags;
    Multiply(flags, out, a, F(1, 1, 1), b, F(1, 1, 1));
    EXPECT_EQ(flags, F(1, 1, 1));
    // The product of the scales, 2 * 2 = 4, moves into the slots and is divided out of the rows,
    // so the rows stay of unit length.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(out.m[i][3], 4.0f);
        EXPECT_NEAR(Length3(out.Axis(i)), 1.0f, 1e-6f);
    }
    EXPECT_EQ(out.m[3][3], 1.0f);
}

TEST(TransformMultiply, ScalesThatCancelLeaveNoScale) {
    Value a = With(Value::Identity(), {}, {3, 3, 3});
    // 3 * (1/3) lands within tolerance of 1, so the flag is cleared and the slots hold zeros, not
    // ones.
    Value b = With(RotationZ(0.1f), {}, {1.0f / 3, 1.0f / 3, 1.0f / 3});
    Value out;
    Flags flags;
    Multiply(flags, out, a, F(0, 0, 1), b, F(0, 1, 1));
    EXPECT_EQ(flags, F(0, 1, 0));
    EXPECT_EQ(out.Scale().x, 0);
    EXPECT_EQ(out.Scale().y, 0);
    EXPECT_EQ(out.Scale().z, 0);
    ExpectAxesNear(out, RotationZ(0.1f), 1e-6f);
}

TEST(TransformMultiply, SeparatedScaleIsRoundedToTenThousandths) {
    // 1.23456 is rounded to 1.2346 in the slot. The x row is divided by that, which leaves 0.99997
    // in it; slot times row still gives back 1.23456.
    Value a = With(Value::Identity(), {}, {1.23456f, 2.0f, 0.5f});
    Value b = Value::Identity();
    Value out;
    Flags flags;
    Multiply(flags, out, a, F(0, 0, 1), b, F(0, 0, 0));
    EXPECT_EQ(flags.hasScale, 1);
    EXPECT_FLOAT_EQ(out.Scale().x, 1.2346f);
    EXPECT_FLOAT_EQ(out.Scale().y, 2.0f);
    EXPECT_FLOAT_EQ(out.Scale().z, 0.5f);
    // Rows are divided by the rounded scale, so x keeps the rounding remainder.
    EXPECT_NEAR(out.m[0][0], 1.23456f / 1.2346f, 1e-6f);
    EXPECT_FLOAT_EQ(out.m[1][1], 1.0f);
}

TEST(TransformMultiply, UnscaledInputsAreTidiedInPlace) {
    // The slots hold 7, 8, 9 but the scale flag passed below is 0, so these are stale numbers that
    // must not affect the product.
    Value a = With(RotationZ(1.0f), {1, 0, 0}, {7, 8, 9});
    a.m[3][3] = 5;
    Value b = With(Value::Identity(), {0, 2, 0}, {6, 6, 6});
    b.m[3][3] = -1;
    const Value aBefore = a, bBefore = b;
    Value out;
    Flags flags;

    // The copying form runs first, while the stale slots are still there; after Multiply the
    // inputs would already be clean and the check would prove nothing.
    Value ca = a, cb = b;
    MultiplyCopies(flags, out, ca, F(1, 1, 0), cb, F(1, 0, 0));
    EXPECT_TRUE(SameBits(ca, aBefore) && SameBits(cb, bBefore)) << "MultiplyCopies never writes its inputs";

    Multiply(flags, out, a, F(1, 1, 0), b, F(1, 0, 0));
    // With its scale flag off, an input gets zero slots and a corner of 1. A caller must expect
    // Multiply to write to both factors.
    for (const Value* v : {&a, &b}) {
        EXPECT_EQ(v->Scale().x, 0);
        EXPECT_EQ(v->Scale().y, 0);
        EXPECT_EQ(v->Scale().z, 0);
        EXPECT_EQ(v->m[3][3], 1);
    }
    EXPECT_EQ(out.Scale().x, 0);
    EXPECT_EQ(out.m[3][3], 1);
    EXPECT_EQ(flags, F(1, 1, 0));
}

TEST(TransformMultiply, TranslationFlagTestsExactlyAgainstZero) {
    // Classify treats 1e-10 as no translation, but the number stays in the row. Multiply still
    // adds it and compares the sum with exact zero, so the flag can come on although both inputs
    // had it off.
    Value a = With(Value::Identity(), {1e-10f, 0, 0});
    Flags classified;
    Classify(classified, a);
    EXPECT_EQ(classified.hasTranslation, 0);
    Value b = Value::Identity(), out;
    Flags flags;
    Multiply(flags, out, a, classified, b, F(0, 0, 0));
    EXPECT_EQ(flags.hasTranslation, 1);

    Value c = With(Value::Identity(), {2, 0, 0}), d = With(Value::Identity(), {-2, 0, 0});
    Multiply(flags, out, c, F(1, 0, 0), d, F(1, 0, 0));
    EXPECT_EQ(flags.hasTranslation, 0) << "translations that cancel exactly";
}

TEST(TransformMultiply, OutputMayAliasAnInput) {
    Value a = With(RotationZ(0.3f), {1, 2, 3});
    Value b = With(RotationAbout({0, 1, 0}, 0.9f), {-1, 0, 4});
    Flags fa = F(1, 1, 0);
    Value expected;
    Flags expectedFlags;
    // The expected product has to be made first, since the next call overwrites a.
    MultiplyCopies(expectedFlags, expected, a, fa, b, F(1, 1, 0));
    // Both a and fa serve as input and output, so the inputs must be read before the value or its
    // flags are written.
    Multiply(fa, a, a, fa, b, F(1, 1, 0));
    EXPECT_TRUE(SameBits(a, expected));
    EXPECT_EQ(fa, expectedFlags);
}

// ---- MultiplyRotation ----

TEST(TransformMultiplyRotation, ChoosesRowsByFlags) {
    const Value a = With(RotationZ(0.5f), {1, 1, 1}, {2, 2, 2});
    const Value b = With(RotationAbout({1, 0, 0}, 0.25f), {3, 3, 3});
    // The plain 3x3 product of the stored rows. The scale slots of a are left out, as rotation
    // products do not look at them.
    Value product = Value::Identity();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            product.m[i][k] = a.m[i][0] * b.m[0][k] + a.m[i][1] * b.m[1][k] + a.m[i][2] * b.m[2][k];
    struct Case {
        const char* name;
        // outBefore is the output's flag state before the call. The rotation flag is set where an
        // input rotates but is not cleared otherwise, so a caller that reuses flags must clear it
        // first.
        Flags fa, fb, outBefore;
        // The expected rows are the full product, or those of one input where the other has
        // neither rotation nor scale.
        const Value* rows;
        int rotation;
    } const cases[] = {
        {"both rotate", F(0, 1, 0), F(0, 1, 0), F(0, 0, 0), &product, 1},
        {"scale only on A counts", F(0, 0, 1), F(0, 1, 0), F(0, 0, 0), &product, 1},
        {"both scale only", F(0, 0, 1), F(0, 0, 1), F(0, 0, 0), &product, 0},
        {"both scale only, out flag kept", F(0, 0, 1), F(0, 0, 1), F(0, 1, 0), &product, 1},
        {"only A", F(0, 1, 0), F(1, 0, 0), F(0, 0, 0), &a, 1},
        {"only B", F(0, 0, 0), F(0, 1, 0), F(0, 0, 0), &b, 1},
        {"neither takes B's rows", F(0, 0, 0), F(0, 0, 0), F(0, 0, 0), &b, 0},
        {"neither keeps out's flag", F(0, 0, 0), F(0, 0, 0), F(0, 1, 0), &b, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value out = With(Value::Identity(), {7, 8, 9}, {5, 5, 5});
        Flags outFlags = c.outBefore;
        // Translation and scale flags start on, and the slots hold 5 and 9, to show that the call
        // touches nothing beyond the rows and the rotation flag.
        outFlags.hasTranslation = 1;
        outFlags.hasScale = 1;
        MultiplyRotation(out, outFlags, a, c.fa, b, c.fb);
        ExpectAxesNear(out, *c.rows, 1e-6f);
        EXPECT_EQ(outFlags.hasRotation, c.rotation);
        EXPECT_EQ(outFlags.hasTranslation, 1);
        EXPECT_EQ(outFlags.hasScale, 1);
        EXPECT_EQ(out.Scale().x, 5);
        EXPECT_EQ(out.Translation().z, 9);
    }
}

// ---- Invert ----

TEST(TransformInvert, InverseThenMultiplyGivesIdentity) {
    const Value values[] = {
        With(RotationAbout({1, 2, 3}, 0.7f), {5, -6, 7}, {2, 2, 2}),
        With(RotationAbout({-1, 0, 2}, 2.9f), {0, 1, 0}),
        With(Value::Identity(), {1, 2, 3}, {4, 4, 4}),
    };
    const Flags flags[] = {F(1, 1, 1), F(1, 1, 0), F(1, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Value inverse{}, product;
        Flags inverseFlags, productFlags;
        Invert(values[i], flags[i], inverse, inverseFlags);
        EXPECT_EQ(inverseFlags, flags[i]);
        // Multiply takes its factors by non-const reference and may tidy them, so it gets a copy
        // of the const entry.
        Value v = values[i];
        Multiply(productFlags, product, v, flags[i], inverse, inverseFlags);
        ExpectAxesNear(product, Value::Identity(), 1e-5f);
        ExpectVecNear(product.Translation(), {0, 0, 0}, 1e-4f);
        // The scales 2 and 0.5 multiply to 1, which must come out as no scale.
        if (productFlags.hasScale)
            ADD_FAILURE() << "scale should cancel";
    }
}

TEST(TransformInvert, ScaleSlotsAndTranslation) {
    // Non-uniform scale: the inverse applies 1/s before the transposed rotation.
    const Value v = With(RotationZ(Pi / 2), {1, 2, 3}, {2, 4, 8});
    Value w{};
    Flags wf;
    Invert(v, F(1, 1, 1), w, wf);
    EXPECT_FLOAT_EQ(w.Scale().x, 0.5f);
    EXPECT_FLOAT_EQ(w.Scale().y, 0.25f);
    EXPECT_FLOAT_EQ(w.Scale().z, 0.125f);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w.m[i][k], v.m[k][i]);
    // -T * S^-1 * R^T: R^T rows are (0,-1,0), (1,0,0), (0,0,1).
    ExpectVecNear(w.Translation(), {-0.5f, 0.5f, -0.375f}, 1e-6f);

    // Neither rotation nor scale: the translation is negated and the scale slots are left alone.
    Value plain = With(Value::Identity(), {1, -2, 3});
    // The slots are filled with 6 beforehand. They stay there with the scale flag off, so code
    // reading the result must look at the flag first.
    Value out = With(Value::Identity(), {}, {6, 6, 6});
    Invert(plain, F(1, 0, 0), out, wf);
    ExpectVecNear(out.Translation(), {-1, 2, -3}, 0);
    EXPECT_EQ(out.Scale().x, 6);
    EXPECT_EQ(wf, F(1, 0, 0));
}

// ---- Orthonormalisation and look builders ----

TEST(TransformOrthonormalize, XKeepsDirectionAndZDecidesThePlane) {
    Value v = Value::Identity();
    v.SetAxis(0, {2, 0, 0});
    v.SetAxis(1, {5, 5, 5}); // ignored
    // The part of z along x is removed: (1, 1, 3) becomes (0, 1, 3), then is divided by sqrt(10).
    // The y row is rebuilt from the other two, so its input does not matter.
    v.SetAxis(2, {1, 1, 3});
    v.m[0][3] = 7;
    v.SetTranslation({1, 2, 3});
    Orthonormalize(v);
    ExpectRotation(v);
    ExpectVecNear(v.Axis(0), {1, 0, 0}, 0);
    const float n = std::sqrt(10.0f);
    ExpectVecNear(v.Axis(2), {0, 1 / n, 3 / n}, 1e-6f);
    EXPECT_EQ(v.m[0][3], 7);
    EXPECT_EQ(v.Translation().z, 3);
}

TEST(TransformOrthonormalize, AroundEachAxis) {
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Value v = RotationAbout({1, 2, 3}, 0.6f);
        // The kept axis is stretched and tilted, so the test expects its new direction and not the
        // old one. The next axis in turn is skewed as well and has to give way.
        const Vec3 keep = v.Axis(k) * 2.0f + Vec3{0, 0.1f, 0};
        v.SetAxis(k, keep);
        v.SetAxis((k + 1) % 3, v.Axis((k + 1) % 3) + Vec3{0.2f, 0, 0});
        OrthonormalizeAroundAxis(v, k);
        ExpectRotation(v);
        ExpectVecNear(v.Axis(k), Normalize3(keep), 1e-6f);
    }
}

TEST(TransformOrthonormalize, ZeroAxisIsRebuiltFromTheUnitAxis) {
    Value v = Value::Identity();
    v.SetAxis(0, {0, 1, 0});
    v.SetAxis(1, {-1, 0, 0});
    // A zero row has no direction to keep. Unit axis 2, (0, 0, 1), takes its place, and because
    // the other two rows are already at right angles to it they come back unchanged.
    v.SetAxis(2, {0, 0, 0});
    OrthonormalizeAroundAxis(v, 2);
    ExpectRotation(v);
    ExpectVecNear(v.Axis(2), {0, 0, 1}, 0);
    ExpectVecNear(v.Axis(0), {0, 1, 0}, 0);
    ExpectVecNear(v.Axis(1), {-1, 0, 0}, 0);
}

struct LookCase {
    const char* name;
    Vec3 direction;
    // When false, a null pointer is passed and up is not read.
    bool hasUp;
    Vec3 up;
};

// An up vector along the direction makes their cross product zero, so a substitute is needed.
// These cases require a proper rotation even then, and the (1, 0, 0) case also rules out x as the
// one fixed substitute.
TEST(TransformLook, LookAlongPointsNegativeYAlongTheDirection) {
    const LookCase cases[] = {
        {"no up", {1, 2, -0.5f}, false, {}},
        {"up", {3, 0, 1}, true, {0, 0, 1}},
        {"up parallel to the direction", {0, 0, 5}, true, {0, 0, 2}},
        {"up opposite to the direction", {0, 1, 0}, true, {0, -1, 0}},
        {"both along x", {1, 0, 0}, true, {1, 0, 0}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A turned start with scale and translation shows that the old rows are replaced while the
        // other parts survive.
        Value v = With(RotationZ(0.3f), {4, 5, 6}, {2, 2, 2});
        LookAlong(v, c.direction, c.hasUp ? &c.up : nullptr);
        ExpectRotation(v);
        ExpectVecNear(v.Axis(1), -Normalize3(c.direction), 1e-6f);
        EXPECT_EQ(v.Scale().x, 2);
        EXPECT_EQ(v.Translation().x, 4);
    }
    // With up (0, 0, 1) along +y the x axis is -(d x u) normalised.
    Value v = Value::Identity();
    const Vec3 up{0, 0, 1};
    // d x u = (0, 1, 0) x (0, 0, 1) = (1, 0, 0), so the x axis is (-1, 0, 0).
    LookAlong(v, {0, 1, 0}, &up);
    ExpectVecNear(v.Axis(0), {-1, 0, 0}, 1e-7f);
    ExpectVecNear(v.Axis(2), {0, 0, 1}, 1e-7f);
}

TEST(TransformLook, LookAtPointsZAlongTheDirection) {
    const LookCase cases[] = {
        {"no up", {1, 2, -0.5f}, false, {}},
        {"up", {3, 0, 1}, true, {0, 0, -1}},
        {"up parallel (nudge along x)", {0, 0, 5}, true, {0, 0, 2}},
        {"both along x", {2, 0, 0}, true, {-1, 0, 0}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = RotationAbout({0, 1, 1}, 0.4f);
        LookAt(v, c.direction, c.hasUp ? &c.up : nullptr);
        ExpectRotation(v);
        ExpectVecNear(v.Axis(2), Normalize3(c.direction), 1e-6f);
    }
    // Up parallel to the direction: v = -(0,0,1), w = (v + (1,0,0)) x n = (1,0,-1) x (0,0,1) = (0,-1,0).
    Value v = Value::Identity();
    const Vec3 up{0, 0, 2};
    // The y axis follows as z x x = (0, 0, 1) x (0, -1, 0) = (1, 0, 0), which keeps the frame
    // right-handed.
    LookAt(v, {0, 0, 5}, &up);
    ExpectVecNear(v.Axis(0), {0, -1, 0}, 1e-7f);
    ExpectVecNear(v.Axis(1), {1, 0, 0}, 1e-7f);
}

// ---- 4x4 conversion ----

TEST(TransformToMatrix4, TranslationOnlyInTheScaledMatrix) {
    const Value v = With(RotationZ(Pi / 2), {10, 20, 30}, {2, 3, 4});
    struct Case {
        const char* name;
        Flags flags;
        // The scale reaches the rows when both this and the scale flag are set: row 0 is then 2 *
        // (0, 1, 0).
        bool applyScale;
        float row0[4];
        float row3[4];
    } const cases[] = {
        {"scaled", F(1, 1, 1), true, {0, 2, 0, 0}, {0, 0, 0, 1}},
        {"scale not applied", F(1, 1, 1), false, {0, 1, 0, 0}, {0, 0, 0, 1}},
        {"no scale flag", F(1, 1, 0), true, {0, 1, 0, 0}, {0, 0, 0, 1}},
        {"identity rows", F(1, 0, 0), true, {1, 0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 m;
        // The translation is dropped here even with its flag on, so row 3 is (0, 0, 0, 1) in all
        // cases. ToScaledMatrix4 is the one that carries it.
        ToMatrix4(m, v, c.flags, c.applyScale);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(m.m[0][k], c.row0[k], 1e-6f);
            EXPECT_EQ(m.m[3][k], c.row3[k]);
        }
    }

    Matrix4 m;
    ToScaledMatrix4(m, v, F(1, 1, 1));
    // Row 1 is (-1, 0, 0) times its own scale of 3. The slots themselves are not copied on this
    // path, so the fourth column is 0.
    EXPECT_NEAR(m.m[1][0], -3, 1e-6f);
    EXPECT_EQ(m.m[1][3], 0);
    EXPECT_NEAR(m.m[2][2], 4, 1e-6f);
    EXPECT_EQ(m.m[3][0], 10);
    EXPECT_EQ(m.m[3][2], 30);
    EXPECT_EQ(m.m[3][3], 1);

    // Without the scale flag the stored rows are copied as they are, fourth components included.
    ToScaledMatrix4(m, v, F(0, 0, 0));
    EXPECT_NEAR(m.m[0][1], 1, 1e-6f);
    EXPECT_EQ(m.m[0][3], 2);
    EXPECT_EQ(m.m[2][3], 4);
    // The translation is copied although its flag is off, and the corner is 1.
    EXPECT_EQ(m.m[3][1], 20);
    EXPECT_EQ(m.m[3][3], 1);
}

// ---- Product and frames ----

TEST(TransformProduct, IsTheProductAndLeavesItsInputsAlone) {
    Value a = With(RotationZ(0.4f), {1, 2, 3});
    Value b = With(RotationAbout({1, 1, 0}, 0.7f), {-2, 0, 5});
    a.m[0][3] = 7; // a stale scale slot that Multiply would tidy in place
    const Value aBefore = a, bBefore = b;
    // 9 is no valid flag value, so a flag that Product leaves unwritten shows up below.
    Flags productFlags{9, 9, 9};
    const Value product = Product(a, F(1, 1, 0), b, F(1, 1, 0), productFlags);
    EXPECT_TRUE(SameBits(a, aBefore));
    EXPECT_TRUE(SameBits(b, bBefore));
    Value expected;
    Flags expectedFlags;
    MultiplyCopies(expectedFlags, expected, a, F(1, 1, 0), b, F(1, 1, 0));
    EXPECT_TRUE(SameBits(product, expected));
    EXPECT_EQ(productFlags, expectedFlags);
}

TEST(TransformMatricesEqual, ComparesAllSixteenFloatsAndNeverANaN) {
    Value a = With(RotationZ(0.4f), {1, 2, 3});
    Value b = a;
    EXPECT_TRUE(MatricesEqual(a.m, b.m));
    b.m[3][3] = 2;
    EXPECT_FALSE(MatricesEqual(a.m, b.m));
    a.m[1][1] = b.m[1][1] = std::nanf("");
    // The corner is made equal again, so the NaN is the sole reason for the false result. It sits
    // in both matrices, but a NaN never equals itself.
    b.m[3][3] = a.m[3][3];
    EXPECT_FALSE(MatricesEqual(a.m, b.m));
}

TEST(TransformFrames, TheThirdAxisIsAimedAtAPoint) {
    Value frame = With(RotationZ(0.3f), {1, 1, 1}, {2, 3, 4});
    // The argument is a point, not a direction: from the position (1, 1, 1) to (1, 5, 1) the aim
    // is (0, 4, 0), so the third row becomes (0, 1, 0).
    AimThirdAxisAt(frame, {1, 5, 1});
    ExpectVecNear(frame.Axis(2), {0, 1, 0}, 1e-6f);
    ExpectRotation(frame);
    EXPECT_EQ(frame.m[0][3], 2) << "scale slots stay";
    EXPECT_EQ(frame.m[3][0], 1) << "the position stays";
    // The new x axis is the old y axis crossed with the aim. The old y row therefore decides the
    // roll about the aimed axis.
    ExpectVecNear(frame.Axis(0), Normalize3(Cross(RotationZ(0.3f).Axis(1), {0, 4, 0})), 1e-6f);
}

// With segments a = 2 and b = 3 and a target at distance f, the joint sits g = (a^2 - b^2 + f^2) /
// 2f along the line and sqrt(a^2 - g^2) to the side. For (0, 2, 3), f^2 = 13, g = 1.109 and the
// side step is 1.664. At f = 5, g is 2 and the side step 0; at f = 10, g is 4.75, so the first
// segment is stretched past 2.
TEST(TransformFrames, TheMiddleJointKeepsBothSegmentLengths) {
    const Value root = Value::Identity();
    const struct {
        std::string name;
        Vec3 target;
        Vec3 middle; // where the joint lands
    } cases[] = {
        {"within reach bends towards the root's third axis", {0, 2, 3}, {0, -0.769231f, 1.846154f}},
        {"at full reach on the line", {3, 0, 4}, {1.2f, 0, 1.6f}},
        // Out of reach there is no bend: the joint lies on the line at g = (a^2 - b^2 + f^2) / 2f.
        {"beyond reach on the line", {6, 0, 8}, {2.85f, 0, 3.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy is needed for each case, because the call turns the root as well: its third
        // axis ends up pointing at the joint.
        Value r = root;
        Value t = With(Value::Identity(), c.target);
        // The joint starts far from the answer, at (9, 9, 9), so its old position must not leak
        // into the new one.
        Value m = With(Value::Identity(), {9, 9, 9});
        PlaceMiddleJoint(r, t, 2, 3, m);
        ExpectVecNear(m.Translation(), c.middle, 1e-5f);
        ExpectVecNear(r.Axis(2), Normalize3(c.middle), 1e-5f);
        ExpectVecNear(m.Axis(2), Normalize3(c.target - c.middle), 1e-5f);
        ExpectRotation(r);
        ExpectRotation(m);
    }
    Value r = root;
    Value m = With(RotationZ(0.2f), {9, 9, 9});
    const Value before = m;
    // With the target at the root f is 0, so there is no line to place the joint on and g would
    // divide by 0. Both values must come back bit for bit unchanged.
    PlaceMiddleJoint(r, root, 2, 3, m);
    EXPECT_TRUE(SameBits(m, before)) << "a target at the root leaves the middle joint where it was";
    EXPECT_TRUE(SameBits(r, root));
}

} // namespace
