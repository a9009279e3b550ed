#version 450
#extension GL_GOOGLE_include_directive : require
// The pinch grid: positions in pixels of the target, texture coordinates into the picture.
#include "PostProcessParameters.glsl"
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 coordinates;
layout(location = 0) out vec2 uv;

void main() {
    uv = coordinates;
    gl_Position = vec4((position + 0.5) / parameters.target.xy * 2.0 - 1.0, 0.0, 1.0);
}
