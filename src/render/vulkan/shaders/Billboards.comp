#version 450
// Expands camera-facing quads into four forward scene vertices each (16 words a vertex).
layout(local_size_x = 64) in;

struct Quad {
    float center[3];
    uint color;
    float right[3];
    uint firstUvIndices;
    float up[3];
    uint lastUvIndices;
    vec2 uvs[4];
};

layout(std430, set = 0, binding = 0) readonly buffer Quads { Quad quads[]; };
layout(std430, set = 0, binding = 1) writeonly buffer Vertices { uint words[]; };
layout(push_constant) uniform Expansion { uint count; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= count)
        return;
    Quad quad = quads[i];
    // The quad's colour arrives as 0xAARRGGBB; vertices carry red in the low byte.
    uint color = (quad.color & 0xFF00FF00u) | ((quad.color >> 16) & 0xFFu) | ((quad.color & 0xFFu) << 16);
    vec3 center = vec3(quad.center[0], quad.center[1], quad.center[2]);
    vec3 right = vec3(quad.right[0], quad.right[1], quad.right[2]);
    vec3 up = vec3(quad.up[0], quad.up[1], quad.up[2]);
    for (uint k = 0u; k < 4u; ++k) {
        vec3 position = (k < 2u ? center - right : center + right) + ((k == 0u || k == 3u) ? -up : up);
        uint base = (4u * i + k) * 16u;
        words[base + 0u] = floatBitsToUint(position.x);
        words[base + 1u] = floatBitsToUint(position.y);
        words[base + 2u] = floatBitsToUint(position.z);
        words[base + 3u] = floatBitsToUint(quad.uvs[k].x);
        words[base + 4u] = floatBitsToUint(quad.uvs[k].y);
        words[base + 5u] = color;
        words[base + 6u] = 0u;
        words[base + 7u] = 0u;
        words[base + 8u] = 0u;
        words[base + 9u] = color;
        words[base + 10u] = color ^ 0x808080u;
        words[base + 11u] = 0xFFFFFFFFu;
        words[base + 12u] = 0xFFFFFFFFu;
        words[base + 13u] = 0u;
        words[base + 14u] = 0u;
        words[base + 15u] = 0u;
    }
}
