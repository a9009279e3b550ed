// The Direct3D 9 scalar types, numbers and records, written by hand from the platform's public
// documentation. They live in the global namespace under the platform's own names, so that the renderer
// reads as it would against the platform.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using FLOAT = float;
using HRESULT = std::int32_t;
using D3DCOLOR = DWORD;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;

// Declared but not defined: each handle gets its own pointer type, so passing an HWND where an
// HMONITOR is expected does not compile. HANDLE is void* and takes either.
struct HWND__;
using HWND = HWND__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HMODULE__;
using HMODULE = HMODULE__*;
using HANDLE = void*;

// BOOL is a 32-bit integer, so a value such as 2 counts as true in a condition yet compares
// unequal to TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Tests the sign bit alone, so S_FALSE (1) counts as success, which a comparison with S_OK would
// miss.
constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}
constexpr bool FAILED(HRESULT result) {
    return result < 0;
}
// Lets failure codes be written as unsigned hex: 0x80004005 does not fit a positive 32-bit int and
// becomes -2147467259, negative as FAILED expects.
constexpr HRESULT MakeHResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Same value as S_OK, so the two can be compared interchangeably.
inline constexpr HRESULT D3D_OK = 0;
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

// The Direct3D facility: severity bit, facility 0x876, code.
constexpr HRESULT MakeD3DHResult(std::uint32_t code) {
    // The code is ORed in unmasked and must stay within 16 bits, or it would alter the facility.
    // D3DERR_INVALIDCALL: 2156 is 0x86C, giving 0x8876086C.
    return MakeHResult(0x88760000u | code);
}
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DHResult(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DHResult(2073);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DHResult(2081);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DHResult(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeD3DHResult(2150);
inline constexpr HRESULT D3DERR_MOREDATA = MakeD3DHResult(2151);
inline constexpr HRESULT D3DERR_DEVICELOST = MakeD3DHResult(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DHResult(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DHResult(2154);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DHResult(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DHResult(2156);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DHResult(380);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DHResult(540);

// System error codes and their HRESULT form (facility 7).
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    // Zero means no error and must stay a success, so it skips the failure bits. 126 is 0x7E and
    // becomes 0x8007007E; bits above the low 16 are dropped.
    return code == 0 ? 0 : MakeHResult((code & 0xFFFFu) | 0x80070000u);
}

inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// The names list channels from the highest bits down, so A8R8G8B8 lies in little-endian memory as
// blue, green, red, alpha. The 32-bit base type leaves room for the four-character codes at the
// end.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_L8 = 50,
    D3DFMT_V8U8 = 60,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    // The two index formats describe index buffers, with 2 and 4 bytes per index.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    // Four-character codes keep the first letter in the lowest byte: 0x44 'D', 0x58 'X', 0x54 'T',
    // then the digit.
    D3DFMT_DXT1 = 0x31545844, // "DXT1"
    D3DFMT_DXT3 = 0x33545844, // "DXT3"
    D3DFMT_DXT5 = 0x35545844, // "DXT5"
};

enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    // The one resource type that D3DXFilterTexture and SamplingProblem accept.
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };

// The type fixes how many vertices a draw reads: 4 triangles take 12 as a list, but 6 as a strip
// or fan, where each one after the first adds a single vertex.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Texture matrices are consecutive, so stage 5 is 16 + 5 = 21, up to stage 7 at 23.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};

enum D3DSTATEBLOCKTYPE : DWORD { D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3 };

enum D3DQUERYTYPE : DWORD { D3DQUERYTYPE_EVENT = 8, D3DQUERYTYPE_OCCLUSION = 9 };
inline constexpr DWORD D3DISSUE_END = 1u << 0;
inline constexpr DWORD D3DISSUE_BEGIN = 1u << 1;
inline constexpr DWORD D3DGETDATA_FLUSH = 1u << 0;

// The numbers are sparse and end at 209, so a table indexed directly by state needs 210 entries,
// some of them unused.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // Render state values travel as DWORDs, so a float state such as this one carries the float's
    // bits: 1.0f is passed as 0x3F800000, not as 1.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    // WRAP0 to WRAP7 are consecutive, but WRAP8 does not follow at 136; that number is
    // D3DRS_CLIPPING.
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // Write mask of render target 0; targets 1 to 3 have theirs at 190 to 192, so the state cannot
    // be found by adding the target index to this one.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONDEGREE = 172,
    D3DRS_NORMALDEGREE = 173,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_MINTESSELLATIONLEVEL = 178,
    D3DRS_MAXTESSELLATIONLEVEL = 179,
    D3DRS_ADAPTIVETESS_X = 180,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_ADAPTIVETESS_Z = 182,
    D3DRS_ADAPTIVETESS_W = 183,
    D3DRS_ENABLEADAPTIVETESSELLATION = 184,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    // The CCW stencil states take effect for counter-clockwise faces while
    // D3DRS_TWOSIDEDSTENCILMODE is on.
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // The second run of wrap states: set n from 8 to 15 is 198 + (n - 8), so set 10 is 200.
    D3DRS_WRAP8 = 198,
    D3DRS_WRAP15 = 205,
    // While this is off, alpha is blended with the colour's factors and operation, and the three
    // states after it have no effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};

// Numbering starts at 1 and has gaps, such as 12 to 21; a table indexed directly needs 33 entries.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};

// These values index the state array given to TextureSampler::Prepare. They run from 1 to 13, so
// such an array needs 14 entries, with entry 0 unused.
enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    // Names the most detailed level allowed, so it acts as a lower bound on the index. With
    // mipmaps filtered, a value of 2 keeps Prepare from choosing level 0 or 1 unless the chain
    // ends sooner.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};

// Vertex samplers follow at 257 to 260, far above the pixel samplers that count from 0, so a
// sampler number needs mapping before it indexes a compact table.
inline constexpr DWORD D3DDMAPSAMPLER = 256;
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER0 = D3DDMAPSAMPLER + 1;
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER1 = D3DDMAPSAMPLER + 2;
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER2 = D3DDMAPSAMPLER + 3;
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER3 = D3DDMAPSAMPLER + 4;

enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

// The low four bits choose the source and the two bits above modify it: 0x22 is the texture's
// alpha copied to every channel, and masking it gives 2, D3DTA_TEXTURE.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0F;
inline constexpr DWORD D3DTA_DIFFUSE = 0x00;
inline constexpr DWORD D3DTA_CURRENT = 0x01;
inline constexpr DWORD D3DTA_TEXTURE = 0x02;
inline constexpr DWORD D3DTA_TFACTOR = 0x03;
inline constexpr DWORD D3DTA_SPECULAR = 0x04;
inline constexpr DWORD D3DTA_TEMP = 0x05;
inline constexpr DWORD D3DTA_CONSTANT = 0x06;
inline constexpr DWORD D3DTA_COMPLEMENT = 0x10;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

enum D3DTEXTURETRANSFORMFLAGS : DWORD {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // A flag ORed onto a count: 259 is three coordinates with the first two divided by the third.
    D3DTTFF_PROJECTED = 256,
};

// Modes start at 1, which leaves 0 free for TextureSampler's internal InsideAddress. Giving 0 to a
// real mode would make the sampler skip its range handling.
enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

// The order matters: Prepare tests for D3DTEXF_LINEAR or above, so D3DTEXF_ANISOTROPIC is read
// with bilinear filtering.
enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// The value names the winding that is dropped, not the one that is drawn.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DVERTEXBLENDFLAGS : DWORD { D3DVBF_DISABLE = 0 };
enum D3DSTENCILOP : DWORD { D3DSTENCILOP_KEEP = 1 };
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DPATCHEDGESTYLE : DWORD { D3DPATCHEDGE_DISCRETE = 0 };
enum D3DDEGREETYPE : DWORD { D3DDEGREE_LINEAR = 1, D3DDEGREE_CUBIC = 3 };

// Less one, each value is a mask of accepted outcomes: 1 less, 2 equal, 4 greater. LESSEQUAL is 4
// - 1 = 3, less or equal; NOTEQUAL is 6 - 1 = 5, less or greater. Renumbering would break that
// pattern.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// Factors scale the source and the destination before D3DBLENDOP joins them. With SRCALPHA and
// INVSRCALPHA at alpha 0.25, source 200 over destination 100 gives 50 + 75 = 125.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    // SUBTRACT takes the destination from the source and REVSUBTRACT the source from the
    // destination. MIN and MAX compare the two without applying the blend factors.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// Flexible vertex format bits.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
// Position kinds are values of a field, not separate flags: XYZB1 (0x006) contains the bits of
// both XYZ and XYZRHW. Mask with D3DFVF_POSITION_MASK and compare the whole result.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
inline constexpr DWORD D3DFVF_XYZB1 = 0x006;
inline constexpr DWORD D3DFVF_XYZB5 = 0x00E;
inline constexpr DWORD D3DFVF_XYZW = 0x4002;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
// Shifts the masked count down: XYZ with NORMAL and TEX2 is 0x212, and (0x212 & 0xF00) >> 8 is 2
// coordinate sets.
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX3 = 0x300;
inline constexpr DWORD D3DFVF_TEX4 = 0x400;
inline constexpr DWORD D3DFVF_TEX8 = 0x800;
inline constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
inline constexpr DWORD D3DFVF_LASTBETA_D3DCOLOR = 0x8000;

// The BYTE base type matches the Type field of D3DVERTEXELEMENT9. An N marks normalised integers,
// so 255 in UBYTE4N reads as 1.0 while UBYTE4 gives 255.0.
enum D3DDECLTYPE : BYTE {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : BYTE { D3DDECLMETHOD_DEFAULT = 0, D3DDECLMETHOD_LOOKUP = 5 };

enum D3DDECLUSAGE : BYTE {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

// Two words and four bytes pack into 8 bytes without padding. Declarations are passed as plain
// arrays of these, so field order and sizes must hold.
struct D3DVERTEXELEMENT9 {
    WORD Stream;
    // In bytes from the start of the vertex within its stream.
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    // Tells apart elements of equal usage, such as two sets of texture coordinates.
    BYTE UsageIndex;
};
// Closes an element array, which is passed without a length. Readers stop at stream 0xFF, so an
// array lacking this entry would be read past its end.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
// Does not count the end marker, so a buffer for the longest declaration needs 65 elements.
inline constexpr UINT MAXD3DDECLLENGTH = 64;

// Resource usages and the usages only format queries take.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
inline constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
inline constexpr DWORD D3DUSAGE_DONOTCLIP = 0x00000020;
inline constexpr DWORD D3DUSAGE_POINTS = 0x00000040;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;
// The query bits start above the low 16, clear of the creation usages, so one DWORD can carry both
// kinds.
inline constexpr DWORD D3DUSAGE_QUERY_SRGBREAD = 0x00010000;
inline constexpr DWORD D3DUSAGE_QUERY_FILTER = 0x00020000;
inline constexpr DWORD D3DUSAGE_QUERY_SRGBWRITE = 0x00040000;
inline constexpr DWORD D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x00080000;
inline constexpr DWORD D3DUSAGE_QUERY_VERTEXTEXTURE = 0x00100000;
inline constexpr DWORD D3DUSAGE_QUERY_WRAPANDMIP = 0x00200000;

inline constexpr DWORD D3DLOCK_READONLY = 0x00000010;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;
// The caller's promise not to touch data already used by pending draws, so the lock need not wait.
// D3DLOCK_DISCARD instead gives up the old contents.
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
inline constexpr DWORD D3DLOCK_DISCARD = 0x00002000;
inline constexpr DWORD D3DLOCK_DONOTWAIT = 0x00004000;
inline constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;

// Red is the lowest bit here, while D3DCOLOR has blue in its lowest byte. Colour without alpha is
// 7, all four channels 15.
inline constexpr DWORD D3DCOLORWRITEENABLE_RED = 1u << 0;
inline constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 1u << 1;
inline constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 1u << 2;
inline constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 1u << 3;

// Bits to combine: 3 clears colour and depth and leaves the stencil alone.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// Device creation takes one of the three vertex processing bits; the flags above are added to it.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
inline constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x00000002;
// The top bit, which needs the unsigned type; as a signed number it would be negative.
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001;

inline constexpr DWORD D3DSGR_NO_CALIBRATION = 0;
inline constexpr DWORD D3DSGR_CALIBRATE = 1;

// Shares its DWORD with a count in the lower bits: 100 instances give 0x40000064.
inline constexpr DWORD D3DSTREAMSOURCE_INDEXEDDATA = 1u << 30;
inline constexpr DWORD D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30;

// Apart from UBYTE4, the bit for a type is 1 << (type - 7): UBYTE4N is 8 and gives 0x002,
// FLOAT16_4 is 16 and gives 0x200.
inline constexpr DWORD D3DDTCAPS_UBYTE4 = 0x001;
inline constexpr DWORD D3DDTCAPS_UBYTE4N = 0x002;
inline constexpr DWORD D3DDTCAPS_SHORT2N = 0x004;
inline constexpr DWORD D3DDTCAPS_SHORT4N = 0x008;
inline constexpr DWORD D3DDTCAPS_USHORT2N = 0x010;
inline constexpr DWORD D3DDTCAPS_USHORT4N = 0x020;
inline constexpr DWORD D3DDTCAPS_UDEC3 = 0x040;
inline constexpr DWORD D3DDTCAPS_DEC3N = 0x080;
inline constexpr DWORD D3DDTCAPS_FLOAT16_2 = 0x100;
inline constexpr DWORD D3DDTCAPS_FLOAT16_4 = 0x200;

// Version 3.0 gives 0xFFFE0300. The minor number is not masked and must stay below 256 or it would
// run into the major one. Within one shader kind, a greater value is a later version.
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) {
    // Works for both shader kinds, as the mask removes the upper half: 0xFFFF0200 gives 2.
    return (version >> 8) & 0xFF;
}

constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b) {
    // Masking keeps an oversized channel out of its neighbours: 256 becomes 0. The arguments 255,
    // 16, 32, 48 give 0xFF102030.
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// 4 + 2 + 2 + 8 bytes, so 16 without padding.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Interfaces are recognised by comparing all 16 bytes, so one changed digit makes a request for
// that interface fail to match.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDirect3DResource9 = {
    0x05EEC05D, 0x8F7D, 0x4362, {0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04}};
inline constexpr IID IID_IDirect3DBaseTexture9 = {
    0x580CA87E, 0x1D3C, 0x4D54, {0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE}};
inline constexpr IID IID_IDirect3DTexture9 = {
    0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};
inline constexpr IID IID_IDirect3DSurface9 = {
    0x0CFBAF3A, 0x9FF6, 0x429A, {0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B}};

// Right and bottom lie just outside the area, so the width is right - left: 10 to 30 covers 20
// pixels.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};
struct RGNDATA;

// Row first, then column. Direct3D multiplies row vectors from the left, so a translation sits in
// m[3][0] to m[3][2].
struct D3DMATRIX {
    float m[4][4];
};

struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    // Depth 0 to 1 is mapped onto MinZ to MaxZ: 0.5 with a range of 0 to 0.5 becomes 0.25.
    float MinZ;
    float MaxZ;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which may exceed the pixels' own width. With 4-byte pixels
    // and a pitch of 256, pixel (3, 2) is at 2 * 256 + 3 * 4 = 524. For DXT formats a row is a row
    // of blocks.
    INT Pitch;
    void* pBits;
};

// An 8-bit channel value picks the entry and the 16-bit entry is the output. An unchanged ramp
// holds i * 257, which takes 255 to 65535.
struct D3DGAMMARAMP {
    WORD red[256];
    WORD green[256];
    WORD blue[256];
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // In bytes, not vertices.
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    // Either index format, which is needed to turn Size into a count: 600 bytes are 300 indices of
    // 16 bits or 150 of 32.
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

struct D3DPRESENT_PARAMETERS {
    // In windowed mode, a zero width or height takes that of the window's client area.
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    // Four 16-bit parts in one number, the most significant first, so versions of the same driver
    // compare as integers.
    std::int64_t DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

struct D3DVSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};

// Mixes bit masks, which are tested with &, and limits, which are compared by size; treating one
// as the other gives wrong answers without an error.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    // A mask of D3DPRESENT_INTERVAL bits.
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Encoded as by D3DVS_VERSION, so it can be compared directly with a required version.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    // A mask of D3DDTCAPS bits, not of D3DDECLTYPE values.
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

// D3DX and the shader compiler.
inline constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;
// The kinds fill the low byte, leaving the upper bits for flags. D3DXFilterTexture refuses kinds
// outside 1 to 5, does nothing for this one and runs the box average for the rest.
inline constexpr DWORD D3DX_FILTER_NONE = 1;
inline constexpr DWORD D3DX_FILTER_POINT = 2;
inline constexpr DWORD D3DX_FILTER_LINEAR = 3;
inline constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
inline constexpr DWORD D3DX_FILTER_BOX = 5;
inline constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
inline constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL0 = 1u << 14;
// The levels share the two bits 14 and 15, and level 1 is the value with neither set. Mask with
// 0xC000 and compare, since testing bit 14 alone would match both level 0 and level 2.
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL1 = 0;
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL2 = (1u << 14) | (1u << 15);
inline constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;

// Passed as an array without a length, ended by an entry whose two pointers are null.
struct D3D_SHADER_MACRO {
    LPCSTR Name;
    LPCSTR Definition;
};
// Declared by name alone, which is enough for passing pointers to it.
struct ID3DInclude;

inline constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
