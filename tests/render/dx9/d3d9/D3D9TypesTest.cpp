/*
 * Checks constants and small lookup functions that need no device. Constants are compared with
 * numbers written out by hand, state and sampler numbers are tested against the sizes of the
 * tables they index, and FVF codes are expanded into vertex elements and compared field by field.
 * The FVF test also ties three functions together, since the element list, the size of an element
 * type and the vertex size must agree. Nothing is shared between the tests, so a new row can be
 * added to either table on its own.
 */
#include "render/dx9/d3d9/PipelineState.h"
#include "render/dx9/d3d9/Types.h"
#include "render/dx9/d3d9/VertexFormats.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace Engine::Render::DX9::D3D9;

// Both numbers are widened to 64 bits so that enumerators, macros and unsigned codes fit one table
// and compare without mixed signs.
struct Pinned {
    const char* name;
    // What the header under test yields.
    std::uint64_t value;
    // A literal typed in by hand. Deriving it from the same macros would make the comparison prove
    // nothing.
    std::uint64_t documented;
};

// The platform's documented numbers that the renderer relies on.
TEST(D3D9TypesTest, DocumentedNumbers) {
    // Error codes are cast to 32 unsigned bits first: as negative signed values they would widen
    // to 0xFFFFFFFF8876086C instead of 0x8876086C. The FVF rows check sums of flags, for example
    // 0x002 + 0x010 + 0x040 + 0x100 = 0x152. The DXT formats are four characters packed from the
    // low byte up: 'D' 0x44, 'X' 0x58, 'T' 0x54, '1' 0x31 give 0x31545844.
    const Pinned table[] = {
        {"D3DFMT_A8R8G8B8", D3DFMT_A8R8G8B8, 21},
        {"D3DFMT_X8R8G8B8", D3DFMT_X8R8G8B8, 22},
        {"D3DFMT_R5G6B5", D3DFMT_R5G6B5, 23},
        {"D3DFMT_X1R5G5B5", D3DFMT_X1R5G5B5, 24},
        {"D3DFMT_A1R5G5B5", D3DFMT_A1R5G5B5, 25},
        {"D3DFMT_A2B10G10R10", D3DFMT_A2B10G10R10, 31},
        {"D3DFMT_A8B8G8R8", D3DFMT_A8B8G8R8, 32},
        {"D3DFMT_X8B8G8R8", D3DFMT_X8B8G8R8, 33},
        {"D3DFMT_A2R10G10B10", D3DFMT_A2R10G10B10, 35},
        {"D3DFMT_V8U8", D3DFMT_V8U8, 60},
        {"D3DFMT_D24S8", D3DFMT_D24S8, 75},
        {"D3DFMT_D16", D3DFMT_D16, 80},
        {"D3DFMT_INDEX16", D3DFMT_INDEX16, 101},
        {"D3DFMT_R16F", D3DFMT_R16F, 111},
        {"D3DFMT_DXT1", D3DFMT_DXT1, 0x31545844},
        {"D3DFMT_DXT5", D3DFMT_DXT5, 0x35545844},
        {"FVF XYZ|NORMAL|DIFFUSE|TEX1", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0x152},
        {"FVF XYZRHW|DIFFUSE|TEX1", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0x144},
        {"FVF XYZRHW|DIFFUSE", D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 0x44},
        {"FVF XYZ|NORMAL|TEX4", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX4, 0x412},
        {"D3DDMAPSAMPLER", D3DDMAPSAMPLER, 256},
        {"D3DVERTEXTEXTURESAMPLER0", D3DVERTEXTEXTURESAMPLER0, 257},
        {"D3DVERTEXTEXTURESAMPLER3", D3DVERTEXTEXTURESAMPLER3, 260},
        {"D3DTS_WORLD", D3DTS_WORLD, 256},
        {"D3DTS_VIEW", D3DTS_VIEW, 2},
        {"D3DTS_PROJECTION", D3DTS_PROJECTION, 3},
        {"D3DRS_ZENABLE", D3DRS_ZENABLE, 7},
        {"D3DRS_ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, 27},
        {"D3DRS_LIGHTING", D3DRS_LIGHTING, 137},
        {"D3DRS_POINTSIZE_MAX", D3DRS_POINTSIZE_MAX, 166},
        {"D3DRS_COLORWRITEENABLE", D3DRS_COLORWRITEENABLE, 168},
        {"D3DRS_SLOPESCALEDEPTHBIAS", D3DRS_SLOPESCALEDEPTHBIAS, 175},
        {"D3DRS_SRGBWRITEENABLE", D3DRS_SRGBWRITEENABLE, 194},
        {"D3DRS_DEPTHBIAS", D3DRS_DEPTHBIAS, 195},
        {"D3DRS_SEPARATEALPHABLENDENABLE", D3DRS_SEPARATEALPHABLENDENABLE, 206},
        {"D3DRS_BLENDOPALPHA", D3DRS_BLENDOPALPHA, 209},
        {"D3DTSS_TEXTURETRANSFORMFLAGS", D3DTSS_TEXTURETRANSFORMFLAGS, 24},
        {"D3DTSS_RESULTARG", D3DTSS_RESULTARG, 28},
        {"D3DTSS_CONSTANT", D3DTSS_CONSTANT, 32},
        {"D3DSAMP_SRGBTEXTURE", D3DSAMP_SRGBTEXTURE, 11},
        {"D3DSAMP_DMAPOFFSET", D3DSAMP_DMAPOFFSET, 13},
        {"D3DLOCK_READONLY", D3DLOCK_READONLY, 0x10},
        {"D3DLOCK_NOOVERWRITE", D3DLOCK_NOOVERWRITE, 0x1000},
        {"D3DLOCK_DISCARD", D3DLOCK_DISCARD, 0x2000},
        {"D3DUSAGE_DYNAMIC", D3DUSAGE_DYNAMIC, 0x200},
        {"D3DSTREAMSOURCE_INSTANCEDATA", D3DSTREAMSOURCE_INSTANCEDATA, 0x80000000u},
        {"D3DVS_VERSION(1,1)", D3DVS_VERSION(1, 1), 0xFFFE0101u},
        {"D3DPS_VERSION(2,0)", D3DPS_VERSION(2, 0), 0xFFFF0200u},
        {"D3DERR_INVALIDCALL", static_cast<std::uint32_t>(D3DERR_INVALIDCALL), 0x8876086Cu},
        {"D3DERR_DEVICELOST", static_cast<std::uint32_t>(D3DERR_DEVICELOST), 0x88760868u},
        {"D3DERR_DEVICENOTRESET", static_cast<std::uint32_t>(D3DERR_DEVICENOTRESET), 0x88760869u},
        {"D3DERR_NOTAVAILABLE", static_cast<std::uint32_t>(D3DERR_NOTAVAILABLE), 0x8876086Au},
        {"D3DERR_NOTFOUND", static_cast<std::uint32_t>(D3DERR_NOTFOUND), 0x88760866u},
        {"E_FAIL", static_cast<std::uint32_t>(E_FAIL), 0x80004005u},
        {"HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)",
         static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)), 0x8007007Fu},
        {"D3D_SDK_VERSION", D3D_SDK_VERSION, 32},
    };
    // EXPECT rather than ASSERT lets one run name every row that disagrees.
    for (const Pinned& entry : table)
        EXPECT_EQ(entry.value, entry.documented) << entry.name;
}

