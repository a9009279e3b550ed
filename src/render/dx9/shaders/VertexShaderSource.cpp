// The vs_1_1 text of a vertex-program key. Working registers: r8 clip position, r0 lighting-space
// position, r3 lighting-space normal, r1/r2 tangent and cross vector of the tangent basis (r2 is also the
// lighting sum), r4 skinned position, r9-r11 blended bone rows, r5-r7 scratch (r7 holds the extruded
// position until the lighting-space position is made; r9 the half-way vector once the bones are done). Each
// instruction reads at most one input and one constant register, as vs_1_1 requires.
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

using Gen = VertexShaderGenerator;
constexpr const char* Components = "xyzw";

// True when the program hands per-light vectors to the pixel stage; the tangent basis then takes
// the place of the summed vertex lighting.
bool TangentOutputs(const VertexShaderVariantKey& key) {
    return key.tangentLightVectors || key.tangentHalfVectors;
}

// r5.xyz = L (light position - r0), r6.xyz = normalise(L), r5.w = (range - dist) x scale (not clamped).
void LightVector(std::string& t, int base) {
    // A light slot is four registers from base: c[base] the position, +1 the direction, +2 the
    // colour, +3 the range, its scale and the two cone values.
    Gen::AppendFormatted(t, "add r5.xyz, c%d, -r0\n", base);
    Gen::AppendFormatted(t, "dp3 r5.w, r5, r5\n");
    // The reciprocal root serves twice: it normalises L, and its reciprocal is the distance. With
    // a squared distance of 16, r6.w is 0.25 and r5.w becomes 4; a range of 10 and a scale of 0.1
    // then give 0.6.
    Gen::AppendFormatted(t, "rsq r6.w, r5.w\n");
    Gen::AppendFormatted(t, "mul r6.xyz, r5, r6.w\n");
    Gen::AppendFormatted(t, "rcp r5.w, r6.w\n");
    Gen::AppendFormatted(t, "add r5.w, c%d.x, -r5.w\n", base + 3);
    Gen::AppendFormatted(t, "mul r5.w, r5.w, c%d.y\n", base + 3);
}

// Limits the register to 0..1 with the constants 0 and 1 that c20 holds in x and y; nothing works
// if the renderer has not loaded c20.
void Clamp(std::string& t, const char* reg) {
    Gen::AppendFormatted(t, "max %s, %s, c20.x\n", reg, reg);
    Gen::AppendFormatted(t, "min %s, %s, c20.y\n", reg, reg);
}

// r6.y = the spot cone of normalise(L) in r6.xyz.
void SpotCone(std::string& t, int base) {
    // Cosine minus the threshold in z, times the factor in w. A cosine of 0.9 with threshold 0.8
    // and factor 5 gives 0.5.
    Gen::AppendFormatted(t, "dp3 r6.y, r6, c%d\n", base + 1);
    Gen::AppendFormatted(t, "add r6.y, r6.y, -c%d.z\n", base + 3);
    Gen::AppendFormatted(t, "mul r6.y, r6.y, c%d.w\n", base + 3);
    Clamp(t, "r6.y");
}

// Uses the register's own w as scratch, so whatever w held before is lost.
void Normalise(std::string& t, const char* reg) {
    Gen::AppendFormatted(t, "dp3 %s.w, %s, %s\n", reg, reg, reg);
    Gen::AppendFormatted(t, "rsq %s.w, %s.w\n", reg, reg);
    Gen::AppendFormatted(t, "mul %s.xyz, %s, %s.w\n", reg, reg, reg);
}

// The lighting-space position of the (extruded) vertex into r0.
void PositionEye(std::string& t, bool extrude) {
    // With extrusion this reads r7 as ClipPosition left it, so it has to be emitted before
    // TangentSpace, which reuses r7.
    Gen::AppendFormatted(t, "; s_pszTransformPosEye\n");
    for (int row = 0; row < 4; ++row)
        Gen::AppendFormatted(t, "dp4 r0.%c, %s, c%d\n", Components[row], extrude ? "r7" : "v0", 4 + row);
}

