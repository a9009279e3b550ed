/*
 * Thin entry points that note a step name in the journal and hand the call to the context or to
 * the pass that does the work. The name is noted first, so a pass that fails or draws nothing
 * still shows in the order.
 */
#include "render/dx9/world/WorldPasses.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/halos/Halo.h"
#include "render/dx9/screen/ScreenEffectsPass.h"
#include "render/dx9/water/WaterPass.h"

#include <utility>

namespace Engine::Render::DX9 {

using vur::render::JournalStep;
using vur::render::PcRenderContext;

bool BeginVisionCapture(PcRenderContext* context) {
    JournalStep("vision capture");
    // The PcRenderContext qualifier is needed: the bare name would call this function again
    // without end.
    return PcRenderContext::BeginVisionCapture(context);
}

void DrawVisionComposite(PcRenderContext* context) {
    JournalStep("vision composite");
    PcRenderContext::DrawVisionComposite(context);
}

bool BeginPostFxCapture(PcRenderContext* context) {
    JournalStep("post-effect capture");
    return PcRenderContext::BeginPostFxCapture(context);
}

void DrawRegisteredHalos(PcRenderContext* context) {
    // No step is noted here, unlike the other calls.
    Halo::DrawRegistered(context);
}

// entries must hold at least count elements; both are passed on unchecked.
void RenderWaterPass(PcRenderContext* context, const WaterDrawEntry* entries, std::size_t count) {
    JournalStep("water");
    DrawWaterSurfaces(context, entries, count);
}

void DrawScreenEffects(PcRenderContext* context) {
    JournalStep("screen effects");
    DrawScreenEffectsPass(context);
}

void DrawLetterbox(PcRenderContext* context) {
    JournalStep("letterbox");
    PcRenderContext::DrawLetterbox(context);
}

} // namespace Engine::Render::DX9
