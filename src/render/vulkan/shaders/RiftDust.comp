#version 450
#extension GL_GOOGLE_include_directive : require
// The rift's 64^3 dust volume, one invocation per voxel: billowing gradient noise carved by cells, and
// the cell octaves at three scales.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image3D dustVolume;

#include "RiftNoise.glsl"

void main() {
    ivec3 v = ivec3(gl_GlobalInvocationID);
    vec3 p = (vec3(v) + 0.5) / 64.0;
    float gradient = (0.5 * RiftGradient(4.0 * p, 4, 1u) + 0.25 * RiftGradient(8.0 * p, 8, 2u) +
                      0.125 * RiftGradient(16.0 * p, 16, 3u)) / 0.875;
    float cells4 = RiftCellOctaves(p, 4, 11u);
    float cells8 = RiftCellOctaves(p, 8, 21u);
    float cells16 = RiftCellOctaves(p, 16, 31u);
    float billow = clamp((gradient - (cells4 - 1.0)) / (2.0 - cells4), 0.0, 1.0);
    imageStore(dustVolume, v, vec4(billow, cells4, cells8, cells16));
}