// A vector through the inverse model matrix (c8-c10) into a register, three components.
void ThroughInverse(std::string& t, const char* out, const char* in) {
    // The two registers must differ: the x written by the first line would otherwise be read by
    // the second. The dot products with the inverse's rows apply its transpose, which keeps
    // normals perpendicular under uneven scaling.
    for (int row = 0; row < 3; ++row)
        Gen::AppendFormatted(t, "dp3 %s.%c, %s, c%d\n", out, Components[row], in, 8 + row);
}

// A vector through the three blended bone rows into r5.
void ThroughBones(std::string& t, const char* in) {
    // dp3 leaves out the w of each row, so directions get the bones' rotation but not their
    // translation.
    for (int row = 0; row < 3; ++row)
        Gen::AppendFormatted(t, "dp3 r5.%c, %s, r%d\n", Components[row], in, 9 + row);
}

// Adds one light to the sum in r2. The caller must already have put the normal in r3, the position
// in r0 (read by types 2 to 4) and a start value in r2; r5 and r6 are overwritten.
void LightTerm(std::string& t, int slot, int type) {
    // Slot 0 starts at c31 and slot 3 at c43, ending at c46, just below the bone palette.
    const int base = 31 + 4 * slot;
    switch (type) {
    case 1:
        Gen::AppendFormatted(t, "; s_pszDirectionalLight\n");
        Gen::AppendFormatted(t, "dp3 r6.x, r3, c%d\n", base + 1);
        Gen::AppendFormatted(t, "max r6.x, r6.x, c20.x\n");
        break;
    // The direction is fixed as in type 1, but the strength falls with distance: a dot product of
    // 0.5 and a falloff of 0.6 add 0.3 of the colour.
    case 2:
        Gen::AppendFormatted(t, "; s_pszAttenuatedDirectionalLight\n");
        LightVector(t, base);
        Clamp(t, "r5.w");
        Gen::AppendFormatted(t, "dp3 r6.x, r3, c%d\n", base + 1);
        Clamp(t, "r6.x");
        Gen::AppendFormatted(t, "mul r6.x, r6.x, r5.w\n");
        break;
    case 3:
        Gen::AppendFormatted(t, "; s_pszOmniLight\n");
        LightVector(t, base);
        Clamp(t, "r5.w");
        // An omni light has no direction of its own, so the normal is compared with the unit
        // vector towards the light.
        Gen::AppendFormatted(t, "dp3 r6.x, r3, r6\n");
        Clamp(t, "r6.x");
        Gen::AppendFormatted(t, "mul r6.x, r6.x, r5.w\n");
        break;
    case 4:
        Gen::AppendFormatted(t, "; s_pszSpotLight\n");
        LightVector(t, base);
        Clamp(t, "r5.w");
        SpotCone(t, base);
        Gen::AppendFormatted(t, "dp3 r6.x, r3, c%d\n", base + 1);
        Clamp(t, "r6.x");
        Gen::AppendFormatted(t, "mul r6.x, r6.x, r6.y\n");
        Gen::AppendFormatted(t, "mul r6.x, r6.x, r5.w\n");
        break;
    // An empty slot returns here, before the line that adds to r2.
    default:
        return;
    }
    Gen::AppendFormatted(t, "mad r2, c%d, r6.x, r2\n", base + 2);
}

// These words only go into comments of the generated text and do not change the program.
const char* LightKind(int type) {
    switch (type) {
    case 1:
        return "Directional";
    case 2:
        return "Attenuated Directional";
    case 3:
        return "Omni";
    default:
        return "Spot";
    }
}

// T(v): v (three components) in the tangent basis, normalised, into oT<out>.
void TangentSpace(std::string& t, int out, const char* v) {
    // r1, r2 and r3 hold the tangent, the cross vector and the normal, so three dot products
    // change the basis. The length of v does not matter because the result is normalised; r7 is
    // lost, while r5 and r6 survive for the caller.
    for (int row = 0; row < 3; ++row)
        Gen::AppendFormatted(t, "dp3 r7.%c, r%d, %s\n", Components[row], row + 1, v);
    Gen::AppendFormatted(t, "dp3 r7.w, r7, r7\n");
    Gen::AppendFormatted(t, "rsq r7.w, r7.w\n");
    Gen::AppendFormatted(t, "mul oT%d.xyz, r7, r7.w\n", out);
}

