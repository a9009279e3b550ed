// Polynomial sine and cosine after range reduction to -pi/2..pi/2 (float radians).
#pragma once

namespace Engine::Math {

float FastSin(float x);
float FastCos(float x);

} // namespace Engine::Math
