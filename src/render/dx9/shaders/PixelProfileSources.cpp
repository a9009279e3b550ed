#include "render/dx9/shaders/PixelProfileSources.h"

#include <array>
#include <cstdio>

namespace Engine::Render::DX9 {
namespace {

struct ProfileText {
    unsigned profile;
    const char* text;
};

constexpr ProfileText ProfileTexts[] = {
    // rgb = 2 C T0; a = C.a T0.a
    {1, "ps.1.1\ntex t0\nmul_x2 r0.rgb, v0, t0\n+mul r0.a, v0, t0\n"},
    // c0 T0 + c1 T1 + c2 T2 + c3 T3
    {2, "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nmul r0, c0, t0\nmad r0, c1, t1, r0\nmad r0, c2, t2, r0\n"
        "mad r0, c3, t3, r0\n"},
    // rgb = C; a = C.a T0.a
    {3, "ps.1.1\ntex t0\nmov r0.rgb, v0\n+mul r0.a, v0, t0\n"},
    // rgb = T0 C; a = C.a
    {4, "ps.1.1\ntex t0\nmul r0.rgb, t0, v0\n+mov r0.a, v0\n"},
    // rgb = T0; a = C.a
    {5, "ps.1.1\ntex t0\nmov r0.rgb, t0\n+mov r0.a, v0\n"},
    // base (2 T0 C, sat(T0.a)), detail (2 T1 c0, T1.a): mix(base.a, detail, base)
    {6, "ps.1.1\ntex t0\ntex t1\nmul_x2 r0.rgb, t0, v0\n+mov_sat r0.a, t0\nmul_x2 r1.rgb, t1, c0\n"
        "+mov r1.a, t1\nlrp r0, r0.a, r1, r0\n"},
    // base as 6, detail (2 T1 C, T1.a): mix(base.a, base, detail)
    {7, "ps.1.1\ntex t0\ntex t1\nmul_x2 r0.rgb, t0, v0\n+mov_sat r0.a, t0\nmul_x2 r1.rgb, t1, v0\n"
        "+mov r1.a, t1\nlrp r0, r0.a, r0, r1\n"},
    // base and detail as 6: mix(base.a, base, detail)
    {8, "ps.1.1\ntex t0\ntex t1\nmul_x2 r0.rgb, t0, v0\n+mov_sat r0.a, t0\nmul_x2 r1.rgb, t1, c0\n"
        "+mov r1.a, t1\nlrp r0, r0.a, r0, r1\n"},
    // base as 6, detail (2 T1 C, T1.a): mix(base.a, detail, base)
    {9, "ps.1.1\ntex t0\ntex t1\nmul_x2 r0.rgb, t0, v0\n+mov_sat r0.a, t0\nmul_x2 r1.rgb, t1, v0\n"
        "+mov r1.a, t1\nlrp r0, r0.a, r1, r0\n"},
    // c7
    {11, "ps.1.1\nmov r0, c7\n"},
    // rgb = c7; a = T0.a
    {12, "ps.1.1\ntex t0\nmov r0.rgb, c7\n+mov r0.a, t0\n"},
    // 2 c0 T0 + 2 c0 T1
    {14, "ps.1.1\ntex t0\ntex t1\nadd r0, t0, t1\nmul_x2 r0, c0, r0\n"},
    // 2 c0 (T0 + T1 + T2 + T3)
    {15, "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nadd r0, t0, t1\nadd r0, r0, t2\nadd r0, r0, t3\n"
         "mul_x2 r0, c0, r0\n"},
    // d = bx2(T1) . t2; rgb = 2 (d C) T0; a = T0.a
    {16, "ps.1.1\ntex t0\ntex t1\ntexcoord t2\ndp3 r0, t1_bx2, t2\nmul r0, r0, v0\nmul_x2 r0.rgb, r0, t0\n"
         "+mov r0.a, t0\n"},
    // d1 = bx2(T1) . t2, d2 = bx2(T1) . t3; rgb = 2 (d1 C + d2 S) T0; a = T0.a
    {17, "ps.1.1\ntex t0\ntex t1\ntexcoord t2\ntexcoord t3\ndp3 r0, t1_bx2, t2\ndp3 r1, t1_bx2, t3\n"
         "mul r1, r1, v1\nmad r0, r0, v0, r1\nmul_x2 r0.rgb, r0, t0\n+mov r0.a, t0\n"},
    // T3 at (set 2 . bx2(T1), set 3 . bx2(T1)); rgb = 2 T3 C; a = T0.a
    {18, "ps.1.1\ntex t0\ntex t1\ntexm3x2pad t2, t1_bx2\ntexm3x2tex t3, t1_bx2\nmul_x2 r0.rgb, t3, v0\n"
         "+mov r0.a, t0\n"},
    // the same lookup; rgb = 2 (T3.a S + T3 C); a = T0.a
    {19, "ps.1.1\ntex t0\ntex t1\ntexm3x2pad t2, t1_bx2\ntexm3x2tex t3, t1_bx2\nmul r1, t3, v0\n"
         "mad_x2 r0.rgb, t3.a, v1, r1\n+mov r0.a, t0\n"},
    // rgb = 2 T0 c7; a = T0.a (c7 a constant colour)
    {20, "ps.1.1\ntex t0\nmul_x2 r0.rgb, t0, c7\n+mov r0.a, t0\n"},
    // rgb = 2 T0 C; a = T0.a
    {21, "ps.1.1\ntex t0\nmul_x2 r0.rgb, t0, v0\n+mov r0.a, t0\n"},
    // T0
    {22, "ps.1.1\ntex t0\nmov r0, t0\n"},
    // T1 at (T0.g, T0.b); mix(c0.a, T1, T0)
    {23, "ps.1.1\ntex t0\ntexreg2gb t1, t0\nlrp r0, c0.a, t1, t0\n"},
    // T0 c0 + (T0 - c0)
    {24, "ps.1.1\ntex t0\nsub r1, t0, c0\nmad r0, t0, c0, r1\n"},
    // T0 + 2 (T0 c0 + c1)
    {25, "ps.1.1\ntex t0\nmad r1, t0, c0, c1\nadd r1, r1, r1\nadd r0, t0, r1\n"},
    // rgb = T0 T0.a; a = T0.a
    {26, "ps.1.1\ntex t0\nmul r0.rgb, t0, t0.a\n+mov r0.a, t0\n"},
    // rgb = T0 + bx2(c0); a = T0.a
    {27, "ps.1.1\ntex t0\nadd r0.rgb, t0, c0_bx2\n+mov r0.a, t0\n"},
    // T1 at its coordinates offset by T0 through stage 1's bump matrix; rgb = T1; a = C.a
    {38, "ps.1.1\ntex t0\ntexbem t1, t0\nmov r0.rgb, t1\n+mov r0.a, v0\n"},
    // T0 c7 + T0
    {39, "ps.1.1\ntex t0\nmad r0, t0, c7, t0\n"},
    // rgb = 2 T0 C; a = T0.a c7.a
    {40, "ps.1.1\ntex t0\nmul_x2 r0.rgb, t0, v0\n+mul r0.a, t0, c7\n"},
};

// rgb = t1.x / t1.y; a = T0.a, stage 0 sampled at t0.xy.
constexpr const char* DepthText = "ps_2_0\n"
                                  "dcl t0.xy\n"
                                  "dcl t1.xy\n"
                                  "dcl_2d s0\n"
                                  "texld r0, t0, s0\n"
                                  "rcp r1.w, t1.y\n"
                                  "mul r1.rgb, t1.x, r1.w\n"
                                  "mov r1.a, r0.a\n"
                                  "mov oC0, r1\n";

// Profile 10: r = sat(mix(T2.a, T2, T3)); r = mix(r.a, r, T1); r = mix(0.085, C, r);
// rgb = mix(0.1, t0, r) with t0 the vertex program's specular factor; a = 1.
constexpr const char* WaterPixelText = "ps.1.1\n"
                                       "def c0, 0, 0, 0, 0.1\n"
                                       "def c1, 0, 0, 0, 0.085\n"
                                       "def c2, 1, 1, 1, 1\n"
                                       "texcoord t0\n"
                                       "tex t1\n"
                                       "tex t2\n"
                                       "tex t3\n"
                                       "lrp_sat r0, t2.a, t2, t3\n"
                                       "lrp r0, r0.a, r0, t1\n"
                                       "lrp r0, c1.a, v0, r0\n"
                                       "lrp r0.rgb, c0.a, t0, r0\n"
                                       "+mov r0.a, c2.a\n";

// Inputs v0 position, v2 normal, v3 colour, v9 coordinates; c0-c3 clip, c4-c7 model, c8-c11 its
// inverse, c12 refraction (e, e^2, offset scale), c13 (second offset scale, -, depth bias, depth limit),
// c14 water colour, c20 (0, 1, 0.5, 2).
constexpr const char* WaterVertexText = "dcl_position v0\n"
                                        "dcl_normal v2\n"
                                        "dcl_color v3\n"
                                        "dcl_texcoord v9\n"
                                        // oT0 = 1 - n.z^8 with n the normalised normal; oD0 = c14
                                        "dp3 r0.w, v2, v2\n"
                                        "rsq r0.w, r0.w\n"
                                        "mul r0.xyz, v2, r0.w\n"
                                        "mul r1.x, r0.z, r0.z\n"
                                        "mul r1.x, r1.x, r1.x\n"
                                        "mul r1.x, r1.x, r1.x\n"
                                        "sub oT0, c20.y, r1.x\n"
                                        "mov oD0, c14\n"
                                        // e = v0 . c4..c7; I = normalise(e.xyz)
                                        "dp4 r2.x, v0, c4\n"
                                        "dp4 r2.y, v0, c5\n"
                                        "dp4 r2.z, v0, c6\n"
                                        "dp4 r2.w, v0, c7\n"
                                        "dp3 r3.w, r2, r2\n"
                                        "rsq r3.w, r3.w\n"
                                        "mul r3.xyz, r2, r3.w\n"
                                        // N = normalise(v2 . c8..c11); cosi = I . N
                                        "dp4 r4.x, v2, c8\n"
                                        "dp4 r4.y, v2, c9\n"
                                        "dp4 r4.z, v2, c10\n"
                                        "dp4 r4.w, v2, c11\n"
                                        "dp3 r4.w, r4, r4\n"
                                        "rsq r4.w, r4.w\n"
                                        "mul r4.xyz, r4, r4.w\n"
                                        "dp3 r5.x, r3, r4\n"
                                        // k = 1 - e^2 (1 - cosi^2)
                                        "mad r5.y, -r5.x, r5.x, c20.y\n"
                                        "mul r5.y, r5.y, c12.y\n"
                                        "sub r5.y, c20.y, r5.y\n"
                                        "rsq r5.z, r5.y\n"
                                        "mul r5.z, r5.y, r5.z\n"
                                        // R = normalise(e I - (e cosi + sqrt(k)) N)
                                        "mad r5.w, c12.x, r5.x, r5.z\n"
                                        "mul r6.xyz, r4, r5.w\n"
                                        "mul r7.xyz, r3, c12.x\n"
                                        "sub r6.xyz, r7, r6\n"
                                        "dp3 r6.w, r6, r6\n"
                                        "rsq r6.w, r6.w\n"
                                        "mul r6.xyz, r6, r6.w\n"
                                        // d.xy = (R.xy - I.xy) c12.zw (min(depth, c13.w) + c13.z)
                                        "min r7.x, r2.z, c13.w\n"
                                        "add r7.x, r7.x, c13.z\n"
                                        "sub r8.xy, r6, r3\n"
                                        "mul r8.xy, r8, c12.zwww\n"
                                        "mul r8.xy, r8, r7.x\n"
                                        // clip = v0 . c0..c3
                                        "dp4 r9.x, v0, c0\n"
                                        "dp4 r9.y, v0, c1\n"
                                        "dp4 r9.z, v0, c2\n"
                                        "dp4 r9.w, v0, c3\n"
                                        "mov oPos, r9\n"
                                        // s = (0.5 (w + x), 0.5 (w - y), w, w)
                                        "mul r10.xy, r9, c20.z\n"
                                        "mad r10.x, r9.w, c20.z, r10.x\n"
                                        "mad r10.y, r9.w, c20.z, -r10.y\n"
                                        "mov r10.zw, r9.w\n"
                                        // oT1 = s; oT2 = s + d; oT3 = s + c13.x d (y also into z and w)
                                        "mov oT1, r10\n"
                                        "add oT2, r10, r8.xyyy\n"
                                        "mul r11.xy, r8, c13.x\n"
                                        "add oT3, r10, r11.xyyy";

// The shadow terms. Depth-texture maps (ps.1.1): L is the blue channel of the compare sample of stage
// 1 (map 1) or 2 (map 2); the fades are t2.z with one map, t3.z and t3.w with two. s1 ends in r1.a
// (times s2 with two maps).
constexpr const char* CompareOneMap = "ps.1.1\n"
                                      "tex t0\n"
                                      "tex t1\n"
                                      "texcoord t2\n"
                                      "lrp r1.a, c0.a, 1-t1.b, t2.b\n"
                                      "add_sat r1.a, r1.a, t1.b\n";
constexpr const char* CompareTwoMaps = "ps.1.1\n"
                                       "tex t0\n"
                                       "tex t1\n"
                                       "tex t2\n"
                                       "texcoord t3\n"
                                       "lrp r1.a, c0.a, 1-t1.b, t3.b\n"
                                       "add_sat r1.a, r1.a, t1.b\n"
                                       "lrp r0.a, c1.a, 1-t2.b, t3.a\n"
                                       "add_sat r0.a, r0.a, t2.b\n"
                                       "mul r1.a, r1.a, r0.a\n";

// Floating-point maps (ps_2_0): the stored depth is the red channel of a projective sample, L = 1
// while the fragment's depth (set z / set w) is below it; the mix is saturated before L is added. s1
// (times s2) ends in r3.w.
constexpr const char* DepthMapHeader = "ps_2_0\n"
                                       "def c16, 0, 1, 0.5, 2\n"
                                       "dcl v0\n"
                                       "dcl t0.xy\n"
                                       "dcl t1\n"
                                       "dcl t2\n";

// The term of map n (stage and set n) with fade `fade` and strength constant c(n - 1), into register r.
std::string DepthMapTerm(int n, const char* fade, int r) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "texldp r1, t%d, s%d\n"
                  "rcp r2.w, t%d.w\n"
                  "mul r2.x, t%d.z, r2.w\n"
                  "sub r2.y, r2.x, r1.x\n"
                  "cmp r%d.x, r2.y, c16.x, c16.y\n"
                  "sub r%d.y, c16.y, r%d.x\n"
                  "lrp_sat r%d.z, c%d.a, r%d.y, %s\n"
                  "add_sat r%d.w, r%d.x, r%d.z\n",
                  n, n, n, n, r, r, r, r, n - 1, r, fade, r, r, r);
    return text;
}

