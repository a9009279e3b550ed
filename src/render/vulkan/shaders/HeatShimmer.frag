#version 450
// The captured picture behind the patch, displaced by the noise texture.
layout(push_constant) uniform Parameters {
    vec2 extent;
    float distortion;
} parameters;
layout(set = 0, binding = 0) uniform sampler2D images[2];
layout(set = 1, binding = 0) uniform sampler2D noise;
layout(location = 0) in vec4 uv;
layout(location = 1) in float opacity;
layout(location = 0) out vec4 outputColor;

void main() {
    vec2 offset = texture(noise, uv.xy).xy * parameters.distortion;
    outputColor = vec4(texture(images[0], uv.zw + offset).rgb, opacity);
}