// Light j goes out as a direction in oT(j + 2) and a colour in oD(j). The vectors in r0 to r3 are
// left intact so that a second call can follow.
void TangentOutput(std::string& t, const VertexShaderVariantKey& key, int j) {
    const std::uint32_t slot = key.firstLight + static_cast<std::uint32_t>(j);
    // With firstLight 3 and two lights, the second call asks for slot 4. The exception passes
    // through GenerateSource and is caught in CreateVariant, which then returns null.
    if (slot > 3)
        throw std::out_of_range("Tangent-space light slot out of range");
    const int type = key.lightTypes[slot];
    if (type == 0)
        return;
    const int base = 31 + 4 * static_cast<int>(slot);
    char light[16];
    std::snprintf(light, sizeof light, "c%d", base + 1);
    if (key.tangentLightVectors) {
        Gen::AppendFormatted(t, "; Output Tangent Space light vector (%s)\n", LightKind(type));
        // A directional light has no distance, so its colour goes out without a falloff.
        if (type == 1) {
            TangentSpace(t, j + 2, light);
            Gen::AppendFormatted(t, "mov oD%d, c%d\n", j, base + 2);
            return;
        }
        LightVector(t, base);
        if (type == 4) {
            Clamp(t, "r5.w");
            SpotCone(t, base);
            Gen::AppendFormatted(t, "mul r5.w, r5.w, r6.y\n");
        }
        TangentSpace(t, j + 2, type == 2 ? light : type == 3 ? "r5" : "r6");
        Gen::AppendFormatted(t, "mul oD%d, c%d, r5.w\n", j, base + 2);
        return;
    }
    Gen::AppendFormatted(t, "; Output Tangent Space half way vector (%s)\n",
                         type == 2 || type == 4 ? "Attenuated Directional/Spot" : LightKind(type));
    // V = normalise(-r0), kept in r9 (the bone rows are no longer needed) while r5 and r6 hold the light.
    Gen::AppendFormatted(t, "mov r9.xyz, -r0\n");
    Normalise(t, "r9");
    if (type == 1) {
        // The sum of two unit vectors points half-way between them; it need not be normalised here
        // because TangentSpace does that.
        Gen::AppendFormatted(t, "add r9.xyz, r9, c%d\n", base + 1);
        TangentSpace(t, j + 2, "r9");
        Gen::AppendFormatted(t, "mov oD%d, c23\n", j);
        return;
    }
    LightVector(t, base);
    // Takes the unit vector r6 rather than r5: an L of length 4 would outweigh the unit vector V
    // and pull the sum off the half-way direction.
    Gen::AppendFormatted(t, "add r9.xyz, r9, %s\n", type == 3 ? "r6" : light);
    TangentSpace(t, j + 2, "r9");
    Gen::AppendFormatted(t, "mul oD%d, c23, r5.w\n", j);
}

// p = (P . c[first], ..., max(P . c[first + 3], 0)) into the register.
void ShadowProjection(std::string& t, const char* out, const char* p, int first) {
    // Goes to a temporary and not to oT directly, because output registers cannot be read back and
    // the callers still need w for the fade.
    for (int row = 0; row < 4; ++row)
        Gen::AppendFormatted(t, "dp4 %s.%c, %s, c%d\n", out, Components[row], p, first + row);
    Gen::AppendFormatted(t, "max %s.w, %s.w, c20.x\n", out, out);
}

