#version 450
// Object shadow casters and receivers over skinned scene geometry.
#define SKINNED
#include "ObjectShadowVertex.glsl"
