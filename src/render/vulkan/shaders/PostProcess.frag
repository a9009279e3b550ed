#version 450
#extension GL_GOOGLE_include_directive : require
// Every post-process stage, chosen by the stage constant (the stage numbers of PostProcessChain.h).
layout(constant_id = 0) const bool srgbTarget = false;
layout(constant_id = 1) const uint stage = 0;
#include "PostProcessParameters.glsl"
layout(set = 0, binding = 0) uniform sampler2D images[5];
layout(std430, set = 0, binding = 1) readonly buffer LookupTable {
    uint colors[];
};
layout(set = 1, binding = 0) uniform sampler2D pulseImage;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outputColor;

#include "Linearize.glsl"

vec4 Primary(vec2 c, vec2 offset) {
    vec2 at = clamp(c * parameters.region.xy + offset, parameters.region.zw,
                    parameters.region.xy - parameters.region.zw);
    return texture(images[0], at);
}

vec3 Unpack(uint index) {
    uint packed = colors[clamp(index, 0u, 255u)];
    return vec3(float((packed >> 16) & 255u), float((packed >> 8) & 255u), float(packed & 255u)) / 255.0;
}

vec3 LookupGreen(float green) {
    float position = clamp(green * 256.0 - 0.5, 0.0, 255.0);
    uint first = uint(floor(position));
    return mix(Unpack(first), Unpack(first + 1u), fract(position));
}

void main() {
    vec4 base = Primary(uv, vec2(0.0));
    vec4 color = base;
    if (stage == 1u) {
        color.rgb = base.rgb + 2.0 * parameters.value.rgb - 1.0;
    } else if (stage == 2u) {
        float a = parameters.value.x;
        color.rgb = (base.rgb + Primary(uv * (1.0 - 2.0 * a) + a, vec2(0.0)).rgb) * 0.5;
    } else if (stage == 3u) {
        color.rgb = base.rgb * (parameters.value.x != 0.0 ? base.a : 1.0039216);
    } else if (stage == 4u) {
        color.rgb = base.rgb * parameters.value.x;
    } else if (stage == 5u) {
        color.rgb = (Primary(uv, parameters.value.xy).rgb + Primary(uv, parameters.secondary.xy).rgb +
                     Primary(uv, parameters.secondary.zw).rgb) * parameters.value.z;
    } else if (stage == 6u) {
        vec3 bloom = texture(images[1], uv).rgb + texture(images[2], uv).rgb + texture(images[3], uv).rgb +
                     texture(images[4], uv).rgb;
        color.rgb = base.rgb + bloom * 2.0 * parameters.value.x;
    } else if (stage == 7u) {
        color.rgb = base.rgb * parameters.value.rgb + (base.rgb - parameters.value.rgb);
    } else if (stage == 8u) {
        color.rgb = base.rgb + 2.0 * (base.rgb * parameters.value.rgb + parameters.secondary.rgb);
    } else if (stage == 9u) {
        color.rgb = mix(base.rgb, LookupGreen(base.g), parameters.value.x);
    } else if (stage == 10u) {
        color.rgb = 2.0 * base.rgb * parameters.value.rgb;
    } else if (stage == 11u) {
        vec4 p = clamp(texture(pulseImage, uv) * 2.0 * parameters.value, 0.0, 1.0);
        color.rgb = base.rgb + p.rgb * p.a;
    } else if (stage == 12u) {
        color.rgb = (Primary(uv, parameters.value.xy).rgb + Primary(uv, -parameters.value.xy).rgb) * 0.5019608;
    } else if (stage == 13u) {
        color.rgb = mix(base.rgb, texture(images[1], uv).rgb, parameters.value.x);
    } else if (stage == 14u) {
        vec2 halfTexel = 0.5 / vec2(textureSize(images[1], 0));
        color.rgb = mix(base.rgb, texture(images[1], clamp(uv * 0.5, halfTexel, 0.5 - halfTexel)).rgb, 0.4078431);
    } else if (stage == 15u) {
        color.a = texture(images[1], uv).a;
    } else if (stage == 16u || stage == 17u) {
        vec4 o = texture(images[1], gl_FragCoord.xy / parameters.target.xy);
        color = stage == 16u ? vec4(mix(o.rgb, base.rgb, parameters.value.x), o.a) : vec4(0.0, 0.0, 0.0, o.a);
    } else if (stage == 18u) {
        float y = gl_FragCoord.y;
        if (y < parameters.target.z || y >= parameters.target.y - parameters.target.z)
            color.rgb = vec3(0.0);
    }
    color = clamp(color, 0.0, 1.0);
    if (srgbTarget)
        color.rgb = Linearize(color.rgb);
    outputColor = color;
}
