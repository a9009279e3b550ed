#version 450
#extension GL_GOOGLE_include_directive : require
// The water surfaces' own pixels, for the coverage mask.
#include "WaterObjects.glsl"
layout(location = 0) in vec3 position;

void main() {
    gl_Position = objects[draw.index].objectToClip * vec4(position, 1.0);
}
