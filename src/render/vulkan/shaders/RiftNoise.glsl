// The rift's tileable noise: the pcg3d hash of Jarzynski and Olano, gradient noise and cell noise with a
// period, as the dust bake uses them.
uvec3 Pcg3d(uvec3 v) {
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return v;
}

vec3 RiftRandom(ivec3 cell, int period, uint salt) {
    ivec3 wrapped = ((cell % period) + period) % period;
    uvec3 h = Pcg3d(uvec3(wrapped) + uvec3(salt, 3u * salt, 7u * salt));
    return vec3(h >> 8u) * (1.0 / 16777216.0);
}

float RiftGradient(vec3 q, int period, uint salt) {
    ivec3 cell = ivec3(floor(q));
    vec3 f = q - floor(q);
    float corners[8];
    for (int i = 0; i < 8; ++i) {
        ivec3 c = ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        vec3 g = normalize(2.0 * RiftRandom(cell + c, period, salt) - 1.0 + 0.0001);
        corners[i] = dot(g, f - vec3(c));
    }
    vec3 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    float x0 = mix(corners[0], corners[1], u.x), x1 = mix(corners[2], corners[3], u.x);
    float x2 = mix(corners[4], corners[5], u.x), x3 = mix(corners[6], corners[7], u.x);
    float value = mix(mix(x0, x1, u.y), mix(x2, x3, u.y), u.z);
    return clamp(0.75 * value + 0.5, 0.0, 1.0);
}

float RiftCells(vec3 q, int period, uint salt) {
    ivec3 cell = ivec3(floor(q));
    vec3 f = q - floor(q);
    float nearest = 4.0;
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) {
                ivec3 o = ivec3(x, y, z);
                vec3 d = vec3(o) + RiftRandom(cell + o, period, salt) - f;
                nearest = min(nearest, dot(d, d));
            }
    return 1.0 - clamp(sqrt(nearest), 0.0, 1.0);
}

float RiftCellOctaves(vec3 p, int period, uint salt) {
    return 0.625 * RiftCells(p * float(period), period, salt) +
           0.25 * RiftCells(p * float(2 * period), 2 * period, salt + 1u) +
           0.125 * RiftCells(p * float(4 * period), 4 * period, salt + 2u);
}