void TextureOutputs(std::string& t, const VertexShaderVariantKey& key) {
    const bool tangent = TangentOutputs(key);
    // Only the skinning branch of ClipPosition fills r4.
    const char* position = key.skinning ? "r4" : "v0";
    switch (key.texcoordMode) {
    case 0:
        Gen::AppendFormatted(t, "mov oT0, v9\n");
        // With tangent outputs v10 carries the tangent, so the second stage gets a copy of the
        // first set instead.
        if (tangent)
            Gen::AppendFormatted(t, "mov oT1, v9\n");
        else if (key.texcoordCount >= 2)
            Gen::AppendFormatted(t, "mov oT1, v10\n");
        break;
    case 1:
        for (int out = 0; out < (tangent ? 2 : 1); ++out) {
            // A two-component coordinate reads as (u, v, 0, 1), so the swizzle puts the 1 in third
            // place and c12.z acts as the offset: u = 0.5 with c12 = (2, 0, 0.25) gives 1.25.
            Gen::AppendFormatted(t, "dp3 oT%d.x, v9.xyww, c12\n", out);
            Gen::AppendFormatted(t, "dp3 oT%d.y, v9.xyww, c13\n", out);
        }
        break;
    case 2:
        Gen::AppendFormatted(t, "; s_pszTransformTexShadowMap\n");
        for (int row = 0; row < 3; ++row)
            Gen::AppendFormatted(t, "dp4 oT0.%c, v0, c%d\n", Components[row], 12 + row);
        Gen::AppendFormatted(t, "dp4 r5.w, v0, c15\n");
        Gen::AppendFormatted(t, "max oT0.w, r5.w, c20.x\n");
        Gen::AppendFormatted(t, "dp4 r5.x, v0, c14\n");
        // The larger of x and -x is the absolute value, for which vs_1_1 has no instruction of its
        // own. A depth of -0.25 gives 0.25 and a colour of 0.75.
        Gen::AppendFormatted(t, "max r5.x, r5.x, -r5.x\n");
        Gen::AppendFormatted(t, "add oD0, c20.y, -r5.x\n");
        break;
    case 3:
        Gen::AppendFormatted(t, "; s_pszTransformTexShadowBuffer\n");
        Gen::AppendFormatted(t, "mov oT0, v9\n");
        ShadowProjection(t, "r5", position, 12);
        Gen::AppendFormatted(t, "mov oT1, r5\n");
        // The fade starts at w = c23.x and grows by c23.y per unit: w = 12 with a start of 10 and
        // a rate of 0.1 gives 0.2 in oT2.z. The unclamped difference goes out in xy as well.
        Gen::AppendFormatted(t, "add r6.x, r5.w, -c23.x\n");
        Gen::AppendFormatted(t, "mov oT2.xy, r6.x\n");
        Gen::AppendFormatted(t, "max r6.y, r6.x, c20.x\n");
        Gen::AppendFormatted(t, "mul oT2.z, r6.y, c23.y\n");
        break;
    case 4:
        Gen::AppendFormatted(t, "; s_pszTransformTexShadowBuffer (two maps)\n");
        Gen::AppendFormatted(t, "mov oT0, v9\n");
        ShadowProjection(t, "r5", position, 12);
        ShadowProjection(t, "r6", position, 16);
        Gen::AppendFormatted(t, "mov oT1, r5\n");
        Gen::AppendFormatted(t, "mov oT2, r6\n");
        // The first map fades by c23.xy into oT3.z, the second by c23.zw into oT3.w; oT3.xy carry
        // the second map's unclamped difference.
        Gen::AppendFormatted(t, "add r5.x, r5.w, -c23.x\n");
        Gen::AppendFormatted(t, "max r5.x, r5.x, c20.x\n");
        Gen::AppendFormatted(t, "mul oT3.z, r5.x, c23.y\n");
        Gen::AppendFormatted(t, "add r6.x, r6.w, -c23.z\n");
        Gen::AppendFormatted(t, "mov oT3.xy, r6.x\n");
        Gen::AppendFormatted(t, "max r6.x, r6.x, c20.x\n");
        Gen::AppendFormatted(t, "mul oT3.w, r6.x, c23.w\n");
        break;
    case 5:
        Gen::AppendFormatted(t, "; depth capture\n");
        Gen::AppendFormatted(t, "mov oT0, v9\n");
        // Relies on r8 still holding the clip position, so no step emitted before this one may use
        // r8 as scratch.
        Gen::AppendFormatted(t, "add oT1.x, r8.z, c29.z\n");
        Gen::AppendFormatted(t, "mov oT1.y, r8.w\n");
        break;
    default:
        break;
    }
}

