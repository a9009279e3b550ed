// The engine's fast sine and cosine (float radians): range reduction to -pi..pi by whole turns,
// folding to -pi/2..pi/2, then an odd polynomial of degree 11 for the sine and an even one of degree 12
// for the cosine (about 1e-7 from the exact values). One reduction serves all three functions.
#pragma once

#include <cstddef>

namespace Engine::Math {

float FastSin(float x);
float FastCos(float x);
// Both values of one angle from a single reduction.
void SinCos(float& sine, float& cosine, float angle);
// FastSin of n angles into sines (which may be the angles), bit for bit; four at a time where the
// processor has 128-bit vectors, so a caller with many angles gets them without a chain per angle.
void FastSinMany(const float* angles, float* sines, std::size_t n);

} // namespace Engine::Math