std::string DepthMapShadowTerm(bool twoMaps) {
    std::string text = DepthMapHeader;
    if (twoMaps)
        text += "dcl t3\n";
    text += "dcl_2d s0\ndcl_2d s1\n";
    if (twoMaps)
        text += "dcl_2d s2\n";
    text += "texld r0, t0, s0\n";
    if (!twoMaps)
        return text + DepthMapTerm(1, "t2.z", 3);
    return text + DepthMapTerm(1, "t3.z", 3) + DepthMapTerm(2, "t3.w", 4) + "mul r3.w, r3.w, r4.w\n";
}

// The outputs of receivers 28-37 (by profile - 28), given the shadow term in `s`.
struct ShadowOutput {
    unsigned maps;
    const char* compare;  // ps.1.1, shadow term r1.a
    const char* depthMap; // ps_2_0, shadow term r3.w
};
constexpr std::array<ShadowOutput, 10> ShadowOutputs = {{
    // 28: rgb = s1; a = T0.a C.a
    {1, "mov r0.rgb, r1.a\n+mul r0.a, t0, v0\n", "mov r4.rgb, r3.w\nmul r4.a, r0.a, v0.a\nmov oC0, r4\n"},
    // 29: rgb = s1 s2; a = T0.a C.a
    {2, "mov r0.rgb, r1.a\n+mul r0.a, t0, v0\n", "mov r4.rgb, r3.w\nmul r4.a, r0.a, v0.a\nmov oC0, r4\n"},
    // 30: rgb = 2 T0 c7; a = s1
    {1, "mul_x2 r0.rgb, t0, c7\n+mov r0.a, r1.a\n",
     "mul r4.rgb, r0, c7\nadd r4.rgb, r4, r4\nmov r4.a, r3.w\nmov oC0, r4\n"},
    // 31: rgb = 2 T0 C; a = s1
    {1, "mul_x2 r0.rgb, t0, v0\n+mov r0.a, r1.a\n",
     "mul r4.rgb, r0, v0\nadd r4.rgb, r4, r4\nmov r4.a, r3.w\nmov oC0, r4\n"},
    // 32: rgb = 2 T0 c7; a = s1 s2
    {2, "mul_x2 r0.rgb, t0, c7\n+mov r0.a, r1.a\n",
     "mul r4.rgb, r0, c7\nadd r4.rgb, r4, r4\nmov r4.a, r3.w\nmov oC0, r4\n"},
    // 33: rgb = 2 T0 C; a = s1 s2
    {2, "mul_x2 r0.rgb, t0, v0\n+mov r0.a, r1.a\n",
     "mul r4.rgb, r0, v0\nadd r4.rgb, r4, r4\nmov r4.a, r3.w\nmov oC0, r4\n"},
    // 34: rgb = s1 2 T0 C; a = T0.a C.a
    {1, "mul_x2 r0.rgb, t0, v0\n+mul r0.a, t0, v0\nmul r0.rgb, r0, r1.a\n",
     "mul r4, r0, v0\nadd r4.rgb, r4, r4\nmul r4.rgb, r4, r3.w\nmov oC0, r4\n"},
    // 35: rgb = s1 s2 2 T0 C; a = T0.a C.a
    {2, "mul_x2 r0.rgb, t0, v0\n+mul r0.a, t0, v0\nmul r0.rgb, r0, r1.a\n",
     "mul r4, r0, v0\nadd r4.rgb, r4, r4\nmul r4.rgb, r4, r3.w\nmov oC0, r4\n"},
    // 36: rgb = s1 2 T0 C; a = T0.a c2.a
    {1, "mul_x2 r0.rgb, t0, v0\n+mul r0.a, t0, c2\nmul r0.rgb, r0, r1.a\n",
     "mul r4.rgb, r0, v0\nadd r4.rgb, r4, r4\nmul r4.rgb, r4, r3.w\nmul r4.a, r0.a, c2.a\nmov oC0, r4\n"},
    // 37: rgb = s1 s2 2 T0 C; a = T0.a c2.a
    {2, "mul_x2 r0.rgb, t0, v0\n+mul r0.a, t0, c2\nmul r0.rgb, r0, r1.a\n",
     "mul r4.rgb, r0, v0\nadd r4.rgb, r4, r4\nmul r4.rgb, r4, r3.w\nmul r4.a, r0.a, c2.a\nmov oC0, r4\n"},
}};

} // namespace

const char* PixelProfileSource(unsigned profile) {
    for (const ProfileText& entry : ProfileTexts)
        if (entry.profile == profile)
            return entry.text;
    return nullptr;
}

const char* DepthProfileSource() {
    return DepthText;
}

std::string ShadowProfileSource(unsigned profile, bool depthTextures) {
    if (profile < 28 || profile > 37)
        return {};
    const ShadowOutput& output = ShadowOutputs[profile - 28];
    const bool two = output.maps == 2;
    if (depthTextures)
        return std::string(two ? CompareTwoMaps : CompareOneMap) + output.compare;
    return DepthMapShadowTerm(two) + output.depthMap;
}

const char* WaterPixelSource() {
    return WaterPixelText;
}

const char* WaterVertexBody() {
    return WaterVertexText;
}

} // namespace Engine::Render::DX9