// Fixes which input register carries what; the emitting functions name these registers directly,
// so a change here must be followed in each of them.
void Declarations(std::string& t, const VertexShaderVariantKey& key) {
    Gen::AppendFormatted(t, "dcl_position v0\n");
    if (key.normal)
        Gen::AppendFormatted(t, "dcl_normal v2\n");
    if (key.vertexColor)
        Gen::AppendFormatted(t, "dcl_color0 v3\n");
    if (key.skinning) {
        Gen::AppendFormatted(t, "dcl_blendweight v1\n");
        Gen::AppendFormatted(t, "dcl_blendindices v7\n");
    }
    // Only the declaration changes places: the rest of the text goes on reading v9 as its main
    // set. Both sets are declared whatever texcoordCount says.
    if (key.swapTexcoordSets) {
        Gen::AppendFormatted(t, "dcl_texcoord0 v10\n");
        Gen::AppendFormatted(t, "dcl_texcoord1 v9\n");
    } else {
        // Declares at most v9-v12, even for a larger count in the key.
        for (std::uint32_t set = 0; set < key.texcoordCount && set < 4; ++set)
            Gen::AppendFormatted(t, "dcl_texcoord%u v%u\n", set, 9 + set);
    }
    if (key.pointSize)
        Gen::AppendFormatted(t, "dcl_psize v4\n");
}

void ClipPosition(std::string& t, const VertexShaderVariantKey& key, bool extrude) {
    // The vertex is already in clip space; r8 is filled all the same because the depth capture
    // reads it.
    if (!key.transform) {
        Gen::AppendFormatted(t, "mov r8, v0\n");
        Gen::AppendFormatted(t, "mov oPos, r8\n");
        return;
    }
    if (key.skinning) {
        Gen::AppendFormatted(t, "; Skinning\n");
        // The blended rows are sums, so they start from zero.
        for (int row = 0; row < 3; ++row)
            Gen::AppendFormatted(t, "mov r%d, c20.x\n", 9 + row);
        for (int bone = 0; bone < 3; ++bone) {
            // The index is used as a register offset without scaling, so the vertex must hold the
            // bone number times three: bone 5 is stored as 15 and reads c62-c64. The address
            // register is loaded anew for each bone because vs_1_1 has only a0.x.
            Gen::AppendFormatted(t, "mov a0.x, v7.%c\n", Components[bone]);
            for (int row = 0; row < 3; ++row)
                Gen::AppendFormatted(t, "mad r%d, v1.%c, c[a0.x + %d], r%d\n", 9 + row, Components[bone],
                                     47 + row, 9 + row);
        }
        for (int row = 0; row < 3; ++row)
            Gen::AppendFormatted(t, "dp4 r4.%c, v0, r%d\n", Components[row], 9 + row);
        // The three rows give only xyz; the products with c0-c3 need w = 1 for their translation.
        Gen::AppendFormatted(t, "mov r4.w, c20.y\n");
        // Blending the rows first lets the position, the normal and later the tangent share them.
        // The lighting-space normal is finished in r3 here, and ColourAndLighting does not make it
        // again for skinned keys.
        ThroughBones(t, "v2");
        ThroughInverse(t, "r3", "r5");
        Normalise(t, "r3");
        for (int row = 0; row < 4; ++row)
            Gen::AppendFormatted(t, "dp4 r8.%c, r4, c%d\n", Components[row], row);
        Gen::AppendFormatted(t, "mov oPos, r8\n");
        for (int row = 0; row < 3; ++row)
            Gen::AppendFormatted(t, "dp4 r0.%c, r4, c%d\n", Components[row], 4 + row);
        return;
    }
    const char* position = "v0";
    if (extrude) {
        // The position is copied first because the mad already reads the input v2 and may not read
        // v0 as well.
        Gen::AppendFormatted(t, "mov r7, v0\n");
        Gen::AppendFormatted(t, "mad r7, v2, c29.w, r7\n");
        position = "r7";
    }
    // Leaves the result in r8 only; GenerateSource or DepthOffset writes oPos later.
    for (int row = 0; row < 4; ++row)
        Gen::AppendFormatted(t, "dp4 r8.%c, %s, c%d\n", Components[row], position, row);
}

