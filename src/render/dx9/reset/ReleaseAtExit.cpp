/*
 * Releases what a still existing renderer object owns when the process exits, one resource group
 * per handler. Each handler asks for the created object anew and does nothing if there is none.
 * Handlers() is the single list of the run order, and Register walks it backwards because
 * std::atexit calls the last registered function first. ReleaseHeatShimmerBuffers at the end also
 * serves the device reset.
 */
#include "render/dx9/reset/ReleaseAtExit.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/postfx/SmartBlur.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace Engine::Render::DX9::ReleaseAtExit {
namespace {

using vur::render::PcRenderContext;

// Set once and never cleared, so the handlers cannot be registered twice and run twice at exit.
bool registered = false;

void ExitHeatShimmerBuffers() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext())
        PcRenderContext::ReleaseHeatShimmerBuffers(context);
}

void ExitHaloOcclusion() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext())
        PcRenderContext::ReleaseHaloQueries(context);
}

void ExitPixelPrograms() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext())
        PixelShaderMgr::ReleaseProfiles(context);
}

// Goes in the same order as the device reset: chains first, then the targets, then the optional
// Smart Blur.
void ExitPostEffectChains() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext()) {
        PcRenderContext::ReleaseBlurChain(context);
        PcRenderContext::ReleasePostFxChains(context);
        PcRenderContext::ReleasePostFxTargets(context);
        if (context->smartBlur)
            context->smartBlur->Release();
    }
}

void ExitBuffers() {
    PcRenderContext* context = vur::render::CreatedRenderContext();
    if (!context)
        return;
    PcRenderContext::ReleaseAllBuffers(context);
    // Swapping with an empty temporary frees the list's storage too, which clear() would not do.
    // It follows the release above, so no list keeps pointers to buffers already let go.
    std::vector<IndexBuffer*>().swap(context->indexBuffers);
    std::vector<IndexBuffer*>().swap(context->indexBuffersToRelease);
    std::vector<StaticVertexBuffer*>().swap(context->staticBuffers);
    std::vector<StaticVertexBuffer*>().swap(context->staticBuffersToRelease);
    std::vector<DynamicVertexBuffer*>().swap(context->dynamicBuffersToRelease);
    std::map<std::int32_t, DynamicVertexBuffer*>().swap(context->dynamicBuffers);
}

void ExitVertexPrograms() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext()) {
        context->vertexShaders.SaveCache();
        VertexShaderMgr::ReleaseWaterShader(context);
    }
}

void ExitDeclarations() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext())
        PcRenderContext::ReleaseVertexDeclarations(context);
}

void ExitTextures() {
    if (PcRenderContext* context = vur::render::CreatedRenderContext()) {
        // This call also covers the shadow maps and both sets of power-curve textures.
        PcRenderContext::ReleaseTextureResources(context);
        context->riftVortex.Release();
    }
}

} // namespace

const std::array<Handler, 8>& Handlers() {
    // The array size is part of the type, so adding a handler means changing the 8 here, in the
    // return type and in the header.
    static constexpr std::array<Handler, 8> handlers = {
        ExitHeatShimmerBuffers, ExitHaloOcclusion, ExitPixelPrograms, ExitPostEffectChains, ExitBuffers,
        ExitVertexPrograms,     ExitDeclarations,  ExitTextures};
    return handlers;
}

void Register() {
    if (registered)
        return;
    registered = true;
    // The exit registration runs the handlers in the reverse order of registration.
    for (auto it = Handlers().rbegin(); it != Handlers().rend(); ++it)
        std::atexit(*it);
}

bool Registered() {
    return registered;
}

} // namespace Engine::Render::DX9::ReleaseAtExit

namespace vur::render {

void PcRenderContext::ReleaseHeatShimmerBuffers(PcRenderContext* context) {
    if (!context)
        return;
    Engine::Render::DX9::ReleaseAndClear(context->noise.gridVertices);
    Engine::Render::DX9::ReleaseAndClear(context->noise.gridIndices);
}

} // namespace vur::render
