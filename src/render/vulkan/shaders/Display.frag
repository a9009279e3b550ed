#version 450
#extension GL_GOOGLE_include_directive : require
layout(constant_id = 0) const bool srgbTarget = false;
layout(set = 0, binding = 0) uniform sampler2D composed;
// 256 output levels as floats, four to an element.
layout(std140, set = 0, binding = 1) uniform Calibration {
    vec4 ramp[64];
};
layout(location = 0) out vec4 outputColor;

#include "Linearize.glsl"

float calibrate(float value) {
    uint entry = uint(clamp(floor(value * 255.0 + 0.5), 0.0, 255.0));
    return ramp[entry / 4u][entry % 4u];
}

void main() {
    vec4 texel = texelFetch(composed, ivec2(gl_FragCoord.xy), 0);
    vec3 rgb = vec3(calibrate(texel.r), calibrate(texel.g), calibrate(texel.b));
    if (srgbTarget)
        rgb = Linearize(rgb);
    outputColor = vec4(rgb, texel.a);
}
