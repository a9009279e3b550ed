/*
 * Puts texture stages 0 and 1 into a fixed state through the DeviceState setters.
 */
#include "render/dx9/world/DefaultTextureStages.h"

#include "render/dx9/device/DeviceState.h"

namespace Engine::Render::DX9 {

int SetDefaultTextureStages(IDirect3DDevice9* device) {
    // Stage operations take effect only while no pixel shader is bound.
    DeviceState::SetPixelShader(device, nullptr);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    // Texture 0.5 times diffuse 0.5, doubled, gives 0.5.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Disabling a stage's colour operation also ends the cascade for the later stages.
    DeviceState::SetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    return 0;
}

} // namespace Engine::Render::DX9