// Render states are numbered below 256, stage states below 33 and sampler states below 14, so that
// every state fits the tables of a state cache.
TEST(D3D9TypesTest, StateNumbersFitTheirTables) {
    // The loop runs past the end of the table on purpose: a number from the table size up to 299
    // that was reported as known would fail here.
    for (DWORD state = 0; state < 300; ++state)
        if (KnownRenderState(state))
            EXPECT_LT(state, RenderStateCount);
    EXPECT_TRUE(KnownRenderState(D3DRS_BLENDOPALPHA));
    // The numbering has gaps. 10 is below the table size but no state, so a range check alone
    // cannot replace KnownRenderState.
    EXPECT_FALSE(KnownRenderState(10));
    EXPECT_TRUE(KnownStageState(D3DTSS_CONSTANT));
    EXPECT_LT(static_cast<DWORD>(D3DTSS_CONSTANT), StageTypeCount);
    EXPECT_LT(static_cast<DWORD>(D3DSAMP_DMAPOFFSET), SamplerTypeCount);
    // Ordinary samplers keep their number. The special ones, from 256 on, are moved down by 240 to
    // follow them without a gap: 256 becomes 16 and 260 becomes 20. The numbers just outside both
    // ranges, 16 and 261, give -1, so a caller must test the result before using it as an index.
    EXPECT_EQ(SamplerSlot(15), 15);
    EXPECT_EQ(SamplerSlot(D3DDMAPSAMPLER), 16);
    EXPECT_EQ(SamplerSlot(D3DVERTEXTEXTURESAMPLER3), 20);
    EXPECT_EQ(SamplerSlot(16), -1);
    EXPECT_EQ(SamplerSlot(261), -1);
}

