// Transform products and inverses: the hot operations of the per-object world update.
#include "core/math/Transform.h"
#include "core/math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Engine::Math;
using namespace Engine::Math::Transform;

namespace {

// The three axes start out neither unit length nor perpendicular, so the order matters:
// Orthonormalize first, the scale last, since making the axes unit length again would remove it.
// The flags filled here are not returned, so each benchmark must pass flags that fit its value. In
// these the third number is 0 where the scale is 1, and 1 otherwise.
Value Placement(float angle, Vec3 translation, float scale) {
    Value v = Value::Identity();
    const float c = std::cos(angle), s = std::sin(angle);
    v.SetAxis(0, {c, s, 0.1f});
    v.SetAxis(1, {-s, c, 0.2f});
    v.SetAxis(2, {0.3f, 0, 1});
    Orthonormalize(v);
    v.SetTranslation(translation);
    Flags flags;
    SetScale(v, flags, {scale, scale, scale});
    return v;
}

void MultiplyUnscaled(benchmark::State& state) {
    Value a = Placement(0.3f, {1, 2, 3}, 1), b = Placement(1.1f, {-4, 5, 6}, 1), out;
    const Flags fa{1, 1, 0}, fb{1, 1, 0};
    Flags flags;
    for (auto _ : state) {
        Multiply(flags, out, a, fa, b, fb);
        // Nothing else reads out, so without these two calls the compiler could drop the product.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MultiplyUnscaled);

void MultiplyScaled(benchmark::State& state) {
    Value a = Placement(0.3f, {1, 2, 3}, 2), b = Placement(1.1f, {-4, 5, 6}, 3), out;
    const Flags fa{1, 1, 1}, fb{1, 1, 1};
    Flags flags;
    for (auto _ : state) {
        Multiply(flags, out, a, fa, b, fb);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MultiplyScaled);

void MultiplyTranslationOnly(benchmark::State& state) {
    Value a = Placement(0, {1, 2, 3}, 1), b = Placement(0, {-4, 5, 6}, 1), out;
    // Even at angle 0 Placement tilts the axes, the first starting as (1, 0, 0.1). Starting again
    // from the identity makes the value a pure translation, as the flags {1, 0, 0} claim; b keeps
    // its tilt.
    a = Value::Identity();
    a.SetTranslation({1, 2, 3});
    const Flags fa{1, 0, 0}, fb{1, 1, 0};
    Flags flags;
    for (auto _ : state) {
        Multiply(flags, out, a, fa, b, fb);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MultiplyTranslationOnly);

void InvertRotation(benchmark::State& state) {
    const Value v = Placement(0.7f, {1, 2, 3}, 1);
    const Flags f{1, 1, 0};
    Value out;
    Flags flags;
    for (auto _ : state) {
        Invert(v, f, out, flags);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InvertRotation);

// The same angle and translation as InvertRotation, so the difference in time comes from the scale
// and its flag.
void InvertScaled(benchmark::State& state) {
    const Value v = Placement(0.7f, {1, 2, 3}, 2.5f);
    const Flags f{1, 1, 1};
    Value out;
    Flags flags;
    for (auto _ : state) {
        Invert(v, f, out, flags);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InvertScaled);

void TransformPoints(benchmark::State& state) {
    const Value v = Placement(0.7f, {1, 2, 3}, 2.5f);
    const Flags f{1, 1, 1};
    Vec3 p{0.5f, -1, 2};
    for (auto _ : state) {
        // The point is both input and output, so each call waits for the one before and the time
        // is that of a dependent chain. TransformPoint must accept the same object for both.
        TransformPoint(p, v, f, p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(TransformPoints);

// The plain 4x4 product, for scale.
void PlainMatrixProduct(benchmark::State& state) {
    Matrix4 a, b, out;
    // The same two placements as in MultiplyUnscaled, expanded before the loop, so the conversion
    // isn't timed and the two products can be compared directly.
    ToScaledMatrix4(a, Placement(0.3f, {1, 2, 3}, 1), Flags{1, 1, 0});
    ToScaledMatrix4(b, Placement(1.1f, {-4, 5, 6}, 1), Flags{1, 1, 0});
    for (auto _ : state) {
        Multiply4x4(out, a, b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainMatrixProduct);

} // namespace

BENCHMARK_MAIN();
