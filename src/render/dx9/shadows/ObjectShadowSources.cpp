// The texts of the object-shadow programs: the HLSL pairs of both modes, the facing pair of shader model
// 3, and the assembly of the skinned vertex programs, which read a bone palette of three rows a bone from
// c8 with each influence's blend index used as the register offset from there.
#include "render/dx9/shadows/ObjectShadows.h"

namespace Engine::Render::DX9::ObjectShadows {

namespace {

// c0-c3: `clip`, one column a register; c4-c7: `shadow`, one row a register.
constexpr const char* MaskVertexText = R"(float4x4 clip : register(c0);
row_major float4x4 shadow : register(c4);

struct ProjectOutput {
    float4 position : POSITION;
    float4 texcoord : TEXCOORD0;
    float4 fade : COLOR0;
};

float4 castVertex(float4 position : POSITION) : POSITION {
    return mul(position, clip);
}

ProjectOutput projectVertex(float4 position : POSITION) {
    ProjectOutput output;
    output.position = mul(position, clip);
    output.texcoord = mul(position, shadow);
    output.fade = saturate(1.0 - abs(output.texcoord.z)).xxxx;
    output.texcoord.w = max(output.texcoord.w, 0.0);
    return output;
}
)";

// The projective fetch divides the coordinate by w before sampling. Doubling applies to colour
// alone: a texel of 0.25 with a fade of 0.5 gives 0.125 and leaves as 0.25, while its alpha leaves
// as 0.125.
constexpr const char* MaskPixelText = R"(float4 color : register(c0);
sampler2D image : register(s0);

float4 castPixel() : COLOR0 {
    return color;
}

float4 projectPixel(float4 texcoord : TEXCOORD0, float4 fade : COLOR0) : COLOR0 {
    float4 mask = tex2Dproj(image, texcoord) * fade;
    return float4(2.0 * mask.rgb, mask.a);
}
)";

// The 0.01 is added to the copy in `projected`, before the pixel program divides by w, so the
// rasterised position stays put and the stored depth grows by 0.01 / w: 0.005 at w = 2. The
// skinned capture program has to apply the same bias, or skinned and rigid casters would store
// different depths.
constexpr const char* DepthVertexText = R"(float4x4 clip : register(c0);
row_major float4x4 shadow : register(c4);

struct DepthOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 projected : TEXCOORD1;
};

DepthOutput castVertex(float4 position : POSITION, float2 uv : TEXCOORD0) {
    DepthOutput output;
    output.position = mul(position, clip);
    output.uv = uv;
    output.projected = output.position;
    output.projected.z += 0.01;
    return output;
}

DepthOutput projectVertex(float4 position : POSITION, float2 uv : TEXCOORD0) {
    DepthOutput output;
    output.position = mul(position, clip);
    output.uv = uv;
    output.projected = mul(position, shadow);
    return output;
}
)";

// The pixel pair of depth mode; the facing pixel program shares the lookup.
constexpr const char* DepthPixelCommon = R"(float4 material : register(c0);
float4 depthRange : register(c1);
float4 camera : register(c2);
float4 projector : register(c3);
sampler2D alphaImage : register(s0);
sampler2D depthImage : register(s1);

float Opacity(float2 uv) {
    return material.x != 0.0 ? tex2D(alphaImage, uv).a : 1.0;
}

float4 ShadowLookup(float2 uv, float4 projected) {
    clip(projected.w - 0.00001);
    float3 lookup = projected.xyz / projected.w;
    clip(lookup);
    clip(1.0 - lookup);
    float stored = tex2D(depthImage, lookup.xy).r;
    float fade = saturate((projected.w - depthRange.x) * depthRange.y);
    float visibility = lookup.z < stored ? 1.0 : fade;
    return float4(visibility, visibility, visibility, Opacity(uv));
}
)";

// Both entries call functions of DepthPixelCommon and compile only when appended to it. The
// capture writes z / w per pixel, with the opacity in alpha. In the lookup a point behind the
// stored depth gets a distance fade: with depthRange.x = 2 and depthRange.y = 0.5, w = 3 gives (3
// - 2) * 0.5 = 0.5, and from w = 4 on the shadow is gone.
constexpr const char* DepthPixelEntries = R"(
float4 castPixel(float2 uv : TEXCOORD0, float4 projected : TEXCOORD1) : COLOR0 {
    float depth = projected.z / projected.w;
    return float4(depth, depth, depth, Opacity(uv));
}

float4 projectPixel(float2 uv : TEXCOORD0, float4 projected : TEXCOORD1) : COLOR0 {
    return ShadowLookup(uv, projected);
}
)";

// `surface` carries the untransformed position, because the facing test compares it with eye
// positions given in the same object space. The outputs must keep the semantics that
// projectFacingPixel reads.
constexpr const char* FacingVertexText = R"(float4x4 clip : register(c0);
row_major float4x4 shadow : register(c4);

struct FacingOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 projected : TEXCOORD1;
    float3 surface : TEXCOORD2;
};

FacingOutput projectFacingVertex(float4 position : POSITION, float2 uv : TEXCOORD0) {
    FacingOutput output;
    output.position = mul(position, clip);
    output.uv = uv;
    output.projected = mul(position, shadow);
    output.surface = position.xyz;
    return output;
}
)";

// The screen derivatives of the position span the triangle's plane, so no vertex normals are
// needed. The sign of their cross product doesn't matter, since it enters both factors: sides of 2
// and -3 multiply to -6 and the pixel is dropped, and -2 and 3 do the same. A product of zero
// keeps the pixel.
constexpr const char* FacingPixelEntry = R"(
float4 projectFacingPixel(float2 uv : TEXCOORD0, float4 projected : TEXCOORD1,
                          float3 surface : TEXCOORD2) : COLOR0 {
    float3 normal = cross(ddx(surface), ddy(surface));
    float cameraSide = dot(normal, camera.xyz - surface);
    float projectorSide = dot(normal, projector.xyz - surface);
    clip(cameraSide * projectorSide < 0.0 ? -1.0 : 1.0);
    return ShadowLookup(uv, projected);
}
)";

