/*
 * Empties the device's first two vertex streams and brings the renderer's own record of them into
 * line, so that device and record agree before the next draw.
 */
#include "render/dx9/world/StreamReset.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

namespace Engine::Render::DX9 {

void ResetStreamsAndDeclaration(vur::render::PcRenderContext* context) {
    if (!context || !context->device)
        return;
    IDirect3DDevice9* device = context->device;
    {
        DeviceLock lock;
        DeviceState::SetStreamSource(device, 0, StreamBinding{});
    }
    {
        DeviceLock lock;
        DeviceState::SetStreamSource(device, 1, StreamBinding{});
    }
    DeviceState::SetVertexDeclaration(device, context->declarations[18]);
    RenderVertexBinding& binding = context->renderMode.binding;
    // Null matches what the device now holds; the old pointers would describe streams that are no
    // longer bound.
    binding.sentStream0 = nullptr;
    binding.sentStream1 = nullptr;
    context->renderMode.dirtyGroups |= DirtyGroup::VertexBinding;
    VertexShaderGenerator& generator = context->vertexShaders;
    // An unchanged key is not marked dirty, which avoids a needless program update.
    if (generator.pendingKey.vertexColor != 1) {
        generator.pendingKey.vertexColor = 1;
        generator.keyDirty = true;
    }
}

} // namespace Engine::Render::DX9
