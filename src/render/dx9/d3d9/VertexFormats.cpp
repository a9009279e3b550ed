/*
 * Translates flexible vertex format codes into byte sizes and declaration elements, and answers
 * size questions about declaration types, streams and primitive counts. FvfVertexSize and
 * FvfDeclaration each walk the code's fields in the same order, so a change to a layout rule
 * belongs in both. DeclTypeSize is the common measure: it advances the offsets in FvfDeclaration
 * and gives StreamExtent the end of an element. Nothing here keeps state between calls.
 */
#include "render/dx9/d3d9/VertexFormats.h"

#include <algorithm>

namespace Engine::Render::DX9::D3D9 {

UINT FvfVertexSize(DWORD fvf) {
    // The upper 16 bits hold a two-bit size code for each of eight texture sets, so every value
    // there is accepted; other bits outside the mask make the code invalid.
    constexpr DWORD Known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                            D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                            D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    if (fvf & ~Known)
        return 0;
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case 0:
        break;
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        size = 16;
        break;
    case 0x006:
    case 0x008:
    case 0x00A:
    case 0x00C:
    case 0x00E:
        // Each step of 2 above 0x004 adds one four-byte beta: 0x006 gives 12 + 1 * 4 = 16 bytes,
        // 0x00E gives 12 + 5 * 4 = 32.
        size = 12 + ((fvf & D3DFVF_POSITION_MASK) - 4) / 2 * 4;
        break;
    default:
        return 0;
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_PSIZE)
        size += 4;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The four-bit count can say up to 15, but there are size codes for eight sets only.
    if (sets > 8)
        return 0;
    for (DWORD set = 0; set < sets; ++set) {
        // The two-bit codes do not run in size order: 0 means two floats and 3 means one. XYZ with
        // a normal and one set of code 0 takes 12 + 12 + 8 = 32 bytes.
        static constexpr UINT floats[] = {2, 3, 4, 1};
        size += floats[(fvf >> (16 + 2 * set)) & 3] * 4;
    }
    return size;
}

std::size_t FvfDeclaration(DWORD fvf, std::array<D3DVERTEXELEMENT9, 16>& out) {
    std::size_t count = 0;
    WORD offset = 0;
    // Appends at the running offset and moves it on, so the order of the calls is the memory
    // layout. At most 15 elements arise (seven before the texture sets, then eight), which fits
    // the array; entries past the count are left untouched.
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        out[count++] = {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
        offset = static_cast<WORD>(offset + DeclTypeSize(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW)
        add(D3DDECLTYPE_FLOAT4, position == D3DFVF_XYZRHW ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION, 0);
    else if (position != 0) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
            // XYZB1 (0x006) carries one beta, each step of 2 one more.
            const int betas = static_cast<int>((position - D3DFVF_XYZRHW) / 2);
            // With a packed last beta, the final four bytes are blend indices instead of a weight.
            // XYZB4 with LASTBETA_UBYTE4 gives FLOAT3 weights at offset 12 and UBYTE4 indices at
            // 24, ending at 28.
            const bool packedLast = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
            const int weights = packedLast ? betas - 1 : betas;
            // One element holds at most four weights; a fifth is skipped.
            if (weights > 0)
                add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + std::min(weights, 4) - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
            // The skipped weight still takes its four bytes, so the fields after it keep their
            // true offsets.
            if (weights > 4)
                offset = static_cast<WORD>(offset + 4);
            if (packedLast)
                add(fvf & D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                    D3DDECLUSAGE_BLENDINDICES, 0);
        }
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // The clamp keeps the shift below within the code's 32 bits and the elements within the array.
    const DWORD sets = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (DWORD set = 0; set < sets; ++set) {
        static constexpr BYTE types[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                         D3DDECLTYPE_FLOAT1};
        add(types[(fvf >> (16 + 2 * set)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set));
    }
    return count;
}

UINT DeclTypeSize(BYTE type) {
    // Indexed by the D3DDECLTYPE value, so the order must follow that enumeration;
    // D3DDECLTYPE_UNUSED lies just past the end and gives 0.
    static constexpr UINT sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof sizes / sizeof sizes[0] ? sizes[type] : 0;
}

DWORD DeclTypeCapability(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_UBYTE4:
        return D3DDTCAPS_UBYTE4;
    case D3DDECLTYPE_UBYTE4N:
        return D3DDTCAPS_UBYTE4N;
    case D3DDECLTYPE_SHORT2N:
        return D3DDTCAPS_SHORT2N;
    case D3DDECLTYPE_SHORT4N:
        return D3DDTCAPS_SHORT4N;
    case D3DDECLTYPE_USHORT2N:
        return D3DDTCAPS_USHORT2N;
    case D3DDECLTYPE_USHORT4N:
        return D3DDTCAPS_USHORT4N;
    case D3DDECLTYPE_UDEC3:
        return D3DDTCAPS_UDEC3;
    case D3DDECLTYPE_DEC3N:
        return D3DDTCAPS_DEC3N;
    case D3DDECLTYPE_FLOAT16_2:
        return D3DDTCAPS_FLOAT16_2;
    case D3DDECLTYPE_FLOAT16_4:
        return D3DDTCAPS_FLOAT16_4;
    default:
        // Unknown types land here too, so 0 alone does not prove that a type exists; DeclTypeSize
        // tells the two apart.
        return 0;
    }
}

UINT StreamExtent(const std::vector<D3DVERTEXELEMENT9>& elements, WORD stream) {
    // Elements may come in any order, overlap or leave gaps, since only the farthest end counts. A
    // stream without elements gives 0.
    UINT extent = 0;
    for (const D3DVERTEXELEMENT9& element : elements)
        if (element.Stream == stream && element.Offset + DeclTypeSize(element.Type) > extent)
            extent = element.Offset + DeclTypeSize(element.Type);
    return extent;
}

UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        // Strips and fans share vertices between neighbours, so only the first primitive pays in
        // full: five strip triangles use 7 vertices, five list triangles 15.
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    default:
        return 0;
    }
}

} // namespace Engine::Render::DX9::D3D9
