#version 450
// Object shadow casters and receivers over static geometry.
#include "ObjectShadowVertex.glsl"
