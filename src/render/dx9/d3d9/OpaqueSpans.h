// The rasteriser's one-pass run of pixels for unblended draws of one texture stage that reads nothing but
// its texture and the diffuse colour: colour and alpha each SELECTARG1, SELECTARG2, MODULATE or
// MODULATE2X of the two (alpha may be disabled), no blending, no alpha or depth test, no specular add, any
// colour write mask. Full-screen copies of one target into another and tinted quads draw so. Each pixel
// is combined and written at once in integer arithmetic, with the same results as the stages and the
// write of PixelSpans.
#pragma once

#include "render/dx9/d3d9/UiSpans.h"

namespace Engine::Render::DX9::D3D9 {

// The routine for the set-up's pixels, chosen once per draw; null when they are not the ones it draws.
UiSpanRoutine ChooseOpaqueSpan(const PixelSetup& setup);

} // namespace Engine::Render::DX9::D3D9
