// A transform as objects and worlds store it: the 4 x 4 rows of the transform math followed by its
// classification (a 16-bit word and the translation, rotation and scale flags).
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"

#include <cstdint>

namespace Engine::World {

struct TransformValue {
    Math::Transform::Value matrix = Math::Transform::Value::Identity();
    std::uint16_t classification = 0;
    Math::Transform::Flags flags;

    static TransformValue Identity() { return {}; }
    // All sixteen floats and the classification zero.
    static TransformValue Zero() {
        TransformValue value;
        value.matrix = Math::Transform::Value{};
        return value;
    }
};

// a then b as a fresh value with the product's flags (classification word 0); the inputs stay.
inline TransformValue Compose(const TransformValue& a, const TransformValue& b) {
    TransformValue out;
    out.matrix = Math::Transform::Product(a.matrix, a.flags, b.matrix, b.flags, out.flags);
    return out;
}

// The inverse through the flags (classification word 0).
inline TransformValue Inverse(const TransformValue& value) {
    TransformValue out;
    Math::Transform::Invert(value.matrix, value.flags, out.matrix, out.flags);
    return out;
}

// Writes the matrix and the three flags; the target's classification word stays.
inline void SetMatrixAndFlags(TransformValue& target, const TransformValue& source) {
    target.matrix = source.matrix;
    target.flags = source.flags;
}

// Whether all sixteen floats (a NaN never matches) and the three flags are equal; the classification
// words are not compared.
inline bool SameMatrixAndFlags(const TransformValue& a, const TransformValue& b) {
    return a.flags == b.flags && Math::MatricesEqual(a.matrix.m, b.matrix.m);
}

} // namespace Engine::World
