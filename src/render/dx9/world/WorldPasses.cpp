#include "render/dx9/world/WorldPasses.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/halos/Halo.h"

#include <utility>

namespace Engine::Render::DX9 {

using vur::render::JournalStep;
using vur::render::PcRenderContext;

bool ProjectObjectShadows(PcRenderContext*) {
    JournalStep("object shadow projection");
    return true;
}

void BeginObjectShadowFrame(PcRenderContext*) {
    JournalStep("object shadows");
}

void BeginDeferredDraws(PcRenderContext*) {
    JournalStep("deferred begin");
}

bool ReplayDeferredDraws(PcRenderContext*) {
    JournalStep("deferred replay");
    return true;
}

void EndDeferredDraws(PcRenderContext*) {
    JournalStep("deferred end");
}

bool BeginVisionCapture(PcRenderContext*) {
    JournalStep("vision capture");
    return false;
}

void DrawVisionComposite(PcRenderContext*) {
    JournalStep("vision composite");
}

bool BeginPostFxCapture(PcRenderContext*) {
    JournalStep("post-effect capture");
    return false;
}

void RunColourDiffusionPass(PcRenderContext*) {
    JournalStep("colour diffusion");
}

void DrawRegisteredHalos(PcRenderContext* context) {
    Halo::DrawRegistered(context);
}

void RenderWaterPass(PcRenderContext*, const WaterDrawEntry*, std::size_t) {
    JournalStep("water");
}

void DrawScreenEffects(PcRenderContext*) {
    JournalStep("screen effects");
}

void DrawLetterbox(PcRenderContext*) {
    JournalStep("letterbox");
}

void RenderShadowMaps(PcRenderContext*, vur::ziz::GameObject*) {
    JournalStep("shadow maps");
}

} // namespace Engine::Render::DX9
