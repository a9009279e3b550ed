#version 450
#extension GL_GOOGLE_include_directive : require
// The column's wall behind the storm: dust shading with relief and grain, glowing towards the bottom.
#include "RiftParameters.glsl"
#include "RiftDustModel.glsl"
layout(set = 0, binding = 1) uniform sampler2D storm;
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 outputColor;

void main() {
    float height = worldPosition.z - parameters.tube.w;
    float distanceToEye = length(worldPosition - parameters.eye.xyz);
    float footprint = 2.0 * distanceToEye / (parameters.span.z * max(length(parameters.worldToClip[0].xyz), 1e-6));
    vec4 wall = RiftDustAt(worldPosition, 0.0);
    vec2 around = worldPosition.xy - parameters.tube.xy;
    float turn = atan(around.y, around.x) + parameters.eye.w * 0.25;
    vec3 grainAt = vec3(turn * 1.9098593, 2.0 * wall.w, 1.1 * height - 1.3 * parameters.eye.w);
    float grain = textureLod(dust, grainAt, log2(max(footprint * 64.0 * 1.1, 1.0))).w;
    float relief = clamp(wall.x / 2.6, 0.0, 1.0);
    vec3 colour = vec3(0.75, 0.6, 0.42) * wall.y * mix(0.4, 1.25, relief) * mix(0.75, 1.15, grain);
    colour = mix(colour, vec3(2.6, 2.028, 1.17), smoothstep(-90.0, -180.0, height));
    vec4 front = texture(storm, gl_FragCoord.xy / parameters.span.zw);
    colour = front.rgb + colour * front.a;
    outputColor = vec4(1.0 - exp(-1.15 * colour), 1.0);
}
