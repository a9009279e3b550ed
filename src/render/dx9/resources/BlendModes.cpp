/*
 * Turns a blend word into device state: the decoder gives a mode number, the mode table gives its
 * factor pair, and each factor number becomes a Direct3D constant.
 */
#include "render/dx9/resources/BlendModes.h"

#include "render/BlendModeDecode.h"
#include "render/dx9/device/DeviceState.h"

namespace Engine::Render::DX9 {

D3DBLEND BlendFactorToD3D(std::uint32_t factor) {
    constexpr D3DBLEND factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,         D3DBLEND_SRCALPHA,
                                    D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA,
                                    D3DBLEND_SRCCOLOR,    D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTCOLOR};
    return factor < std::size(factors) ? factors[factor] : D3DBLEND_ZERO;
}

void ApplyBlendMode(IDirect3DDevice9* device, int gameIndex, std::uint32_t word) {
    const DecodedBlendMode decoded = DecodeBlendMode(gameIndex, word);
    if (!decoded.valid || decoded.mode >= BlendModeFactors.size())
        return;
    // Mode 0 switches blending off. Mode 1 has the pair {2, 3}, so it sets source alpha and
    // inverse source alpha. Without carried factors the earlier factors stay.
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, decoded.mode != 0);
    if (decoded.carriesFactors) {
        const BlendFactorPair pair = BlendModeFactors[decoded.mode];
        DeviceState::SetRenderState(device, D3DRS_SRCBLEND, BlendFactorToD3D(pair.source));
        DeviceState::SetRenderState(device, D3DRS_DESTBLEND, BlendFactorToD3D(pair.destination));
    }
}

} // namespace Engine::Render::DX9
