// The dust at a world point: the volume in cylindrical coordinates around the axis, turning with time;
// x the density, y a light term, z the glow, w the wall's grain.
layout(set = 0, binding = 0) uniform sampler3D dust;

vec4 RiftDustAt(vec3 world, float lod) {
    vec2 around = world.xy - parameters.tube.xy;
    float radius = length(around);
    float height = world.z - parameters.tube.w;
    float time = parameters.eye.w;
    float turn = atan(around.y, around.x) / 6.2831853 + time * 0.04 + height * 0.003;
    vec3 coordinates = vec3(turn, radius / max(parameters.tube.z * 2.0, 1e-3), height / 96.0 - time * 0.015);
    vec4 d = textureLod(dust, coordinates, lod);
    float core = 1.0 - clamp(radius / max(parameters.tube.z, 1e-3), 0.0, 1.0);
    float density = max(d.x - 0.3, 0.0) * 2.6 * (0.35 + 0.65 * core);
    float glow = smoothstep(-90.0, -180.0, height) * (0.5 + 0.5 * d.z);
    return vec4(density, 0.4 + 0.6 * d.y, glow, d.w);
}