// Chooses one of three colour sources, in this order: tangent-space vectors, summed vertex
// lighting, or the plain vertex colour.
void ColourAndLighting(std::string& t, const VertexShaderVariantKey& key, bool extrude) {
    if (TangentOutputs(key)) {
        if (key.transform && key.skinning) {
            Gen::AppendFormatted(t, "; Tangent Space Basis generation (Skinning)\n");
            ThroughBones(t, "v10");
            ThroughInverse(t, "r1", "r5");
            Normalise(t, "r1");
        } else {
            PositionEye(t, extrude);
            Gen::AppendFormatted(t, "; Tangent Space Basis generation\n");
            ThroughInverse(t, "r1", "v10");
            ThroughInverse(t, "r3", "v2");
        }
        // Together with the next line this is the cross product r1 x r3, split because each
        // instruction handles one product: a tangent (1, 0, 0) and a normal (0, 0, 1) give (0, -1,
        // 0).
        Gen::AppendFormatted(t, "mul r2.xyz, r1.yzxw, r3.zxyw\n");
        Gen::AppendFormatted(t, "mad r2.xyz, -r3.yzxw, r1.zxyw, r2\n");
        TangentOutput(t, key, 0);
        if (key.twoLights)
            TangentOutput(t, key, 1);
        // With one light nothing else writes oT3, so it gets a defined value of zero.
        if (key.tangentHalfVectors && !key.twoLights) {
            Gen::AppendFormatted(t, "; s_pszOutputDefaultTex\n");
            Gen::AppendFormatted(t, "mov oT3, c20.x\n");
        }
        return;
    }
    if (key.lighting) {
        Gen::AppendFormatted(t, "; s_pszAmbientLight\n");
        Gen::AppendFormatted(t, "mov r2, c30\n");
        for (int slot = 0; slot < 4; ++slot) {
            const int type = key.lightTypes[static_cast<std::size_t>(slot)];
            if (type == 0)
                continue;
            // Made once, at slot 0, and reused by the later slots; an unskinned key that lights a
            // later slot needs slot 0 lit too. Skinned keys have both vectors from ClipPosition.
            if (slot == 0 && !key.skinning) {
                PositionEye(t, extrude);
                Gen::AppendFormatted(t, "; s_pszTransformNormalEye\n");
                ThroughInverse(t, "r3", "v2");
                Normalise(t, "r3");
            }
            LightTerm(t, slot, type);
        }
        Gen::AppendFormatted(t, "; s_pszOutputDiffuseLighting\n");
        Gen::AppendFormatted(t, "mov oD0, r2\n");
        return;
    }
    // Texture mode 2 writes its own value to oD0.
    if (key.vertexColor && key.texcoordMode != 2)
        Gen::AppendFormatted(t, "mov oD0, v3\n");
}

// A three-component normal reads with w = 1, so c21.w and c22.w act as offsets of the generated
// coordinates.
void Chrome(std::string& t, int out) {
    Gen::AppendFormatted(t, "; s_pszTexGenChrome\n");
    Gen::AppendFormatted(t, "dp4 oT%d.x, v2, c21\n", out);
    Gen::AppendFormatted(t, "dp4 oT%d.y, v2, c22\n", out);
}

// Moves the vertex along the line from the origin of lighting space by c29.z and projects it with
// c25-c28: (0, 0, 10) with an offset of -0.5 becomes (0, 0, 9.5). Overwrites r0, so it must follow
// the lighting, and it writes oPos itself.
void DepthOffset(std::string& t) {
    Gen::AppendFormatted(t, "; depth offset\n");
    for (int row = 0; row < 4; ++row)
        Gen::AppendFormatted(t, "dp4 r5.%c, v0, c%d\n", Components[row], 4 + row);
    Gen::AppendFormatted(t, "dp3 r6.w, r5, r5\n");
    Gen::AppendFormatted(t, "rsq r6.w, r6.w\n");
    Gen::AppendFormatted(t, "mul r6.xyz, r5, r6.w\n");
    Gen::AppendFormatted(t, "mad r0.xyz, r6, c29.z, r5\n");
    Gen::AppendFormatted(t, "mov r0.w, r5.w\n");
    for (int row = 0; row < 4; ++row)
        Gen::AppendFormatted(t, "dp4 oPos.%c, r0, c%d\n", Components[row], 25 + row);
}

// Computes 1 - c24.z x (1 - f), where f is (c24.y - depth) x c24.w limited to 0..1. With depth 60,
// c24.y 100, c24.w 0.0125 and c24.z 0.8, f is 0.5 and oFog 0.6; however far the vertex, it does
// not fall below 1 - c24.z = 0.2.
void Fog(std::string& t) {
    Gen::AppendFormatted(t, "; fog\n");
    Gen::AppendFormatted(t, "dp4 r5.z, v0, c6\n");
    Gen::AppendFormatted(t, "add r5.z, c24.y, -r5.z\n");
    Gen::AppendFormatted(t, "mul r5.z, r5.z, c24.w\n");
    Clamp(t, "r5.z");
    Gen::AppendFormatted(t, "mul r5.z, c24.z, r5.z\n");
    Gen::AppendFormatted(t, "add r5.z, c24.z, -r5.z\n");
    Gen::AppendFormatted(t, "add oFog, c20.y, -r5.z\n");
}

