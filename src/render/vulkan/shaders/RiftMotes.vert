#version 450
#extension GL_GOOGLE_include_directive : require
// 4096 dust motes in the column, each a screen-space streak between where it is and where it was 0.03 s
// earlier; a mote too close to the eye or that wrapped in height is dropped.
#include "RiftParameters.glsl"
#include "RiftNoise.glsl"
layout(location = 0) out vec2 corner;
layout(location = 1) out float elongation;
layout(location = 2) out vec3 light;

vec3 MotePosition(vec3 a, vec3 b, float time) {
    float span = max(parameters.span.y - parameters.span.x, 1.0);
    float height = mod(a.z * span - time * (4.0 + 6.0 * b.x), span);
    float angle = 6.2831853 * a.x + time * (0.6 + 0.8 * b.y);
    float radius = parameters.tube.z * (0.25 + 0.7 * a.y);
    return vec3(parameters.tube.xy + radius * vec2(cos(angle), sin(angle)), parameters.span.x + height);
}

void main() {
    uint mote = uint(gl_VertexIndex) / 6u;
    vec3 a = vec3(Pcg3d(uvec3(mote, 17u, 4099u)) >> 8u) * (1.0 / 16777216.0);
    vec3 b = vec3(Pcg3d(uvec3(mote, 131u, 8191u)) >> 8u) * (1.0 / 16777216.0);
    float time = parameters.eye.w;
    vec3 now = MotePosition(a, b, time);
    vec3 before = MotePosition(a, b, time - 0.03);
    vec4 clipNow = parameters.worldToClip * vec4(now, 1.0);
    vec4 clipBefore = parameters.worldToClip * vec4(before, 1.0);
    const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    corner = corners[uint(gl_VertexIndex) % 6u];
    light = vec3(1.0, 0.8, 0.5) * (0.3 + 0.7 * b.z);
    if (clipNow.w < 1.5 || clipBefore.w < 1.5 || abs(now.z - before.z) > 1.0) {
        elongation = 1.0;
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec2 pixels = parameters.span.zw;
    vec2 p0 = clipNow.xy / clipNow.w * 0.5 * pixels;
    vec2 p1 = clipBefore.xy / clipBefore.w * 0.5 * pixels;
    vec2 along = p0 - p1;
    float length = max(length(along), 1e-3);
    vec2 axis = length > 1e-3 ? along / length : vec2(1.0, 0.0);
    vec2 side = vec2(-axis.y, axis.x);
    float size = 1.5 + 1.5 * a.z;
    elongation = 1.0 + length / size;
    vec2 centre = 0.5 * (p0 + p1);
    vec2 at = centre + axis * corner.x * size * elongation + side * corner.y * size;
    gl_Position = vec4(at / (0.5 * pixels) * clipNow.w, clipNow.z, clipNow.w);
}