// One FVF code with the elements it should expand to; their order in the list is part of the
// expectation.
struct FvfLayout {
    DWORD fvf;
    // usage, usage index, type, offset of each element in order
    std::vector<std::array<int, 4>> elements;
};

// Elements of FVF codes laid out by hand from the platform's order (position, betas, normal, point size,
// diffuse, specular, coordinate sets); the last ends where FvfVertexSize says a vertex ends.
TEST(D3D9TypesTest, FvfDeclarationLaysOutTheCodesElements) {
    // Each offset is the sum of the sizes before it. In the second row the position takes 12
    // bytes, the weight 4, the bone bytes 4 and the normal 12, so the coordinates start at 32 and
    // the vertex ends at 40. A position with RHW is a POSITIONT of four floats, and specular is
    // the colour with usage index 1. In the last row set 0 keeps two floats at 20, and set 1 with
    // three floats starts at 28.
    const FvfLayout table[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         {{D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4, 0},
          {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 16},
          {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 20}}},
        // Two betas, the last of them four bone bytes: one weight.
        {0x008 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
          {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT1, 12},
          {D3DDECLUSAGE_BLENDINDICES, 0, D3DDECLTYPE_UBYTE4, 16},
          {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 20},
          {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 32}}},
        // One beta, a plain weight.
        {D3DFVF_XYZB1 | D3DFVF_DIFFUSE,
         {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
          {D3DDECLUSAGE_BLENDWEIGHT, 0, D3DDECLTYPE_FLOAT1, 12},
          {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 16}}},
        // Set 1 of three components (size code 1 in bits 18-19).
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX2 | (1u << 18),
         {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
          {D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1, 12},
          {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 16},
          {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 20},
          {D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT3, 28}}},
    };
    for (const FvfLayout& entry : table) {
        std::array<D3DVERTEXELEMENT9, 16> elements{};
        // The count covers the real elements only; an end marker is not included in it.
        const std::size_t count = FvfDeclaration(entry.fvf, elements);
        // Must stop the test on a mismatch, because the loop indexes the expected list by this
        // count and the last check reads element count - 1.
        ASSERT_EQ(count, entry.elements.size()) << std::hex << entry.fvf;
        for (std::size_t e = 0; e < count; ++e) {
            const auto& expected = entry.elements[e];
            // An FVF code describes a single vertex stream, so every element belongs to stream 0.
            EXPECT_EQ(elements[e].Stream, 0) << std::hex << entry.fvf << " " << e;
            EXPECT_EQ(elements[e].Usage, expected[0]) << std::hex << entry.fvf << " " << e;
            EXPECT_EQ(elements[e].UsageIndex, expected[1]) << std::hex << entry.fvf << " " << e;
            EXPECT_EQ(elements[e].Type, expected[2]) << std::hex << entry.fvf << " " << e;
            EXPECT_EQ(elements[e].Offset, expected[3]) << std::hex << entry.fvf << " " << e;
        }
        // For the first row the last element starts at 20 and a FLOAT2 takes 8 bytes, so the
        // vertex size must be 28.
        EXPECT_EQ(elements[count - 1].Offset + DeclTypeSize(elements[count - 1].Type), FvfVertexSize(entry.fvf))
            << std::hex << entry.fvf;
    }
}

} // namespace
