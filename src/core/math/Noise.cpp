/*
 * Builds one table of shuffled indices and gradients and evaluates gradient noise from it. Noise1D
 * and Noise2D offset the input, split it into a lattice index and a fraction, fetch a gradient for
 * each surrounding lattice point through the permutation, and blend the contributions with the
 * weight f * f * (3 - 2f). The table is constant once built, so calls share no changing state.
 */
#include "core/math/Noise.h"

#include "core/math/Vector.h"

#include <utility>

namespace Engine::Math {
namespace {

// Truncation towards zero; out-of-range values give the x86 integer indefinite value instead of
// undefined behaviour.
std::uint32_t Truncate(float u) {
    const std::int32_t i =
        (u > -2147483648.0f && u < 2147483648.0f) ? static_cast<std::int32_t>(u) : INT32_MIN;
    return static_cast<std::uint32_t>(i);
}

class Generator {
public:
    std::uint32_t Step() {
        // Unsigned arithmetic wraps modulo 2^32. The first step gives 2745024, whose upper bits
        // hold 41, so the first Draw is (41 - 256) / 256 = -0.83984375.
        x_ = x_ * 214013u + 2531011u;
        return x_;
    }
    // -1 to 0.99609375 from the step's bits 16..24.
    float Draw() { return static_cast<float>(static_cast<int>((Step() >> 16) & 0x1FF) - 256) / 256.0f; }

private:
    std::uint32_t x_ = 1;
};

// Built during static initialisation; the function-local static also serves any reader that runs
// before this file's initialisers.
const NoiseTable& Table() {
    static const NoiseTable table = BuildNoiseTable();
    return table;
}
[[maybe_unused]] const NoiseTable& builtAtStartup = Table();

} // namespace

NoiseTable BuildNoiseTable() {
    NoiseTable table{};
    Generator generator;
    for (std::uint32_t i = 0; i < 256; ++i) {
        table.permutation[i] = i;
        table.gradient1[i] = generator.Draw();
        const float b = generator.Draw();
        const float c = generator.Draw();
        const Vec3 g = Normalize3({b, c, 0});
        table.gradient2[i][0] = g.x;
        table.gradient2[i][1] = g.y;
        // The result is dropped, but the step counts: each entry takes four, and without this one
        // the later gradients and the shuffle would change.
        generator.Step();
    }
    for (int i = 255; i >= 1; --i) {
        // j spans the whole table rather than 0..i. Since entries are only swapped, each index
        // still occurs exactly once.
        const std::uint32_t j = (generator.Step() >> 16) & 0xFF;
        std::swap(table.permutation[i], table.permutation[j]);
    }
    return table;
}

const NoiseTable& GlobalNoiseTable() {
    return Table();
}

float Noise1D(float x) {
    const NoiseTable& t = Table();
    // The offset makes truncation act as floor for inputs above -4096 and, being a multiple of
    // 256, leaves the table index alone: x = -0.25 gives u = 4095.75, index 255 and f = 0.75.
    const float u = x + 4096.0f;
    const std::uint32_t i = Truncate(u);
    const float f = u - static_cast<float>(static_cast<std::int32_t>(i));
    const float g0 = t.gradient1[t.permutation[i & 255]] * f;
    const float g1 = t.gradient1[t.permutation[(i + 1) & 255]] * (f - 1.0f);
    return g0 + (g1 - g0) * (3.0f - 2.0f * f) * f * f;
}

float Noise2D(float x, float y) {
    const NoiseTable& t = Table();
    const float u = x + 4096.0f;
    const float v = y + 4096.0f;
    const std::uint32_t i = Truncate(u);
    const std::uint32_t j = Truncate(v);
    const float fx = u - static_cast<float>(static_cast<std::int32_t>(i));
    const float fy = v - static_cast<float>(static_cast<std::int32_t>(j));
    // The column is hashed first and the row added to it; a + 1 and b + 1 are then the corners of
    // the next row. The sums may exceed 255 because dot masks them.
    const std::uint32_t a = t.permutation[i & 255] + j;
    const std::uint32_t b = t.permutation[(i + 1) & 255] + j;
    const auto dot = [&t](std::uint32_t k, float dx, float dy) {
        const float* g = t.gradient2[t.permutation[k & 255]];
        return g[0] * dx + g[1] * dy;
    };
    const float v00 = dot(a, fx, fy);
    const float v10 = dot(b, fx - 1.0f, fy);
    const float v01 = dot(a + 1, fx, fy - 1.0f);
    const float v11 = dot(b + 1, fx - 1.0f, fy - 1.0f);
    const float sx = (3.0f - 2.0f * fx) * fx * fx;
    const float sy = (3.0f - 2.0f * fy) * fy * fy;
    const float p = v00 + (v10 - v00) * sx;
    const float q = v01 + (v11 - v01) * sx;
    return p + (q - p) * sy;
}

} // namespace Engine::Math