// Divides the vertex's size by its distance and caps it at c23.x: size 8 at distance 4 gives 2.
void PointSize(std::string& t) {
    Gen::AppendFormatted(t, "; point size\n");
    for (int row = 0; row < 3; ++row)
        Gen::AppendFormatted(t, "dp4 r5.%c, v0, c%d\n", Components[row], 4 + row);
    Gen::AppendFormatted(t, "dp3 r5.w, r5, r5\n");
    Gen::AppendFormatted(t, "rsq r5.w, r5.w\n");
    Gen::AppendFormatted(t, "mul r6.x, v4.x, r5.w\n");
    Gen::AppendFormatted(t, "min oPts, r6.x, c23.x\n");
}

// Dots, commas, spaces and underscores end a word, so "v9.xyww" counts as the token v9 followed by
// a mask.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

void VertexShaderGenerator::AppendFormatted(std::string& text, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A fragment of 256 characters or more throws instead of being cut, since a shortened
    // instruction might still assemble.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        throw std::runtime_error("Invalid generated vertex shader fragment");
    text.append(buffer, static_cast<std::size_t>(n));
}

std::string VertexShaderGenerator::GenerateSource(const VertexShaderVariantKey& key) {
    if (key.packedLayout)
        return GeneratePackedSource(key);
    std::string t;
    t.reserve(4096);
    AppendFormatted(t, "vs_1_1\n\n");
    Declarations(t, key);
    // The skinning branch of ClipPosition never makes r7, and without a normal there is no
    // direction to move along.
    const bool extrude = key.normalExtrude && key.normal && !key.skinning;
    ClipPosition(t, key, extrude);
    ColourAndLighting(t, key, extrude);
    // Generated chrome coordinates replace the whole texture mode, including its outputs past oT0.
    if (key.normal && key.chromeTexgen0)
        Chrome(t, 0);
    else if (key.texcoordCount != 0)
        TextureOutputs(t, key);
    if (key.normal && key.chromeTexgen1)
        Chrome(t, 1);
    if (key.depthOffset)
        DepthOffset(t);
    Fog(t);
    // Skinned and untransformed programs wrote oPos in ClipPosition, and the depth offset wrote
    // its own.
    if (!key.skinning && key.transform && !key.depthOffset)
        AppendFormatted(t, "mov oPos, r8\n");
    if (key.pointSize)
        PointSize(t);
    AppendFormatted(t, "\n");
    return t;
}

std::string VertexShaderGenerator::GeneratePackedSource(const VertexShaderVariantKey& key) {
    // The refused features read inputs that the packed vertex uses for other data or does not
    // have: v1, v4, v7 and v10.
    if (!key.transform || !key.normal || key.texcoordCount != 1 || key.skinning || key.swapTexcoordSets ||
        key.pointSize || key.tangentLightVectors || key.tangentHalfVectors)
        return {};
    VertexShaderVariantKey plain = key;
    // Without this, GenerateSource would come straight back here and never end.
    plain.packedLayout = 0;
    return PackProgramText(GenerateSource(plain), key.vertexColor != 0);
}

