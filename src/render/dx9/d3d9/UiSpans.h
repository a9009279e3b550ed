// The rasteriser's one-pass run of pixels for what the UI draws most: one texture stage that modulates
// the texture with the diffuse colour (colour MODULATE or MODULATE2X, alpha MODULATE), blended with
// SRCALPHA and INVSRCALPHA, every channel written, no alpha or depth test, no specular add. Each pixel is
// combined, blended and written at once in integer arithmetic, with the same results as the stages,
// blending and write of PixelSpans.
#pragma once

#include "render/dx9/d3d9/PixelSetup.h"

#include <cstdint>

namespace Engine::Render::DX9::D3D9 {

// Combines n texels with n diffuse colours (both A8R8G8B8), blends them with the target and writes them
// into row y from x.
using UiSpanRoutine = void (*)(const PixelSetup& setup, int x, int y, const std::uint32_t* texels,
                               const std::uint32_t* diffuse, int n);

// The routine for the set-up's pixels, chosen once per draw; null when they are not the ones it draws.
UiSpanRoutine ChooseUiSpan(const PixelSetup& setup);

} // namespace Engine::Render::DX9::D3D9
