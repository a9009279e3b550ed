#version 450
// The scene behind the water, copied into the next colour target.
layout(set = 0, binding = 1) uniform sampler2D sceneColor;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outputColor;

void main() {
    outputColor = texture(sceneColor, uv);
}
