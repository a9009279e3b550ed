#version 450
// Dear ImGui's vertices: position in pixels, texture coordinates, colour (four bytes, red first).
layout(push_constant) uniform Projection {
    vec2 scale;
    vec2 translate;
};
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(location = 0) out vec4 vertexColor;
layout(location = 1) out vec2 uv;

void main() {
    vertexColor = color;
    uv = texcoord;
    gl_Position = vec4(position * scale + translate, 0.0, 1.0);
}
