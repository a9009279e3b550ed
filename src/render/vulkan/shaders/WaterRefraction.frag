#version 450
#extension GL_GOOGLE_include_directive : require
layout(constant_id = 0) const bool srgbTarget = false;
layout(set = 0, binding = 1) uniform sampler2D sceneColor;
layout(set = 0, binding = 2) uniform sampler2D waterMask;
layout(location = 0) in vec4 screenPosition;
layout(location = 1) in vec2 distortion;
layout(location = 2) in float specular;
layout(location = 3) in vec3 waterColor;
layout(location = 0) out vec4 outputColor;

#include "Linearize.glsl"

vec3 Encode(vec3 c) {
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}

// The scene's colour with the water mask in alpha.
vec4 Sample(vec2 p) {
    vec3 rgb = texture(sceneColor, p).rgb;
    if (srgbTarget)
        rgb = Encode(rgb);
    return vec4(rgb, texture(waterMask, p).r);
}

void main() {
    vec2 uv = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    vec2 offset = distortion / screenPosition.w;
    vec4 full = Sample(uv + offset);
    vec4 halfway = Sample(uv + 0.5 * offset);
    vec4 r = clamp(mix(halfway, full, full.a), 0.0, 1.0);
    vec3 colour = mix(Sample(uv).rgb, r.rgb, r.a);
    colour = mix(colour, waterColor, 0.085);
    colour = mix(colour, vec3(specular), 0.1);
    colour = clamp(colour, 0.0, 1.0);
    if (srgbTarget)
        colour = Linearize(colour);
    outputColor = vec4(colour, 1.0);
}
