#version 450
// A quad as a four-vertex strip, centred and scaled to the movie's fitted size.
layout(push_constant) uniform Placement {
    vec2 scale;
};
layout(location = 0) out vec2 uv;

void main() {
    uv = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1));
    gl_Position = vec4((2.0 * uv - 1.0) * scale, 0.0, 1.0);
}
