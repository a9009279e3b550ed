#version 450
layout(set = 0, binding = 0) uniform texture2D image;
layout(set = 1, binding = 0) uniform sampler imageSampler;
layout(location = 0) in vec4 vertexColor;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 outputColor;

void main() {
    outputColor = vertexColor * texture(sampler2D(image, imageSampler), uv);
}
