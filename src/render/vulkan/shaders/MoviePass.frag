#version 450
#extension GL_GOOGLE_include_directive : require
layout(constant_id = 0) const bool srgbTarget = false;
layout(set = 0, binding = 0) uniform sampler2D movie;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outputColor;

#include "Linearize.glsl"

void main() {
    vec3 rgb = texture(movie, uv).rgb;
    if (srgbTarget)
        rgb = Linearize(rgb);
    outputColor = vec4(rgb, 1.0);
}
