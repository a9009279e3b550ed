#version 450
#extension GL_GOOGLE_include_directive : require
// The forward scene fragment shader: the techniques' colour, the alpha test, fog and the sRGB decode.
#include "SceneData.glsl"
#include "AlphaTest.glsl"
#include "Linearize.glsl"

layout(constant_id = 0) const bool srgbTarget = false;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(set = 1, binding = 0) uniform sampler2D reflectionImage;

layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;
layout(location = 4) in vec2 reflectionUv;
layout(location = 5) in float fogAmount;
layout(location = 6) in vec4 shadowCoordinates[2];
layout(location = 8) in vec2 shadowFade;

struct ShadowProjection {
    mat4 worldToTexture;
    vec4 fade;
};
layout(std140, set = 3, binding = 0) uniform Shadows {
    ShadowProjection projections[2];
    vec4 settings;
} shadows;
layout(set = 3, binding = 1) uniform sampler2DShadow shadowMaps[2];
layout(location = 0) out vec4 outputColor;

void main() {
    DrawData object = drawData[draw.drawIndex];
    DrawSelectors selectors = ReadSelectors(object, shadows.settings.x);
    uint technique = selectors.technique;
    vec4 texel = texture(image, uv);
    vec4 sampled = texel * color;
    if (technique <= 1u)
        AlphaTest(sampled.a, selectors.alphaTest, draw.alphaReference);
    sampled.rgb = texel.rgb * color.rgb * draw.materialParameters[0];

    if (CombinedReflection(technique)) {
        vec4 reflected = texture(reflectionImage, reflectionUv);
        vec3 tint = (technique == 3u || technique == 5u)
                        ? color.rgb
                        : clamp(vec3(draw.materialParameters[0], draw.materialParameters[1],
                                     draw.materialParameters[2]), -1.0, 1.0);
        sampled = vec4(2.0 * texel.rgb * color.rgb, texel.a);
        reflected.rgb *= 2.0 * tint;
        float weight = technique >= 4u ? 1.0 - texel.a : texel.a;
        sampled = mix(sampled, reflected, weight);
        AlphaTest(sampled.a, selectors.alphaTest, draw.alphaReference);
    } else if (technique == 6u) {
        sampled = vec4(2.0 * texel.rgb * color.rgb, texel.a * draw.materialParameters[1]);
        AlphaTest(sampled.a, selectors.alphaTest, draw.alphaReference);
    } else if (technique == 7u) {
        sampled.rgb = vec3(texel.a * color.a);
    } else if (technique == 10u || technique == 11u) {
        vec3 base = technique == 10u ? lightSets[object.lightSet].ambientCount.xyz : color.rgb;
        sampled = vec4(2.0 * texel.rgb * base, texel.a);
        AlphaTest(sampled.a, selectors.alphaTest, draw.alphaReference);
    }

    float visibility = 1.0;
    if ((selectors.features & 4u) != 0u) {
        for (int i = 0; i < 2; ++i) {
            if (selectors.shadowCount < float(i + 1) || shadowCoordinates[i].w <= 0.0)
                continue;
            vec3 at = shadowCoordinates[i].xyz / shadowCoordinates[i].w;
            float lit = texture(shadowMaps[i], at);
            visibility *= clamp(lit + clamp(mix(shadowFade[i], 1.0 - lit, shadows.projections[i].fade.z), 0.0, 1.0),
                                0.0, 1.0);
        }
    }
    if (technique == 12u) {
        sampled = vec4(vec3(visibility), texel.a * color.a);
        AlphaTest(sampled.a, selectors.alphaTest, draw.alphaReference);
    } else if ((selectors.features & 8u) != 0u) {
        sampled.a = visibility;
    } else {
        sampled.rgb *= visibility;
    }

    vec3 rgb = mix(clamp(sampled.rgb, 0.0, 1.0), object.fogColorDensity.rgb, fogAmount);
    if (srgbTarget)
        rgb = Linearize(rgb);
    outputColor = vec4(rgb, sampled.a);
}
