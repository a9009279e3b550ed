#version 450
#extension GL_GOOGLE_include_directive : require
// The post-process stages' full-screen triangle: uv runs 0 to 1 across the target.
#include "PostProcessParameters.glsl"
layout(location = 0) out vec2 uv;

void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
