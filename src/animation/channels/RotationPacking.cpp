/*
 * Normalises a quaternion, drops its largest component and stores the other three as 10-bit
 * fields; unpacking rebuilds the dropped one from the unit length. The signs are flipped so that
 * the dropped component is not negative, which keeps the rotation, as q and -q turn alike, and
 * lets unpacking take the positive root.
 */
#include "animation/channels/RotationPacking.h"

#include <cmath>

namespace Engine::Animation {
namespace {

constexpr float FieldOffset = 0.70710677f;
constexpr float FieldScale = 724.07727f;
constexpr float FieldStep = 0.0013810679f;

std::uint32_t Field(float c, float sign) {
    // For c = 0.5 and sign 1 this gives about 874.04, stored as 874, which unpacks to about
    // 0.49995.
    const double v =
        (static_cast<double>(c) * sign + static_cast<double>(FieldOffset)) * static_cast<double>(FieldScale) +
        0.000025;
    // A component that is not a number packs as 0 rather than as whatever the conversion would give.
    if (!(v >= 0.0) || v >= 4294967296.0)
        return 0;
    return static_cast<std::uint32_t>(v) & 0x3FF;
}

} // namespace

std::uint32_t PackRotation(float x, float y, float z, float w) {
    const float squared = x * x + y * y + z * z + w * w;
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (std::isinf(squared)) {
        c[0] = c[1] = c[2] = c[3] = std::nanf("");
    } else if (squared != 0.0f) {
        const float length = std::sqrt(squared);
        c[0] = x / length;
        c[1] = y / length;
        c[2] = z / length;
        c[3] = w / length;
    }
    std::uint32_t omitted = 3;
    // The comparison is strict, so a tie for the largest finds no winner among x, y and z: (0.5,
    // 0.5, 0.5, 0.5) omits w.
    for (std::uint32_t i = 0; i < 3; ++i) {
        bool largest = true;
        for (std::uint32_t j = 0; j < 4; ++j)
            if (j != i && !(std::fabs(c[i]) > std::fabs(c[j])))
                largest = false;
        if (largest) {
            omitted = i;
            break;
        }
    }
    const float sign = c[omitted] < 0.0f ? -1.0f : 1.0f;
    std::uint32_t word = omitted << 30;
    int shift = 20;
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (i == omitted)
            continue;
        word |= Field(c[i], sign) << shift;
        shift -= 10;
    }
    return word;
}

Math::Quaternion UnpackRotation(std::uint32_t word) {
    if (word == 0)
        return {1.0f, 1.0f, 1.0f, 1.0f};
    const std::uint32_t omitted = word >> 30;
    float c[4] = {};
    float sum = 0.0f;
    int shift = 20;
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (i == omitted)
            continue;
        c[i] = static_cast<float>((word >> shift) & 0x3FF) * FieldStep - FieldOffset;
        sum += c[i] * c[i];
        shift -= 10;
    }
    // Three fields whose squares add up to more than 1 would give a NaN root, so the omitted
    // component becomes 0.
    const float rest = 1.0f - sum;
    c[omitted] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    return {c[0], c[1], c[2], c[3]};
}

} // namespace Engine::Animation
