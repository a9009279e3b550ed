#version 450
// Shadow mask casters and receivers over static positions.
#include "ShadowMaskVertex.glsl"
