#version 450
#extension GL_GOOGLE_include_directive : require
// The storm inside the column, ray-marched from the eye to the wall at reduced resolution: light in rgb,
// what still shows through in alpha.
layout(constant_id = 2) const uint steps = 24;
#include "RiftParameters.glsl"
#include "RiftDustModel.glsl"
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 outputColor;

void main() {
    vec3 toWall = worldPosition - parameters.eye.xyz;
    float wallDistance = length(toWall);
    vec3 direction = toWall / max(wallDistance, 1e-4);
    float jitter = fract(52.982918 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    float pixelAngle = 2.0 / (parameters.span.z * max(length(parameters.worldToClip[0].xyz), 1e-6));
    vec3 light = vec3(0.0);
    float through = 1.0;
    for (uint i = 0u; i < steps && through > 0.01; ++i) {
        float u = (float(i) + jitter) / float(steps);
        float d = wallDistance * u * (2.0 - u);
        float stepLength = 2.0 * wallDistance * (1.0 - u) / float(steps);
        float footprint = max(d * pixelAngle, 0.4 * stepLength);
        vec4 sampleDust = RiftDustAt(parameters.eye.xyz + direction * d, log2(max(footprint * 64.0, 1.0)));
        if (sampleDust.x > 0.002) {
            float opacity = 1.0 - exp(-sampleDust.x * stepLength * 0.3);
            light += through * opacity * sampleDust.y * vec3(0.75, 0.6, 0.42);
            through *= 1.0 - opacity;
        }
        light += RiftGlow * through * sampleDust.z * min(stepLength, 3.0) * 0.08;
    }
    outputColor = vec4(light, through);
}
