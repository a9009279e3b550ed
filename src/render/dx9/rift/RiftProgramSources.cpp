/*
 * Supplies HLSL source text for two effects: a tube filled with moving dust, and a full-screen
 * pass that twists one image away and another into place. The tunnel and swirl pixel programs call
 * noise functions they do not define, so the noise library text has to precede them when they are
 * compiled. Vertex constants sit in registers from c0 and pixel constants from c64, and the code
 * that sets them must use the same numbers. The views point at string literals and stay valid for
 * the whole run.
 */
#include "render/dx9/rift/RiftProgramSources.h"

namespace Engine::Render::DX9::RiftVortex {

std::string_view NoiseLibrarySource() {
    return R"(float hash(float3 p)
{
    float3 q = frac(p * 0.3183099 + float3(0.71, 0.113, 0.419)) * 17.0;
    return frac(q.x * q.y * q.z * (q.x + q.y + q.z));
}

float noise(float3 x)
{
    float3 i = floor(x);
    float3 f = frac(x);
    f = f * f * (3.0 - 2.0 * f);
    return lerp(lerp(lerp(hash(i + float3(0, 0, 0)), hash(i + float3(1, 0, 0)), f.x),
                     lerp(hash(i + float3(0, 1, 0)), hash(i + float3(1, 1, 0)), f.x), f.y),
                lerp(lerp(hash(i + float3(0, 0, 1)), hash(i + float3(1, 0, 1)), f.x),
                     lerp(hash(i + float3(0, 1, 1)), hash(i + float3(1, 1, 1)), f.x), f.y), f.z);
}

float fbm(float3 p, int octaves)
{
    float sum = 0.0;
    float amplitude = 0.5;
    [loop] for (int octave = 0; octave < octaves; ++octave)
    {
        sum += amplitude * noise(p);
        p = p * 2.07 + float3(1.7, 9.2, 3.1);
        amplitude *= 0.5;
    }
    return sum;
}
)";
}

// Scales a unit shape to the tube: xy is multiplied by tube.z around the centre tube.xy, and z
// runs from span.x to span.y, so 0.25 between 5 and 45 gives 15. The world position is passed on
// because the pixel program derives its angle and height from it.
std::string_view TunnelVertexSource() {
    return R"(row_major float4x4 viewProjection : register(c0);
float4 tube : register(c4);
float4 span : register(c5);

struct TunnelVertex
{
    float4 position : POSITION;
    float3 world : TEXCOORD0;
};

TunnelVertex main(float3 unit : POSITION)
{
    TunnelVertex output;
    float3 world = float3(tube.xy + unit.xy * tube.z, lerp(span.x, span.y, unit.z));
    output.position = mul(float4(world, 1.0), viewProjection);
    output.world = world;
    return output;
}
)";
}

// The angle enters the noise through its cosine and sine, so there is no seam where atan2 jumps
// between pi and -pi. Time is in eye.w, and tube.w is the height from which the glow below is
// measured, full at 40 units down. Haze begins 10 units from the eye and is complete at 130; at 70
// it is half.
std::string_view TunnelPixelSource() {
    return R"(float4 eye : register(c64);
float4 tube : register(c65);

float4 main(float3 world : TEXCOORD0) : COLOR0
{
    float time = eye.w;
    float2 radial = world.xy - tube.xy;
    float angle = atan2(radial.y, radial.x + 0.0001);
    float height = world.z - tube.w;

    float spin = angle + height * 0.05 + time * 1.3;
    float rise = height * 0.12 - time * 3.0;
    float2 ring = float2(cos(spin), sin(spin));
    float body = fbm(float3(ring * 1.6, rise), 3);

    float sweep = angle + height * 0.05 + time * 2.0;
    float2 beam = float2(cos(sweep), sin(sweep));
    float streaks = fbm(float3(beam * 5.0, height * 0.06 - time * 2.6), 2);

    float grains = noise(float3(ring * 38.0, height * 0.8 - time * 22.0));

    float dust = saturate(body * 0.65 + streaks * 0.55);
    float3 colour = lerp(float3(0.09, 0.05, 0.02), float3(0.86, 0.60, 0.27), smoothstep(0.25, 0.85, dust));
    float glow = saturate(streaks * 1.25 - 0.35);
    colour += float3(1.25, 0.98, 0.58) * glow * glow * glow * 1.6;
    colour += float3(1.25, 0.98, 0.58) * step(0.93, grains) * (0.6 + 0.4 * sin(time * 9.0 + grains * 40.0));
    float below = saturate(-height / 40.0);
    colour += float3(1.0, 0.70, 0.30) * below * below * 1.5;
    float3 haze = lerp(float3(0.55, 0.36, 0.15), float3(1.2, 0.85, 0.45), below);
    colour = lerp(colour, haze, saturate((distance(world, eye.xyz) - 10.0) / 120.0));
    return float4(colour, 1.0);
}
)";
}

