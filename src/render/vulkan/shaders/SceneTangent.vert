#version 450
#extension GL_GOOGLE_include_directive : require
// The tangent lighting vertex shader (techniques 8 and 9): skinning of position, normal and bitangent,
// the tangent frame, and per light the direction in tangent space and the attenuated colour.
#include "SceneData.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec3 bitangent;
layout(location = 4) in uvec4 skinBones;
layout(location = 5) in vec3 skinWeights;

layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 tangentDirection[2];
layout(location = 3) out vec3 lightColor[2];
layout(location = 5) out float fogAmount;

vec3 SafeNormalize(vec3 v) {
    return length(v) > 0.0 ? normalize(v) : v;
}

void main() {
    DrawData object = drawData[draw.drawIndex];
    DrawSelectors selectors = ReadSelectors(object, 0.0);
    vec3 skinnedPosition = position;
    vec3 skinnedNormal = normal;
    vec3 skinnedBitangent = bitangent;
    if (object.firstSkinBone != NoIndex) {
        vec3 positionSum = vec3(0.0);
        vec3 normalSum = vec3(0.0);
        vec3 bitangentSum = vec3(0.0);
        bool used = false;
        for (int k = 0; k < 3; ++k) {
            if (skinBones[k] == 65535u)
                continue;
            uint row = 4u * (object.firstSkinBone + skinBones[k]);
            mat3 bone = mat3(skinRows[row].xyz, skinRows[row + 1u].xyz, skinRows[row + 2u].xyz);
            positionSum += skinWeights[k] * (bone * position + skinRows[row + 3u].xyz);
            normalSum += skinWeights[k] * (bone * normal);
            bitangentSum += skinWeights[k] * (bone * bitangent);
            used = true;
        }
        if (used) {
            skinnedPosition = positionSum;
            skinnedNormal = SafeNormalize(normalSum);
            skinnedBitangent = SafeNormalize(bitangentSum);
        }
    }
    gl_Position = draw.objectToClip * vec4(skinnedPosition, 1.0);
    uv = mat2(draw.uvBasis.xy, draw.uvBasis.zw) * texcoord + draw.uvOffset;

    mat3 normalMatrix = mat3(object.normalToWorld[0].xyz, object.normalToWorld[1].xyz, object.normalToWorld[2].xyz);
    vec3 firstAxis = normalMatrix * skinnedBitangent;
    vec3 normalAxis = normalMatrix * skinnedNormal;
    if (object.normalizeTangentBasis != 0.0) {
        firstAxis = SafeNormalize(firstAxis);
        normalAxis = SafeNormalize(normalAxis);
    }
    vec3 secondAxis = cross(firstAxis, normalAxis);
    vec3 world = (object.objectToWorld * vec4(skinnedPosition, 1.0)).xyz;

    LightSet set = lightSets[object.lightSet];
    uint firstLight = (selectors.features >> 4) & 3u;
    uint count = (selectors.features >> 6) & 3u;
    bool specular = selectors.technique == 9u;
    vec3 specularTint = UnpackColor(floatBitsToUint(draw.materialParameters[2])).rgb;
    for (uint i = 0u; i < 2u; ++i) {
        tangentDirection[i] = vec3(0.0);
        lightColor[i] = vec3(0.0);
        if (i >= count)
            continue;
        Light light = set.lights[min(firstLight + i, 3u)];
        uint type = uint(light.colorType.w);
        vec3 toLight = light.positionRange.xyz - world;
        float distance = length(toLight);
        vec3 direction = (type == 3u || (type == 4u && !specular)) ? SafeNormalize(toLight)
                                                                   : SafeNormalize(light.directionRange.xyz);
        if (specular)
            direction = SafeNormalize(direction + SafeNormalize(object.cameraPosition.xyz - world));
        tangentDirection[i] = SafeNormalize(vec3(dot(direction, firstAxis), dot(direction, secondAxis),
                                                 dot(direction, normalAxis)));
        float attenuation = 1.0;
        if (type != 1u) {
            float inner = light.positionRange.w;
            float outer = light.directionRange.w;
            attenuation = outer != inner ? (outer - distance) / (outer - inner) : (distance <= outer ? 1.0 : 0.0);
            if (type == 4u && !specular) {
                attenuation = clamp(attenuation, 0.0, 1.0);
                attenuation *= attenuation;
            }
        }
        vec3 colour = specular ? set.lights[min(firstLight, 3u)].specularColor.xyz * specularTint
                               : light.colorType.xyz;
        lightColor[i] = clamp(colour * attenuation, 0.0, 1.0);
    }

    fogAmount = 0.0;
    if ((selectors.features & 2u) != 0u && object.fogColorDensity.w > 0.0) {
        bool projected = object.firstProjectionInput != NoIndex;
        float depth = projected ? projectionInputs[object.firstProjectionInput + uint(gl_VertexIndex) -
                                                   object.firstProjectionVertex].w
                                : (draw.objectToClip * vec4(position, 1.0)).w;
        fogAmount = FogAmount(object, depth);
    }
}
