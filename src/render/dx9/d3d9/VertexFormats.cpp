#include "render/dx9/d3d9/VertexFormats.h"

namespace Engine::Render::DX9::D3D9 {

UINT FvfVertexSize(DWORD fvf) {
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
    if (sets > 8)
        return 0;
    for (DWORD set = 0; set < sets; ++set) {
        static constexpr UINT floats[] = {2, 3, 4, 1};
        size += floats[(fvf >> (16 + 2 * set)) & 3] * 4;
    }
    return size;
}

UINT DeclTypeSize(BYTE type) {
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
        return 0;
    }
}

UINT StreamExtent(const std::vector<D3DVERTEXELEMENT9>& elements, WORD stream) {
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
