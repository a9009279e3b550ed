#version 450
// Debug vertices: world position and a packed colour 0xAARRGGBB.
layout(push_constant) uniform Transform {
    mat4 worldToClip;
};
layout(location = 0) in vec3 position;
layout(location = 1) in uint packedColor;
layout(location = 0) out vec4 color;

void main() {
    gl_Position = worldToClip * vec4(position, 1.0);
    color = vec4(uvec4((packedColor >> 16) & 255u, (packedColor >> 8) & 255u, packedColor & 255u,
                       packedColor >> 24)) / 255.0;
}