// Passes the vertex through unchanged, so the quad must arrive in clip space already.
std::string_view QuadVertexSource() {
    return R"(struct QuadVertex
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

QuadVertex main(QuadVertex input)
{
    return input;
}
)";
}

std::string_view SwirlPixelSource() {
    return R"(sampler2D departing : register(s0);
sampler2D scene : register(s1);
float4 swirl : register(c64);

float2 rotate(float2 v, float a)
{
    float c = cos(a);
    float s = sin(a);
    return float2(v.x * c - v.y * s, v.x * s + v.y * c);
}

float3 twisted(sampler2D image, float2 offset, float spin, float scale, float blur)
{
    float3 sum = 0.0;
    [unroll] for (int tap = 0; tap < 5; ++tap)
    {
        float2 at = rotate(offset, blur * tap * 0.25 - spin) * scale / float2(swirl.y, 1.0) + 0.5;
        sum += tex2D(image, at).rgb;
    }
    return sum / 5.0;
}

float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float t = swirl.x;
    float seconds = swirl.z;
    float held = swirl.w;
    float2 offset = (uv - 0.5) * float2(swirl.y, 1.0);
    float radius = length(offset);
    float wind = smoothstep(0.0, 0.5, t);
    float unwind = 1.0 - smoothstep(0.5, 1.0, t);

    float near = saturate(1.0 - radius / 1.1);
    float pull = 0.35 + 0.65 * near * near;
    float spinDeparting = (11.0 + held) * wind * pull;
    float spinArriving = -(11.0 + held) * unwind * pull;

    float3 a = twisted(departing, offset, spinDeparting, 1.0 + 2.4 * wind * wind, 0.6 * wind);
    float3 b = twisted(scene, offset, spinArriving, 1.0 - 0.6 * unwind * unwind, 0.6 * unwind);
    float3 colour = lerp(a, b, smoothstep(0.42, 0.62, t + (0.3 - radius) * 0.2));

    float cover = smoothstep(0.05, 0.5, t) * (1.0 - smoothstep(0.5, 0.98, t));
    float angle = atan2(offset.y, offset.x);
    float logRadius = log(radius + 0.03);
    float arms = 0.5 + 0.5 * sin(angle * 4.0 - logRadius * 6.0 - seconds * 7.0);
    float spiral = angle + logRadius * 1.5 - seconds * 3.0;
    float grit = fbm(float3(cos(spiral) * 2.5, sin(spiral) * 2.5, radius * 5.0 - seconds * 1.4), 3);

    float3 dust = lerp(float3(0.35, 0.21, 0.08), float3(1.2, 0.9, 0.5), grit);
    colour = lerp(colour, dust, cover * saturate(arms * 0.7 + grit * 0.8 - 0.35) * 0.9);
    colour += float3(1.1, 0.8, 0.4) * cover * cover * exp(-radius * 5.0) * 1.4;
    colour *= 1.0 - cover * 0.35 * smoothstep(0.4, 1.0, radius);
    return float4(colour, 1.0);
}
)";
}

} // namespace Engine::Render::DX9::RiftVortex
