/*
 * Copies a fog record into the lighting pass's constant block.
 */
#include "render/dx9/FogConstants.h"

namespace Engine::Render::DX9 {

void SetFogConstants(PixelFogConstants& block, const FogRecord& fog) {
    block.vertexFogEnabled = fog.enabled;
    block.pixelFogEnabled = fog.enabled;
    if (fog.enabled) {
        block.start = fog.start;
        block.end = fog.end;
        block.amount = fog.maximum;
        const float range = fog.end - fog.start;
        // Start 100 and end 300 give 1/200 = 0.005; equal distances would divide by zero.
        block.inverseRange = range != 0.0f ? 1.0f / range : 0.0f;
    }
    block.changed = 1;
}

} // namespace Engine::Render::DX9