// r(9+i) = the weighted sum of row i of the three influences' bones.
void AppendSkinning(std::string& text) {
    // Three influences are read; a fourth weight would be ignored, and the weights are not
    // normalised here.
    const char components[] = {'x', 'y', 'z'};
    for (int k = 0; k < 3; ++k) {
        const char c = components[k];
        // The blend index goes into the address register unscaled, so the vertex data must already
        // hold three times the bone number: bone 2 is stored as 6 and reads c14 to c16.
        text += "mova a0.x, v7.";
        text += c;
        text += '\n';
        for (int i = 0; i < 3; ++i) {
            const std::string row = "r" + std::to_string(9 + i);
            const std::string bone = "c[a0.x + " + std::to_string(8 + i) + "]";
            // The first influence writes the row with mul, because r9 to r11 hold nothing yet; the
            // later two add to it with mad.
            if (k == 0)
                text += "mul " + row + ", v1." + c + ", " + bone + '\n';
            else
                text += "mad " + row + ", v1." + c + ", " + bone + ", " + row + '\n';
        }
    }
}

// r0 = r4 by the `shadow` rows.
void AppendShadowRows(std::string& text) {
    // Scaling the rows by the position's components and summing them equals mul(position, shadow)
    // with a row_major matrix. A dp4 against c4 to c7 would use the transpose.
    text += "mul r0, r4.x, c4\n"
            "mad r0, r4.y, c5, r0\n"
            "mad r0, r4.z, c6, r0\n"
            "mad r0, r4.w, c7, r0\n";
}

} // namespace

// The strings are built on the first call and live until the program ends, so callers may keep the
// reference.
const std::string& VertexSource(bool depthMode) {
    static const std::string mask = MaskVertexText;
    static const std::string depth = DepthVertexText;
    return depthMode ? depth : mask;
}

const std::string& PixelSource(bool depthMode) {
    static const std::string mask = MaskPixelText;
    // The common part must come first, since it declares the constants and functions the entries
    // use.
    static const std::string depth = std::string(DepthPixelCommon) + DepthPixelEntries;
    return depthMode ? depth : mask;
}

const std::string& FacingVertexSource() {
    static const std::string text = FacingVertexText;
    return text;
}

const std::string& FacingPixelSource() {
    static const std::string text = std::string(DepthPixelCommon) + FacingPixelEntry;
    return text;
}

// The four cases differ in their outputs: a mask capture writes the position alone, a mask
// projection adds fade and coordinate, and both depth passes add uv and a projected position. The
// depth projection also hands on the surface point and needs vs_3_0, because Direct3D 9 pairs a
// ps_3_0 program only with a vertex program of that model.
std::string BuildSkinnedProgramText(bool depthMode, bool projection) {
    const bool model3 = depthMode && projection;
    std::string text = model3 ? "vs_3_0\n" : "vs_2_0\n";
    // c255 supplies 1, 0 and the 0.01 depth bias. It also bounds the palette: c8 to c254 are 247
    // registers, enough for 82 bones of three rows.
    text += "def c255, 1, 0, 0.01, 0\n"
            "dcl_position v0\n"
            "dcl_blendweight v1\n"
            "dcl_blendindices v7\n";
    if (depthMode)
        text += "dcl_texcoord v3\n";
    // vs_3_0 has no oPos or oT registers; its outputs are declared with semantics matching the
    // pixel program's inputs.
    if (model3)
        text += "dcl_position o0\n"
                "dcl_texcoord0 o1.xy\n"
                "dcl_texcoord1 o2\n"
                "dcl_texcoord2 o3.xyz\n";
    AppendSkinning(text);
    // Comparing r4.x with itself through sge yields 1, which sets w without a constant. The clip
    // position is gathered in r8 because output registers can't be read back, and the depth
    // capture still needs it.
    text += "dp4 r4.x, v0, r9\n"
            "dp4 r4.y, v0, r10\n"
            "dp4 r4.z, v0, r11\n"
            "sge r4.w, r4.x, r4.x\n"
            "dp4 r8.x, r4, c0\n"
            "dp4 r8.y, r4, c1\n"
            "dp4 r8.z, r4, c2\n"
            "dp4 r8.w, r4, c3\n";
    text += model3 ? "mov o0, r8\n" : "mov oPos, r8\n";
    // This repeats the fade of the HLSL version step by step: z = 0.25 gives 0.75, while z = 1.5
    // gives -0.5 and is raised to 0.
    if (!depthMode && projection) {
        AppendShadowRows(text);
        text += "abs r1.x, r0.z\n"
                "add r1.x, c255.x, -r1.x\n"
                "max r1.x, r1.x, c255.y\n"
                "min oD0, r1.xxxx, c255.xxxx\n"
                "max r0.w, r0.w, c255.y\n"
                "mov oT0, r0\n";
    } else if (depthMode && !projection) {
        // The position output is already written, so the bias on r8.z reaches only the coordinate.
        text += "mov oT0.xy, v3\n"
                "add r8.z, r8.z, c255.z\n"
                "mov oT1, r8\n";
    } else if (model3) {
        text += "mov o1.xy, v3\n";
        AppendShadowRows(text);
        text += "mov o2, r0\n"
                "mov o3.xyz, r4\n";
    }
    return text;
}

} // namespace Engine::Render::DX9::ObjectShadows
