#version 450
#extension GL_GOOGLE_include_directive : require
// Shadow casters write depth only; alpha-tested casters drop the texels that fail.
#include "AlphaTest.glsl"

layout(push_constant) uniform Caster {
    mat4 objectToClip;
    vec4 uvBasis;
    vec2 uvOffset;
    float alphaReference;
    uint alphaTest;
    uint firstSkinBone;
} caster;
layout(set = 0, binding = 0) uniform sampler2D diffuseTexture;
layout(location = 0) in vec2 uv;

void main() {
    if (caster.alphaTest != 0u)
        AlphaTest(texture(diffuseTexture, uv).a, 1u, caster.alphaReference);
}
