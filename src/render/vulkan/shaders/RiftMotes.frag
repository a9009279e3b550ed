#version 450
layout(location = 0) in vec2 corner;
layout(location = 1) in float elongation;
layout(location = 2) in vec3 light;
layout(location = 0) out vec4 outputColor;

void main() {
    float along = max(abs(corner.x) * elongation - (elongation - 1.0), 0.0);
    outputColor = vec4(light * exp(-4.0 * (along * along + corner.y * corner.y)), 0.0);
}
