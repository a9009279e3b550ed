#version 450
// The glow's mask clear: zero, written to alpha only. A shader of its own, so that the clear binds no
// images and can run on any target between transparent ranges.
layout(location = 0) out vec4 outputColor;

void main() {
    outputColor = vec4(0.0);
}