std::string VertexShaderGenerator::PackProgramText(const std::string& full, bool vertexColor) {
    // The header line, then every line but the declarations.
    std::size_t end = full.find('\n');
    const std::string header = full.substr(0, end);
    std::string kept;
    for (std::size_t at = end + 1; at < full.size();) {
        std::size_t next = full.find('\n', at);
        next = next == std::string::npos ? full.size() : next + 1;
        // The declarations are dropped because the packed vertex brings its own list.
        if (full.compare(at, 4, "dcl_") != 0)
            kept.append(full, at, next - at);
        at = next;
    }

    // Registers in use; an input other than v0, v2, v3, v9 or a temporary past r11 has no packed form.
    std::array<bool, 12> used{};
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char c = kept[i];
        // Only a letter at the start of a word can name a register, which leaves the r inside a
        // word such as "dcl_normal" alone.
        if ((c != 'r' && c != 'v') || (i > 0 && IsWordChar(kept[i - 1])))
            continue;
        std::size_t j = i + 1;
        unsigned number = 0;
        // The bound stops the number from overflowing on a long run of digits; any value that
        // large is refused anyway.
        while (j < kept.size() && kept[j] >= '0' && kept[j] <= '9' && number < 1000)
            number = number * 10 + static_cast<unsigned>(kept[j++] - '0');
        if (j == i + 1)
            continue;
        if (c == 'r') {
            if (number >= 12)
                return {};
            used[number] = true;
        } else if (number != 0 && number != 2 && number != 3 && number != 9)
            return {};
    }
    int free[4];
    int found = 0;
    // Takes the four lowest unused temporaries. A plain textured program uses only r5 and r8, so
    // r0 to r3 are free.
    for (int r = 0; r < 12 && found < 4; ++r)
        if (!used[static_cast<std::size_t>(r)])
            free[found++] = r;
    if (found < 4)
        return {};

    std::string t;
    t.reserve(full.size() + 1024);
    t += header;
    t += '\n';
    AppendFormatted(t,
                    "dcl_position v0\ndcl_tangent v1\ndcl_binormal v4\ndcl_texcoord4 v5\ndcl_texcoord5 v6\n"
                    "dcl_texcoord6 v7\ndcl_texcoord7 v8\n");
    if (vertexColor)
        AppendFormatted(t, "dcl_color0 v3\n");
    const int r0 = free[0], r1 = free[1], r2 = free[2], r3 = free[3];
    AppendFormatted(t, "; packed vertex\n");
    // Inputs are copied to a temporary first because an instruction may read only one of them. The
    // position becomes v0 + v5 x v4.x + v6 x v4.y: v0 = (10, 0, 0), v5 = (1, 0, 0), v6 = (0, 1, 0)
    // and v4.xy = (2, 3) give (12, 3, 0).
    AppendFormatted(t, "mov r%d, v4\n", r3);
    AppendFormatted(t, "mul r%d, v5, r%d.x\n", r1, r3);
    AppendFormatted(t, "add r%d, r%d, v0\n", r1, r1);
    AppendFormatted(t, "mad r%d, v6, r%d.y, r%d\n", r0, r3, r1);
    AppendFormatted(t, "mov r%d.w, c20.y\n", r0);
    // The texture coordinate is the sum of four pairs, v7.xy, v7.zw, v8.xy and v8.zw, weighted by
    // v1. Four weights of 0.25 on the corners of the unit square give (0.5, 0.5).
    AppendFormatted(t, "mov r%d, v1\n", r3);
    AppendFormatted(t, "mul r%d.xy, v7.xy, r%d.x\n", r2, r3);
    AppendFormatted(t, "mad r%d.xy, v7.zw, r%d.y, r%d.xy\n", r2, r3, r2);
    AppendFormatted(t, "mad r%d.xy, v8.xy, r%d.z, r%d.xy\n", r2, r3, r2);
    AppendFormatted(t, "mad r%d.xy, v8.zw, r%d.w, r%d.xy\n", r2, r3, r2);
    AppendFormatted(t, "mov r%d.zw, c20.xxxy\n", r2);
    // Must come after the position is done, which used this register for its partial sum. It
    // stands in for v2 and holds (0, 0, 0, 1).
    AppendFormatted(t, "mov r%d, c20.xxxy\n", r1);

    // The kept text with the whole tokens v0, v2 and v9 read from the made registers.
    for (std::size_t i = 0; i < kept.size();) {
        const char c = kept[i];
        if (c == 'v' && (i == 0 || !IsWordChar(kept[i - 1])) && i + 1 < kept.size() &&
            (i + 2 >= kept.size() || !IsWordChar(kept[i + 2]))) {
            const char digit = kept[i + 1];
            // For the plain textured program "mov oT0, v9" becomes "mov oT0, r2". The colour v3
            // gives -1 and stays an input.
            const int replaced = digit == '0' ? r0 : digit == '2' ? r1 : digit == '9' ? r2 : -1;
            if (replaced >= 0) {
                AppendFormatted(t, "r%d", replaced);
                i += 2;
                continue;
            }
        }
        t += c;
        ++i;
    }
    return t;
}

} // namespace Engine::Render::DX9
