#version 450
// Shadow casters: skinned positions into the light's clip space, texture coordinates for the alpha test.
layout(push_constant) uniform Caster {
    mat4 objectToClip;
    vec4 uvBasis;
    vec2 uvOffset;
    float alphaReference;
    uint alphaTest;
    uint firstSkinBone;
} caster;
layout(std430, set = 1, binding = 0) readonly buffer SkinPalette { vec4 skinRows[]; };

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in uvec4 skinBones;
layout(location = 3) in vec3 skinWeights;
layout(location = 0) out vec2 uv;

void main() {
    vec3 skinned = position;
    if (caster.firstSkinBone != 0xFFFFFFFFu) {
        vec3 sum = vec3(0.0);
        bool used = false;
        for (int k = 0; k < 3; ++k) {
            if (skinBones[k] == 65535u)
                continue;
            uint row = 4u * (caster.firstSkinBone + skinBones[k]);
            mat3 bone = mat3(skinRows[row].xyz, skinRows[row + 1u].xyz, skinRows[row + 2u].xyz);
            sum += skinWeights[k] * (bone * position + skinRows[row + 3u].xyz);
            used = true;
        }
        if (used)
            skinned = sum;
    }
    gl_Position = caster.objectToClip * vec4(skinned, 1.0);
    uv = mat2(caster.uvBasis.xy, caster.uvBasis.zw) * texcoord + caster.uvOffset;
}
