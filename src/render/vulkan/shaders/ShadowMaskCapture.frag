#version 450
// A shadow mask capture: the caster flat in its shadow colour, quantised to five, six and five bits so
// that both mask formats hold the same values.
struct ObjectData {
    mat4 objectToClip;
    mat4 objectToShadow;
    vec4 color;
};
layout(std430, set = 1, binding = 0) readonly buffer Objects { ObjectData objects[]; };
layout(push_constant) uniform Draw {
    uint index;
    uint firstSkinBone;
} draw;

layout(location = 0) in vec4 projected;
layout(location = 1) in float fade;
layout(location = 0) out vec4 outputColor;

void main() {
    const vec3 levels = vec3(31.0, 63.0, 31.0);
    outputColor = vec4(round(clamp(objects[draw.index].color.rgb, 0.0, 1.0) * levels) / levels, 1.0);
}
