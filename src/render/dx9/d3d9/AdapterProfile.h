// What the adapters of our Direct3D 9 layer report: identifier, capabilities, the formats they accept
// for each kind of resource and usage, and how surface memory is laid out. The default profile passes
// every check the renderer makes (shader model 3, 256 vertex constants, R16F shadow targets with D16
// depth, UBYTE4N); tests install others with the environment (Environment.h).
#pragma once

#include "render/dx9/d3d9/PixelMemory.h"
#include "render/dx9/d3d9/Types.h"

#include <string>
#include <utility>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

struct FormatSupport {
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usages = 0; // the usages (D3DUSAGE_RENDERTARGET, _DEPTHSTENCIL, _DYNAMIC, ...) allowed; 0: plain
};

struct AdapterProfile {
    std::string description = "Karnwick software adapter";
    std::string driver = "karnwick_d3d9";
    DWORD vendorId = 0;
    DWORD deviceId = 0;
    // GetAdapterIdentifier's result (a failure leaves the identifier untouched).
    HRESULT identifierResult = D3D_OK;
    D3DCAPS9 caps{};
    std::vector<FormatSupport> formats;
    // Render-target and depth formats that CheckDepthStencilMatch refuses.
    std::vector<std::pair<D3DFORMAT, D3DFORMAT>> depthMismatches;
    // The layout of every surface the device makes from now on.
    MemoryLayout surfaceLayout;
};

AdapterProfile DefaultAdapterProfile();

// The answers of a profile, shared by the interface and its devices.
bool SupportsFormat(const AdapterProfile& profile, D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage);
bool DepthMatches(const AdapterProfile& profile, D3DFORMAT target, D3DFORMAT depth);

} // namespace Engine::Render::DX9::D3D9
