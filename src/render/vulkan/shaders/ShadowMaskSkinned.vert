#version 450
// Shadow mask casters and receivers over skinned scene geometry.
#define SKINNED
#include "ShadowMaskVertex.glsl"
