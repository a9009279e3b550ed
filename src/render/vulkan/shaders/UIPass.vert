#version 450
// UI vertices: position in 0..1 of the target (y downward), texture coordinates, packed ARGB colour.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in uint packedColor;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 color;

void main() {
    gl_Position = vec4(2.0 * position - 1.0, 0.0, 1.0);
    uv = texcoord;
    // The lowest bit of red, green and blue is dropped; alpha keeps all eight.
    uvec4 bytes = uvec4((packedColor >> 16) & 254u, (packedColor >> 8) & 254u, packedColor & 254u,
                        packedColor >> 24);
    color = vec4(bytes) / 255.0;
}
