#version 450
// A shadow mask receiver: twice the mask colour where the fragment projects, faded; the blend leaves
// the target times one minus that.
layout(set = 0, binding = 0) uniform sampler2D mask;

layout(location = 0) in vec4 projected;
layout(location = 1) in float fade;
layout(location = 0) out vec4 outputColor;

void main() {
    if (fade <= 0.0 || projected.w <= 0.0)
        discard;
    vec3 m = texture(mask, projected.xy / projected.w).rgb;
    outputColor = vec4(2.0 * m * fade, fade);
}
