#include "render/dx9/world/WorldPasses.h"

#include "render/dx9/PcRenderContext.h"

#include <utility>

namespace Engine::Render::DX9 {

using vur::render::JournalStep;
using vur::render::PcRenderContext;

void DrawParticleSystems(PcRenderContext*, vur::ziz::WorldContainer&) {
    JournalStep("particles");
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

void DrawRegisteredHalos(PcRenderContext*) {
    JournalStep("halos");
}

void NoteModifierObject(PcRenderContext*, const ModifierObjectQueueEntry&) {
    JournalStep("modifier object");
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

void DrawProjectedTextureReceivers(PcRenderContext*, vur::ziz::GameObject*) {
    JournalStep("projected-texture receiver");
}

} // namespace Engine::Render::DX9
