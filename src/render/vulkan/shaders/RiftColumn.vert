#version 450
#extension GL_GOOGLE_include_directive : require
// The rift's column: `segments` around, the cap ring, `curveBands` rings down the funnel and the bottom
// ring, with two cap triangles per segment; positions in the world.
layout(constant_id = 3) const uint segments = 96;
layout(constant_id = 4) const uint curveBands = 40;
#include "RiftParameters.glsl"
layout(location = 0) out vec3 worldPosition;

float RingHeight(uint ring, uint bands) {
    float h;
    if (ring == 0u)
        h = parameters.span.y - parameters.tube.w;
    else if (ring == bands)
        h = -180.0;
    else
        h = mix(-6.0, -130.0, float(ring - 1u) / float(curveBands));
    return clamp(h, parameters.span.x - parameters.tube.w, parameters.span.y - parameters.tube.w);
}

void main() {
    uint bands = curveBands + 2u;
    uint perSegment = 6u * bands + 6u;
    uint segment = uint(gl_VertexIndex) / perSegment;
    uint local = uint(gl_VertexIndex) % perSegment;
    const uvec2 corners[6] = uvec2[6](uvec2(0, 0), uvec2(1, 0), uvec2(1, 1), uvec2(0, 0), uvec2(1, 1), uvec2(0, 1));
    uint step;
    uint ring;
    bool axis = false;
    if (local < 6u * bands) {
        step = corners[local % 6u].x;
        ring = local / 6u + corners[local % 6u].y;
    } else {
        uint cap = local - 6u * bands;
        ring = cap < 3u ? 0u : bands;
        axis = cap % 3u == 0u;
        step = cap % 3u == 2u ? 1u : 0u;
    }
    float h = RingHeight(ring, bands);
    float t = clamp((-6.0 - h) / 124.0, 0.0, 1.0);
    float c = t * t * (3.0 - 2.0 * t);
    float radius = axis ? 0.0 : parameters.tube.z * mix(1.0, 0.3, c * c);
    float angle = 6.2831853 * float((segment + step) % segments) / float(segments);
    vec3 world = vec3(parameters.tube.xy + radius * vec2(cos(angle), sin(angle)), parameters.tube.w + h);
    worldPosition = world;
    gl_Position = parameters.worldToClip * vec4(world, 1.0);
}
