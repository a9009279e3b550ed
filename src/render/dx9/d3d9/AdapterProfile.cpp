/*
 * Builds the default adapter description and answers format questions from a given profile. The
 * default joins fixed capabilities with a flat list of entries, each naming a resource type, a
 * format and the usages granted to it. SupportsFormat searches that list, while DepthMatches looks
 * at the kinds of the two formats and a list of refused pairs. Neither changes the profile, so
 * different answers come from different profile data.
 */
#include "render/dx9/d3d9/AdapterProfile.h"

#include "render/dx9/d3d9/Formats.h"

#include <algorithm>

namespace Engine::Render::DX9::D3D9 {
namespace {

// The usages that only ask about a format; every format answers yes to them.
constexpr DWORD QueryUsages = D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_SRGBWRITE |
                              D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING | D3DUSAGE_QUERY_VERTEXTEXTURE |
                              D3DUSAGE_QUERY_WRAPANDMIP;

// The braces zero the whole structure first, so a capability not assigned below reports zero or no
// flags.
D3DCAPS9 DefaultCaps() {
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1e10f;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 508;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.PixelShader1xMaxValue = 8.0f;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                     D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_UDEC3 | D3DDTCAPS_DEC3N |
                     D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    caps.NumSimultaneousRTs = 4;
    caps.VS20Caps.NumTemps = 32;
    caps.PS20Caps.NumTemps = 32;
    caps.PS20Caps.NumInstructionSlots = 512;
    caps.MaxVShaderInstructionsExecuted = 65535;
    caps.MaxPShaderInstructionsExecuted = 65535;
    caps.MaxVertexShader30InstructionSlots = 512;
    caps.MaxPixelShader30InstructionSlots = 512;
    return caps;
}

} // namespace

AdapterProfile DefaultAdapterProfile() {
    AdapterProfile profile;
    profile.caps = DefaultCaps();
    constexpr DWORD Target = D3DUSAGE_RENDERTARGET;
    constexpr DWORD Depth = D3DUSAGE_DEPTHSTENCIL;
    constexpr DWORD Dynamic = D3DUSAGE_DYNAMIC;
    constexpr DWORD Mips = D3DUSAGE_AUTOGENMIPMAP;
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8,
                             D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10})
        profile.formats.push_back({D3DRTYPE_TEXTURE, format, Target | Dynamic | Mips});
    // These formats can be sampled and filled dynamically but not drawn into: asking for
    // D3DFMT_DXT1 as a render-target texture finds no entry that grants it.
    for (D3DFORMAT format :
         {D3DFMT_A4R4G4B4, D3DFMT_A8, D3DFMT_L8, D3DFMT_V8U8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
        profile.formats.push_back({D3DRTYPE_TEXTURE, format, Dynamic});
    // The float formats may be render targets, but mip generation is not granted to them.
    for (D3DFORMAT format : {D3DFMT_R16F, D3DFMT_R32F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F})
        profile.formats.push_back({D3DRTYPE_TEXTURE, format, Target | Dynamic});
    // Entries are matched by resource type, so a format's texture entry says nothing about
    // surfaces and drawable surfaces need their own. D3DFMT_G16R16F and D3DFMT_A16B16G16R16F are
    // granted as target textures only.
    for (D3DFORMAT format :
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
          D3DFMT_A1R5G5B5, D3DFMT_A2R10G10B10, D3DFMT_R16F, D3DFMT_R32F})
        profile.formats.push_back({D3DRTYPE_SURFACE, format, Target});
    // Depth formats are listed as surfaces alone, so this profile refuses a depth texture.
    for (D3DFORMAT format : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8})
        profile.formats.push_back({D3DRTYPE_SURFACE, format, Depth});
    return profile;
}

bool SupportsFormat(const AdapterProfile& profile, D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage) {
    // A request made of query bits alone becomes 0 here and then needs just an entry with the
    // right type and format.
    const DWORD wanted = usage & ~QueryUsages;
    return std::any_of(profile.formats.begin(), profile.formats.end(), [&](const FormatSupport& support) {
        // One entry must grant all the wanted bits; grants of two entries are not added up. For a
        // D3DFMT_R16F texture, render target with dynamic passes, but adding
        // D3DUSAGE_AUTOGENMIPMAP leaves one bit over and fails.
        return support.type == type && support.format == format && (wanted & ~support.usages) == 0;
    });
}

bool DepthMatches(const AdapterProfile& profile, D3DFORMAT target, D3DFORMAT depth) {
    // The pair must be a depth format and a colour format before the refused pairs count. Whether
    // the profile lists either format is not asked here; that is SupportsFormat's question.
    if (!IsDepth(depth) || DescribeFormat(target).kind != FormatKind::Colour)
        return false;
    return std::none_of(profile.depthMismatches.begin(), profile.depthMismatches.end(),
                        [&](const auto& pair) { return pair.first == target && pair.second == depth; });
}

} // namespace Engine::Render::DX9::D3D9
