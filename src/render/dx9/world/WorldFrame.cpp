#include "render/dx9/world/WorldFrame.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/ContextSlots.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/world/NodeListPhase.h"
#include "world/containers/WorldSession.h"

namespace Engine::Render::DX9 {

void RenderWorldFrame(vur::render::PcRenderContext* context) {
    vur::render::FrameContextSlot() = context;
    if (!context || !context->device)
        return;
    context->poolB.Recycle();
    FrameTarget::Begin(context->frameTarget);
    vur::render::PcRenderContext::ResetTransformStack(context);
    vur::render::PcRenderContext::ComputeViewport(context, context->viewFrame);
    context->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    if (vur::ziz::WorldContainer* world = World::RenderedWorld())
        for (const int list : {vur::ziz::AutoList, vur::ziz::ExplicitList, vur::ziz::AutoHighList})
            RenderManagerNodeListPhase(context, *world, world->nodeLists[list], list);
}

} // namespace Engine::Render::DX9
