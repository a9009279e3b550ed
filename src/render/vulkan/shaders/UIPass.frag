#version 450
#extension GL_GOOGLE_include_directive : require
layout(constant_id = 0) const bool srgbTarget = false;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 outputColor;

#include "Linearize.glsl"

void main() {
    vec4 result = texture(image, uv) * color;
    if (srgbTarget)
        result.rgb = Linearize(result.rgb);
    outputColor = result;
}
