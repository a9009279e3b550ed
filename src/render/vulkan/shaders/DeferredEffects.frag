#version 450
#extension GL_GOOGLE_include_directive : require
// The glow stages: 0 clears the glow weight (alpha only is written; the clear pipeline itself uses
// DeferredEffectsClear.frag), 1 copies (downsamples), 2 mixes the picture towards the brightened small
// copy by the glow weight.
layout(constant_id = 0) const bool srgbTarget = false;
layout(constant_id = 1) const uint stage = 0;
layout(set = 0, binding = 0) uniform sampler2D images[2];
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outputColor;

#include "Linearize.glsl"

void main() {
    if (stage == 0u) {
        outputColor = vec4(0.0);
        return;
    }
    vec4 c = texture(images[0], uv);
    if (stage == 2u)
        c.rgb = mix(c.rgb, 1.25 * texture(images[1], uv).rgb, c.a);
    c.rgb = clamp(c.rgb, 0.0, 1.0);
    if (srgbTarget)
        c.rgb = Linearize(c.rgb);
    outputColor = c;
}
