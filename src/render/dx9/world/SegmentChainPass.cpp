/*
 * Draws the current chain's ribbon as a single layered-geometry draw. The chain fills a record
 * that outlives the frame, the draw borrows that record's arrays by pointer, and the context's two
 * flag words are changed just around the draw. The early return stands before the first change to
 * the context's flags or transforms, so it has nothing to restore.
 */
#include "render/dx9/world/SegmentChainPass.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/dx9/world/WorldPasses.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/rewind/Rewind.h"

namespace Engine::Render::DX9 {

namespace {

namespace SC = World::SegmentChain;

// Bits 4 and 11, ORed in, so render flags that are already set survive.
constexpr std::uint32_t ChainRenderFlags = 0x810;
constexpr std::uint32_t ChainSceneFlagsCleared = 1u << 10;
constexpr std::uint32_t ChainSceneFlagsSet = 1u << 1;

// Kept from frame to frame so that the ribbon's lists keep their room.
SC::TrailDrawRecord& ChainRibbonScratch() {
    // One instance serves every call, so the pointers taken from it hold until the record is next
    // refilled.
    static SC::TrailDrawRecord record;
    return record;
}

} // namespace

void DrawSegmentChains(vur::render::PcRenderContext* context) {
    vur::render::JournalStep("segment chains");
    const SC::Controller* chain = SC::CurrentChain();
    SC::TrailDrawRecord& ribbon = ChainRibbonScratch();
    // BuildRenderData stands last because it writes into the ribbon: it runs only once the cheaper
    // tests have passed.
    if (!context || !chain || World::Rewind::PlaybackClockMicros() || !chain->BuildRenderData(ribbon))
        return;
    RenderFlagWords& words = context->flagWords;
    const std::uint32_t savedRender = words.render;
    const std::uint32_t savedScene = words.scene;
    words.render = savedRender | ChainRenderFlags;
    // A scene word of 0x401 becomes 0x003: bit 10 goes, bit 1 comes, bit 0 stays.
    SetSceneFlags(context, (savedScene & ~ChainSceneFlagsCleared) | ChainSceneFlagsSet);

    context->worldFrame.currentObject = nullptr;
    // With a view frame present, the reset reloads entry 0 and makes it the top, which the upload
    // below then reads.
    vur::render::PcRenderContext::ResetTransformStack(context);
    const TransformStack& stack = context->transformStack;
    UploadWorldTransform(context, stack.values[stack.top], stack.flags[stack.top]);
    ResetVertexKeyMaterial(context);

    LayeredGeometryDraw draw;
    draw.material = ribbon.graphic;
    draw.positions = ribbon.positions.data();
    draw.second = ribbon.textureCoordinates.data();
    // The third array carries the per-vertex colours.
    draw.third = ribbon.colours.empty() ? nullptr : reinterpret_cast<const float*>(ribbon.colours.data());
    draw.indices = ribbon.indices.data();
    draw.positionFloats = static_cast<std::uint32_t>(ribbon.positions.size());
    draw.uvFloats = static_cast<std::uint32_t>(ribbon.textureCoordinates.size());
    draw.indexCount = static_cast<std::uint32_t>(ribbon.indices.size());
    draw.colourCount = static_cast<std::uint32_t>(ribbon.colours.size());
    // Read after the OR above, so the draw sees the added bits too.
    draw.renderFlags = words.render;
    draw.materialRequired = 1;
    draw.firstLayerAlpha = ribbon.fade;
    draw.firstLayerAlphaEnabled = 1;
    DrawLayeredGeometry(context, draw);

    words.render = savedRender;
    SetSceneFlags(context, savedScene);
    vur::render::PcRenderContext::ResetTransformStack(context);
}

} // namespace Engine::Render::DX9
