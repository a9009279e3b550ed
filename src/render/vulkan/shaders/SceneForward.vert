#version 450
#extension GL_GOOGLE_include_directive : require
// The forward scene vertex shader: skinning, normal displacement, texture coordinates, the colour
// source, vertex lighting, opacity, fog and reflection coordinates.
#include "SceneData.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in uint packedColor;
layout(location = 3) in vec3 normal;
layout(location = 4) in uint prelitColor;
layout(location = 5) in uint biasedPrelitColor;
layout(location = 6) in uvec4 skinBones;
layout(location = 7) in vec3 skinWeights;

layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 color;
layout(location = 4) out vec2 reflectionUv;
layout(location = 5) out float fogAmount;
layout(location = 6) out vec4 shadowCoordinates[2];
layout(location = 8) out vec2 shadowFade;

struct ShadowProjection {
    mat4 worldToTexture;
    vec4 fade;
};
layout(std140, set = 3, binding = 0) uniform Shadows {
    ShadowProjection projections[2];
    vec4 settings;
} shadows;

float RangeAttenuation(Light light, float distance) {
    float inner = light.positionRange.w;
    float outer = light.directionRange.w;
    if (outer > inner)
        return clamp((outer - distance) / (outer - inner), 0.0, 1.0);
    return distance <= outer ? 1.0 : 0.0;
}

vec3 LitColor(LightSet set, vec3 worldPosition, vec3 worldNormal) {
    vec3 lit = set.ambientCount.xyz;
    vec3 unitNormal = length(worldNormal) > 0.0 ? normalize(worldNormal) : worldNormal;
    uint count = min(uint(set.ambientCount.w), 4u);
    for (uint i = 0u; i < count; ++i) {
        Light light = set.lights[i];
        uint type = uint(light.colorType.w);
        vec3 toLight = light.positionRange.xyz - worldPosition;
        float distance = length(toLight);
        vec3 unitToLight = distance > 0.0 ? toLight / distance : vec3(0.0);
        vec3 direction = type == 3u ? unitToLight : light.directionRange.xyz;
        float attenuation = 1.0;
        if (type != 1u)
            attenuation = RangeAttenuation(light, distance);
        if (type == 4u) {
            float angle = dot(unitToLight, light.directionRange.xyz);
            float inner = light.cone.x;
            float outer = light.cone.y;
            attenuation *= inner > outer ? clamp((angle - outer) / (inner - outer), 0.0, 1.0)
                                         : (angle >= outer ? 1.0 : 0.0);
        }
        lit += light.colorType.xyz * max(dot(unitNormal, direction), 0.0) * attenuation;
    }
    return clamp(lit, 0.0, 1.0);
}

void main() {
    DrawData object = drawData[draw.drawIndex];
    DrawSelectors selectors = ReadSelectors(object, shadows.settings.x);

    vec3 skinnedPosition = position;
    vec3 skinnedNormal = normal;
    if (object.firstSkinBone != NoIndex) {
        vec3 positionSum = vec3(0.0);
        vec3 normalSum = vec3(0.0);
        bool used = false;
        for (int k = 0; k < 3; ++k) {
            if (skinBones[k] == 65535u)
                continue;
            uint row = 4u * (object.firstSkinBone + skinBones[k]);
            mat3 bone = mat3(skinRows[row].xyz, skinRows[row + 1u].xyz, skinRows[row + 2u].xyz);
            positionSum += skinWeights[k] * (bone * position + skinRows[row + 3u].xyz);
            normalSum += skinWeights[k] * (bone * normal);
            used = true;
        }
        if (used) {
            skinnedPosition = positionSum;
            skinnedNormal = length(normalSum) > 0.0 ? normalize(normalSum) : normalSum;
        }
    }

    float displacement = CombinedReflection(selectors.technique) ? 0.0 : draw.materialParameters[2];
    vec4 displaced = vec4(skinnedPosition, 1.0) + vec4(skinnedNormal, 1.0) * displacement;
    gl_Position = draw.objectToClip * displaced;
    uv = mat2(draw.uvBasis.xy, draw.uvBasis.zw) * texcoord + draw.uvOffset;

    if (selectors.colorSource == 1u)
        color = UnpackColor(prelitColor);
    else if (selectors.colorSource == 2u)
        color = UnpackColor(biasedPrelitColor);
    else if (selectors.colorSource == 3u)
        color = UnpackColor(draw.color);
    else
        color = UnpackColor(packedColor);

    LightSet set = lightSets[object.lightSet];
    if (selectors.technique != 10u && (selectors.features & 1u) != 0u && set.lightingEnabled != 0.0) {
        vec4 world = object.objectToWorld * displaced;
        vec3 lightingPosition = world.xyz + object.cameraPosition.xyz * (1.0 - world.w);
        vec3 worldNormal = mat3(object.normalToWorld[0].xyz, object.normalToWorld[1].xyz,
                                object.normalToWorld[2].xyz) * skinnedNormal;
        color = vec4(LitColor(set, lightingPosition, worldNormal), 1.0);
    }
    if (!CombinedReflection(selectors.technique) && selectors.alphaOverride >= 0.0)
        color.a = selectors.alphaOverride;

    bool projected = object.firstProjectionInput != NoIndex;
    vec4 projection = projected ? projectionInputs[object.firstProjectionInput + uint(gl_VertexIndex) -
                                                   object.firstProjectionVertex]
                                : vec4(0.0);
    fogAmount = 0.0;
    if ((selectors.features & 2u) != 0u && object.fogColorDensity.w > 0.0) {
        float depth = projected ? projection.w : (draw.objectToClip * vec4(position, 1.0)).w;
        fogAmount = FogAmount(object, depth);
    }

    shadowCoordinates[0] = vec4(0.0);
    shadowCoordinates[1] = vec4(0.0);
    shadowFade = vec2(0.0);
    if ((selectors.features & 4u) != 0u) {
        vec4 world = object.objectToWorld * vec4(skinnedPosition, 1.0);
        for (int i = 0; i < 2; ++i) {
            if (float(i) >= selectors.shadowCount)
                break;
            vec4 coordinates = shadows.projections[i].worldToTexture * world;
            coordinates.w = max(coordinates.w, 0.0);
            shadowCoordinates[i] = coordinates;
            shadowFade[i] = max(coordinates.w - shadows.projections[i].fade.x, 0.0) * shadows.projections[i].fade.y;
        }
    }

    reflectionUv = vec2(0.0);
    if (selectors.technique >= 1u && selectors.technique <= 5u) {
        vec4 n = vec4(projected ? projection.xyz : normal, 1.0);
        reflectionUv = vec2(dot(n, object.normalToUv[0]), dot(n, object.normalToUv[1]));
        if (selectors.technique == 1u)
            uv = reflectionUv;
    }
}
