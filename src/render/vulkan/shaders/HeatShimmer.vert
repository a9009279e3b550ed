#version 450
// A heat patch's grid vertex: pixels of the target (offset to the pixel centre), depth, opacity in the
// colour's top byte, noise coordinates in xy and picture coordinates in zw.
layout(push_constant) uniform Parameters {
    vec2 extent;
    float distortion;
} parameters;
layout(location = 0) in vec3 position;
layout(location = 1) in uint colour;
layout(location = 2) in vec4 coordinates;
layout(location = 0) out vec4 uv;
layout(location = 1) out float opacity;

void main() {
    gl_Position = vec4((position.xy + 0.5) / parameters.extent * 2.0 - 1.0, position.z, 1.0);
    uv = coordinates;
    opacity = float(colour >> 24) / 255.0;
}
