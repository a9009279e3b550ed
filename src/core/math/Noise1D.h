// One-dimensional gradient noise with a validity answer, over the engine's noise tables
// (core/math/Noise.h). The float form there serves callers that never pass extreme inputs; this form
// says when an input or the result is not usable.
#pragma once

namespace Engine::Math {

struct NoiseSample {
    float value = 0.0f;
    bool valid = false;
};

// Invalid for an input that is not finite or whose offset x + 4096 leaves the signed 64-bit range, and
// for a result that is not finite. Takes a double so that float arguments keep the plain form.
NoiseSample Noise1D(double x);

} // namespace Engine::Math
