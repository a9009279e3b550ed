#version 450
#extension GL_GOOGLE_include_directive : require
// The tangent lighting fragment shader: the normal map lit by up to two lights, diffuse (technique 8)
// or through the specular response rows (technique 9).
#include "SceneData.glsl"
#include "AlphaTest.glsl"
#include "Linearize.glsl"

layout(constant_id = 0) const bool srgbTarget = false;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(set = 1, binding = 0) uniform sampler2D normalImage;
layout(std430, set = 2, binding = 1) readonly buffer SpecularResponses { uint responses[]; };

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 tangentDirection[2];
layout(location = 3) in vec3 lightColor[2];
layout(location = 5) in float fogAmount;
layout(location = 0) out vec4 outputColor;

void main() {
    DrawSelectors selectors = ReadSelectors(drawData[draw.drawIndex], 0.0);
    vec4 texel = texture(image, uv);
    AlphaTest(texel.a, selectors.alphaTest, draw.alphaReference);
    vec3 normal = 2.0 * texture(normalImage, uv).rgb - 1.0;
    bool specular = selectors.technique == 9u;
    uint count = (selectors.features >> 6) & 3u;
    uint exponent = (selectors.features >> 8) & 7u;
    vec3 illumination = vec3(0.0);
    for (uint i = 0u; i < min(count, 2u); ++i) {
        vec3 direction = specular ? tangentDirection[i] : clamp(tangentDirection[i], 0.0, 1.0);
        float response = dot(normal, direction);
        if (specular)
            response = float(responses[exponent * 256u + uint(clamp(floor(response * 256.0), 0.0, 255.0))]) / 255.0;
        illumination += lightColor[i] * response;
    }
    vec3 base = specular ? vec3(1.0) : texel.rgb;
    vec3 rgb = clamp(2.0 * base * illumination, 0.0, 1.0) * (1.0 - fogAmount);
    if (srgbTarget)
        rgb = Linearize(rgb);
    outputColor = vec4(rgb, texel.a);
}
